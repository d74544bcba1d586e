#include "setup/Lzrw1KH.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr Word EmptyEntry = 0xFFFF;
constexpr int MaxMatch = 18;
constexpr int MinMatch = 3;
constexpr int MaxDistance = 4095;
constexpr int MinRun = 16;
constexpr int MaxRun = 4095;

Word* HashTable = nullptr;

// The unit's start-up and exit.
struct TUnitLifetime {
  TUnitLifetime() { InitLzrw1KH(); }
  ~TUnitLifetime() { FreeHashTable(); }
} UnitLifetime;

[[noreturn]] void Corrupt() { throw ELzrw1KHCompressor("LZRW1KH : corrupt compressed data"); }

}  // namespace

void InitLzrw1KH() {
  if (!HashTable) HashTable = new (std::nothrow) Word[LzrwHashSize];
}

void FreeHashTable() {
  delete[] HashTable;
  HashTable = nullptr;
}

namespace {

inline uint64_t Load64(const Byte* P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  return V;
}

// Bytes from A on that equal those from B, at most Max; eight at a time
// while eight remain (the loads never pass A + Max).
inline int CommonLength(const Byte* A, const Byte* B, int Max) {
  int L = 0;
  while (L + 8 <= Max) {
    const uint64_t D = Load64(A + L) ^ Load64(B + L);
    if (D) return L + std::countr_zero(D) / 8;
    L += 8;
  }
  while (L < Max && A[L] == B[L]) ++L;
  return L;
}

// The match search, inlined into the compressor's loop (the exported
// GetMatch below is the same code for callers outside).
[[gnu::always_inline]] inline bool FindMatch(const Byte* Source, int X, int N, Word* Table, int& Position,
                                             int& Length) {
  // The last two positions of a block hash with zeros in place of the bytes
  // past its end; those positions can never start a match, so the output is
  // the same whatever stands there.
  Cardinal V;
  if (X + 2 < N) {
    V = (((Cardinal(Source[X]) << 4) ^ Source[X + 1]) << 4) ^ Source[X + 2];
  } else {
    auto At = [&](int I) -> Cardinal { return I < N ? Source[I] : 0; };
    V = (((At(X) << 4) ^ At(X + 1)) << 4) ^ At(X + 2);
  }
  const int H = static_cast<int>(((V * 40543u) >> 4) & 0xFFF);
  const int P = static_cast<SmallInt>(Table[H]);
  Table[H] = static_cast<Word>(X);
  if (P == -1 || X - P >= 4096) return false;
  const int L = CommonLength(Source + X, Source + P, std::min(MaxMatch, N - X));
  if (L < MinMatch) return false;
  Position = P;
  Length = L;
  return true;
}

// The length of the run of Source[X] from X (at most Limit) when it is long
// enough for a run item, else 0. Most positions are not runs: one 8-byte
// compare rejects them.
inline int RunLength(const Byte* Source, int X, int Limit) {
  if (Limit < MinRun) {
    return 0;
  }
  const uint64_t Pattern = Source[X] * 0x0101010101010101ull;
  if (Load64(Source + X) != Pattern || Load64(Source + X + 8) != Pattern) return 0;
  int R = 16;
  while (R + 8 <= Limit) {
    const uint64_t D = Load64(Source + X + R) ^ Pattern;
    if (D) return R + std::countr_zero(D) / 8;
    R += 8;
  }
  while (R < Limit && Source[X + R] == Source[X]) ++R;
  return R;
}

}  // namespace

bool GetMatch(const Byte* Source, int X, int N, Word* Table, int& Position, int& Length) {
  return FindMatch(Source, X, N, Table, Position, Length);
}

