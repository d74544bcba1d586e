#include "setup/Lzrw1KH.h"

#include <algorithm>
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
  const int Max = std::min(MaxMatch, N - X);
  const Byte* A = Source + X;
  const Byte* B = Source + P;
  int L = 0;
  while (L < Max && A[L] == B[L]) ++L;
  if (L < MinMatch) return false;
  Position = P;
  Length = L;
  return true;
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
  Dest[0] = LzrwCompressed;
  int X = 0, Y = 3, Z = 1, Items = 0;
  Word Control = 0;
  while (X < N && Y <= N) {
    if (Items > 15) {
      Dest[Z] = static_cast<Byte>(Control >> 8);
      Dest[Z + 1] = static_cast<Byte>(Control);
      Z = Y;
      Y += 2;
      Items = 0;
    }
    const Byte B = Source[X];
    const int Limit = std::min(MaxRun, N - X);
    int R = 1;
    while (R < Limit && Source[X + R] == B) ++R;
    int Position, Length;
    if (R >= MinRun) {
      Dest[Y] = 0;
      Dest[Y + 1] = static_cast<Byte>((R - MinRun) >> 8);
      Dest[Y + 2] = static_cast<Byte>(R - MinRun);
      Dest[Y + 3] = B;
      Y += 4;
      X += R;
      Control = static_cast<Word>(Control * 2 + 1);
    } else if (FindMatch(Source, X, N, HashTable, Position, Length)) {
      const int Item = (X - Position) * 16 + (Length - MinMatch);
      Dest[Y] = static_cast<Byte>(Item >> 8);
      Dest[Y + 1] = static_cast<Byte>(Item);
      Y += 2;
      X += Length;
      Control = static_cast<Word>(Control * 2 + 1);
    } else {
      Dest[Y] = B;
      Y += 1;
      X += 1;
      Control = static_cast<Word>(Control * 2);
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
    if (Control & 0x8000) {
      if (I + 2 > M) Corrupt();
      const std::size_t Distance = Source[I] * 16u + (Source[I + 1] >> 4);
      if (Distance != 0) {
        const std::size_t Length = (Source[I + 1] & 0x0F) + 3u;
        if (Distance > Out || Length > Cap - Out) Corrupt();
        // An overlapping copy repeats the pattern, one byte at a time;
        // apart, the bytes move in one block.
        if (Distance >= Length) {
          std::memcpy(Dest + Out, Dest + Out - Distance, Length);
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
    } else {
      if (Out >= Cap) Corrupt();
      Dest[Out++] = Source[I++];
    }
    Control = static_cast<Word>(Control * 2);
    --Bits;
  }
  return static_cast<Word>(Out);
}