Word CompressChunk(const Byte* Source, Byte* Dest, Word Size) {
  if (!HashTable) throw ELzrw1KHCompressor("LZRW1KH : no memory for HASH table");
  const int N = Size;
  if (N > LzrwBlockSize) throw ELzrw1KHCompressor("LZRW1KH : block too large");
  std::memset(HashTable, 0xFF, LzrwHashSize * sizeof(Word));
  Word* const Table = HashTable;
  // The table slot of every position depends on the input alone: worked out
  // in one pass ahead, it takes the hashing off the item loop's chain of
  // dependent steps (each item needs the one before it, so that chain, not
  // the work, sets the speed).
  static thread_local Word Slots[LzrwBlockSize];
  for (int I = 0; I + 2 < N; ++I)
    Slots[I] = static_cast<Word>(
        (((((Cardinal(Source[I]) << 4) ^ Source[I + 1]) << 4) ^ Source[I + 2]) * 40543u >> 4) & 0xFFF);
  Dest[0] = LzrwCompressed;
  int X = 0, Y = 3, Z = 1, Items = 0;
  unsigned Control = 0;
  while (X < N && Y <= N) {
    if (Items > 15) {
      Dest[Z] = static_cast<Byte>(Control >> 8);
      Dest[Z + 1] = static_cast<Byte>(Control);
      Z = Y;
      Y += 2;
      Items = 0;
    }
    if (X <= N - MaxMatch) {
      // Away from the block's end (every load below stays inside it) and
      // outside runs, the same step as below without a branch between a
      // literal and a match: which one comes is as good as random, and a
      // mispredicted branch cost more than the step.
      const uint64_t Ahead = Load64(Source + X);
      const uint64_t Pattern = (Ahead & 0xFF) * 0x0101010101010101ull;
      if (Ahead != Pattern || Load64(Source + X + 8) != Pattern) {
        const unsigned H = Slots[X];
        const int P = static_cast<SmallInt>(Table[H]);
        Table[H] = static_cast<Word>(X);
        // -1 is empty; entries of 32,768 and more read as negative.
        const unsigned Ok = unsigned(P >= 0) & unsigned(X - P < 4096);
        const unsigned Mask = 0u - Ok;
        const int From = int(unsigned(P) & Mask);
        const uint64_t Diff = Load64(Source + From) ^ Ahead;
        const unsigned L = Diff ? unsigned(std::countr_zero(Diff)) >> 3
                                : 8u + unsigned(CommonLength(Source + X + 8, Source + From + 8, MaxMatch - 8));
        const unsigned Match = Ok & unsigned(L >= 3);
        const unsigned MatchMask = 0u - Match;
        const unsigned Item = unsigned(X - From) * 16 + L - 3;
        const unsigned Literal = unsigned(Ahead & 0xFF);
        Dest[Y] = static_cast<Byte>(Literal ^ ((Literal ^ (Item >> 8)) & MatchMask));
        Dest[Y + 1] = static_cast<Byte>(Item);  // scratch after a literal: the next item overwrites it
        Y += int(1 + Match);
        X += int(1 + ((L - 1) & MatchMask));
        Control = Control * 2 + Match;
        ++Items;
        continue;
      }
    }
    const int R = RunLength(Source, X, std::min(MaxRun, N - X));
    int Position, Length;
    if (R >= MinRun) {
      Dest[Y] = 0;
      Dest[Y + 1] = static_cast<Byte>((R - MinRun) >> 8);
      Dest[Y + 2] = static_cast<Byte>(R - MinRun);
      Dest[Y + 3] = Source[X];
      Y += 4;
      X += R;
      Control = Control * 2 + 1;
    } else if (FindMatch(Source, X, N, Table, Position, Length)) {
      const int Item = (X - Position) * 16 + (Length - MinMatch);
      Dest[Y] = static_cast<Byte>(Item >> 8);
      Dest[Y + 1] = static_cast<Byte>(Item);
      Y += 2;
      X += Length;
      Control = Control * 2 + 1;
    } else {
      Dest[Y] = Source[X];
      Y += 1;
      X += 1;
      Control = Control * 2;
    }
    ++Items;
  }
  Control = static_cast<Word>(Items == 0 ? 0 : Control << (16 - Items));
  Dest[Z] = static_cast<Byte>(Control >> 8);
  Dest[Z + 1] = static_cast<Byte>(Control);
  if (Y > N) {
    Dest[0] = LzrwKept;
    if (N) std::memcpy(Dest + 1, Source, N);
    return static_cast<Word>(N + 1);
  }
  return static_cast<Word>(Y);
}

namespace {

// Copies a match of Length (at most 18) from Distance back to To; writes up
// to 24 bytes, the ones past Length being scratch that what follows
// overwrites. Eight at a time when the source is at least eight behind:
// every block then reads bytes already in place, so an overlapping copy
// still repeats the pattern; closer, one byte at a time.
inline void CopyMatch(Byte* To, std::size_t Distance, std::size_t Length) {
  const Byte* From = To - Distance;
  if (Distance >= 8) {
    std::memcpy(To, From, 8);
    std::memcpy(To + 8, From + 8, 8);
    std::memcpy(To + 16, From + 16, 8);
  } else {
    for (std::size_t K = 0; K < Length; ++K) To[K] = From[K];
  }
}

}  // namespace

Word DecompressChunk(const Byte* Source, Byte* Dest, Word Size, std::size_t DestSize) {
  const int M = Size;
  const std::size_t Cap = std::min<std::size_t>(DestSize, 0xFFFF);
  if (M < 1) Corrupt();
  if (Source[0] == LzrwKept) {
    if (static_cast<std::size_t>(M - 1) > Cap) Corrupt();
    if (M > 1) std::memcpy(Dest, Source + 1, M - 1);
    return static_cast<Word>(M - 1);
  }
  if (Source[0] != LzrwCompressed || M < 3) Corrupt();
  // The control bits not yet used stand at the top of Control.
  Word Control = static_cast<Word>(Source[1] << 8 | Source[2]);
  int Bits = 16;
  int I = 3;
  std::size_t Out = 0;
  while (I < M) {
    if (Bits == 0) {
      if (I + 2 > M) Corrupt();
      Control = static_cast<Word>(Source[I] << 8 | Source[I + 1]);
      I += 2;
      Bits = 16;
      // A control word must be followed by at least one item.
      if (I >= M) Corrupt();
    }
    if (Bits == 16 && M - I >= 64 && Cap - Out >= 16 * MaxMatch + 8) {
      // A whole group with room on both sides: 16 items take at most 32
      // input bytes before a run and write at most 288 bytes, so only the
      // distances need checking. A run leaves the rest of the group to the
      // careful steps below.
      int Left = 16;
      while (Left > 0) {
        if (Control & 0x8000) {
          const unsigned V = static_cast<unsigned>(Source[I] << 8 | Source[I + 1]);
          const std::size_t Distance = V >> 4;
          if (Distance == 0) break;
          if (Distance > Out) Corrupt();
          CopyMatch(Dest + Out, Distance, (V & 0x0F) + 3u);
          Out += (V & 0x0F) + 3u;
          I += 2;
          Control = static_cast<Word>(Control << 1);
          --Left;
        } else {
          const int K = std::min(std::countl_zero(Control), Left);
          std::memcpy(Dest + Out, Source + I, 16);
          Out += static_cast<std::size_t>(K);
          I += K;
          Control = static_cast<Word>(K >= 16 ? 0 : Control << K);
          Left -= K;
        }
      }
      Bits = Left;
      if (Left == 0) continue;
    }
    if (!(Control & 0x8000)) {
      // Consecutive literals (clear bits) move in one block, as many as
      // the group and the chunk hold.
      const int K = std::min({std::countl_zero(Control), Bits, M - I});
      if (static_cast<std::size_t>(K) > Cap - Out) Corrupt();
      std::memcpy(Dest + Out, Source + I, static_cast<std::size_t>(K));
      Out += static_cast<std::size_t>(K);
      I += K;
      Control = static_cast<Word>(K >= 16 ? 0 : Control << K);
      Bits -= K;
      continue;
    }
    if (I + 2 > M) Corrupt();
    const std::size_t Distance = Source[I] * 16u + (Source[I + 1] >> 4);
    if (Distance != 0) {
      const std::size_t Length = (Source[I + 1] & 0x0F) + 3u;
      if (Distance > Out || Length > Cap - Out) Corrupt();
      if (Cap - Out >= 24) {
        CopyMatch(Dest + Out, Distance, Length);
      } else {
        for (std::size_t K = 0; K < Length; ++K) Dest[Out + K] = Dest[Out - Distance + K];
      }
      Out += Length;
      I += 2;
    } else {
      if (I + 4 > M) Corrupt();
      const std::size_t Count = (Source[I + 1] * 256u + Source[I + 2]) + 16u;
      if (Count > Cap - Out) Corrupt();
      std::memset(Dest + Out, Source[I + 3], Count);
      Out += Count;
      I += 4;
    }
    Control = static_cast<Word>(Control << 1);
    --Bits;
  }
  return static_cast<Word>(Out);
}
