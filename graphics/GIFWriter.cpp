/*
 * Encodes frames of 0x00RRGGBB pixels as a GIF89a byte stream in memory. EncodeGIF checks each
 * frame's size and position and converts pixels to palette indices through TColorTable. It uses
 * one shared table while all frames fit in 256 colours, and one table per frame otherwise. It then
 * writes the header, colour tables, optional looping block, per-frame comment, control extension
 * and image descriptor, and TLZWEncoder compresses each frame's indices into 255-byte sub-blocks.
 * GIFLastError carries the reason for a False result.
 */
#include "graphics/GIFWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "graphics/GIFDecoder.h"

// Appended as the last comment of each file EncodeGIF writes; when it is empty, no comment block
// is written.
std::string GIFComment;

// Bits for a table of Count colours, at least 1: 2 colours give 1, 3 give 2, 200 give 8, and more
// than 256 give 0.
int GIFColorBits(int Count) {
  if (Count > 256) return 0;
  int Bits = 1;
  while ((1 << Bits) < Count) ++Bits;
  return Bits;
}

namespace {

// The colour table being built, with a hash from colour to index so that a
// pixel costs one probe rather than a scan of the table.
class TColorTable {
 public:
  void Clear() {
    Count = 0;
    Table.fill(0);
    // Zeroing FKeys empties every slot, since 0 marks an empty one.
    FKeys.fill(0);
  }
  // The index of Color (0x00RRGGBB), appended when new; -1 past 256 colours.
  int IndexOf(std::uint32_t Color) {
    const std::uint32_t Key = Color | 0x01000000u;  // 0 marks an empty slot
    // The top 10 bits of the 32-bit product pick one of the 1024 slots, and collisions probe
    // linearly.
    std::size_t Slot = (Key * 2654435761u) >> 22;
    while (FKeys[Slot] != 0) {
      if (FKeys[Slot] == Key) return FIndex[Slot];
      Slot = (Slot + 1) & (HashSize - 1);
    }
    // With at most 256 keys in 1024 slots, the probe loop always reaches an empty slot.
    if (Count == 256) return -1;
    FKeys[Slot] = Key;
    FIndex[Slot] = Byte(Count);
    // Stored red, green, blue, the order of a GIF colour table.
    Table[Count * 3] = Byte(Color >> 16);
    Table[Count * 3 + 1] = Byte(Color >> 8);
    Table[Count * 3 + 2] = Byte(Color);
    return Count++;
  }
  // The index of Color when the table holds it, else -1.
  int Find(std::uint32_t Color) const {
    const std::uint32_t Key = Color | 0x01000000u;
    std::size_t Slot = (Key * 2654435761u) >> 22;
    while (FKeys[Slot] != 0) {
      if (FKeys[Slot] == Key) return FIndex[Slot];
      Slot = (Slot + 1) & (HashSize - 1);
    }
    return -1;
  }

  int Count = 0;
  std::array<Byte, 768> Table{};

 private:
  static constexpr std::size_t HashSize = 1024;
  std::array<std::uint32_t, HashSize> FKeys{};
  std::array<Byte, HashSize> FIndex{};
};

// Converts a frame's pixels to indices into Table, rows in the order the file
// stores them. Sets TransparentIndex (0xFF: none).
bool ConvertFrame(const TGIFWriteFrame& F, TColorTable& Table, std::vector<Byte>& Indices, Byte& TransparentIndex) {
  GIFLastError = 6;
  // Last-error 6 for a frame without pixels, then 4 for a False result below, which comes only
  // from a full table.
  if (!F.Pixels || F.Width <= 0 || F.Height <= 0) return false;
  GIFLastError = 4;
  Indices.resize(std::size_t(F.Width) * F.Height);
  Byte* Out = Indices.data();
  std::uint32_t LastColor = 0;
  // The index of the last colour is cached, so runs of one colour skip the hash; -1 forces the
  // first lookup.
  int LastIndex = -1;
  // Rows are visited in the order the file stores them, interlaced or not, so Indices goes to the
  // encoder as it is.
  TGIFRowOrder Order(F.Height, F.Interlaced);
  for (int Row = Order.Next(); Row >= 0; Row = Order.Next()) {
    const std::uint32_t* Src = F.Pixels + std::size_t(Row) * F.Width;
    for (int X = 0; X < F.Width; ++X) {
      const std::uint32_t Color = Src[X] & 0xFFFFFF;
      if (Color != LastColor || LastIndex < 0) {
        LastIndex = Table.IndexOf(Color);
        if (LastIndex < 0) return false;
        LastColor = Color;
      }
      *Out++ = Byte(LastIndex);
    }
  }
  TransparentIndex = 0xFF;
  if (F.Transparent) {
    const std::uint32_t C = F.TransparentColor;
    // TransparentColor is a TColor with red in the low byte, swapped to 0x00RRGGBB to match the
    // table keys.
    const int I = Table.Find(((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF));
    // Transparency is kept only when the colour is in the table and some pixel of this frame uses
    // it; a shared table may hold it for another frame only.
    if (I >= 0 && std::memchr(Indices.data(), I, Indices.size())) TransparentIndex = Byte(I);
  }
  GIFLastError = 0;
  return true;
}

void PutWord(std::vector<Byte>& Out, int V) {
  Out.push_back(Byte(V));
  Out.push_back(Byte(V >> 8));
}

// Comment extension: the text in sub-blocks of at most 255 bytes, then a zero terminator. 600
// characters give blocks of 255, 255 and 90.
void PutComment(std::vector<Byte>& Out, const std::string& Text) {
  if (Text.empty()) return;
  Out.push_back(0x21);
  Out.push_back(0xFE);
  for (std::size_t P = 0; P < Text.size(); P += 255) {
    const std::size_t N = std::min<std::size_t>(255, Text.size() - P);
    Out.push_back(Byte(N));
    Out.insert(Out.end(), Text.begin() + P, Text.begin() + P + N);
  }
  Out.push_back(0);
}

void PutTable(std::vector<Byte>& Out, const TColorTable& Table) {
  // The table is padded to a power of two entries: 5 colours write 3 << 3 = 24 bytes, and the
  // extra entries are zero from Clear.
  const std::size_t Bytes = std::size_t(3) << GIFColorBits(Table.Count);
  Out.insert(Out.end(), Table.Table.begin(), Table.Table.begin() + Bytes);
}

// The LZW compressor of GIF, with an open-addressed hash of (prefix, index)
// pairs; codes grow from the minimum size + 1 to 12 bits and the table
// starts afresh with a clear code when it is full.
class TLZWEncoder {
 public:
  explicit TLZWEncoder(std::vector<Byte>& Out) : FOut(Out) {}

  // Count must be at least 1, since the first index is read without a check.
  void Encode(const Byte* Indices, std::size_t Count, int MinBits) {
    FInitBits = MinBits;
    FClear = 1 << MinBits;
    FEndCode = FClear + 1;
    FOut.push_back(Byte(MinBits));
    ResetCodes();
    ClearHash();
    FClearFlag = false;
    FAcc = 0;
    FAccBits = 0;
    FBlockCount = 0;
    Output(FClear);
    int Prefix = Indices[0];
    for (std::size_t K = 1; K < Count; ++K) {
      const int C = Indices[K];
      const std::int32_t Key = (C << 12) + Prefix;
      int I = (C << 4) ^ Prefix;
      if (FHash[I] == Key) {
        Prefix = FCodes[I];
        continue;
      }
      if (FHash[I] >= 0) {
        // The step is HashSize - I, or 1 from slot 0.
        const int Step = I == 0 ? 1 : HashSize - I;
        bool Found = false;
        do {
          I -= Step;
          if (I < 0) I += HashSize;
          if (FHash[I] == Key) {
            Found = true;
            break;
          }
        } while (FHash[I] >= 0);
        if (Found) {
          Prefix = FCodes[I];
          continue;
        }
      }
      Output(Prefix);
      Prefix = C;
      // Below 4096 codes the new string gets the next free code. At 4096 the hash is emptied and a
      // clear code is sent, and numbering restarts at FClear + 2.
      if (FFree < 4096) {
        FCodes[I] = Word(FFree++);
        FHash[I] = Key;
      } else {
        ClearHash();
        FFree = FClear + 2;
        FClearFlag = true;
        Output(FClear);
      }
    }
    Output(Prefix);
    Output(FEndCode);
    // Leftover bits go out as whole bytes, the last one padded with zeros.
    while (FAccBits > 0) {
      PutByte(Byte(FAcc));
      FAcc >>= 8;
      FAccBits -= 8;
    }
    FlushBlock();
    // A zero-length block ends the image data.
    FOut.push_back(0);
  }

 private:
  static constexpr int HashSize = 5119;

  // Fills HashSize + 1 entries, with -1 marking a free slot.
  void ClearHash() { std::fill(FHash, FHash + HashSize + 1, -1); }
  void ResetCodes() {
    FFree = FClear + 2;
    FBits = FInitBits + 1;
    FMaxCode = (1 << FBits) - 1;
  }

  void Output(int Code) {
    FAcc |= std::uint32_t(Code) << FAccBits;
    FAccBits += FBits;
    while (FAccBits >= 8) {
      PutByte(Byte(FAcc));
      FAcc >>= 8;
      FAccBits -= 8;
    }
    // After a clear code the width drops back to the initial one. Otherwise it grows once the next
    // free code no longer fits: at 9 bits, when FFree passes 511.
    if (FClearFlag) {
      FClearFlag = false;
      FBits = FInitBits + 1;
      FMaxCode = (1 << FBits) - 1;
    } else if (FFree > FMaxCode) {
      ++FBits;
      // At 12 bits FMaxCode is 4096, above any code, so the width stops growing.
      FMaxCode = FBits == 12 ? 4096 : (1 << FBits) - 1;
    }
  }

  void PutByte(Byte B) {
    FBlock[FBlockCount++] = B;
    // A sub-block holds at most 255 bytes, and FlushBlock writes its length first.
    if (FBlockCount == 255) FlushBlock();
  }
  void FlushBlock() {
    if (FBlockCount == 0) return;
    FOut.push_back(Byte(FBlockCount));
    FOut.insert(FOut.end(), FBlock, FBlock + FBlockCount);
    FBlockCount = 0;
  }

  std::vector<Byte>& FOut;
  int FInitBits = 0, FClear = 0, FEndCode = 0, FFree = 0, FBits = 0, FMaxCode = 0;
  bool FClearFlag = false;
  std::uint32_t FAcc = 0;
  int FAccBits = 0;
  Byte FBlock[255];
  int FBlockCount = 0;
  std::int32_t FHash[HashSize + 1];
  Word FCodes[HashSize + 1];
};

bool Fits16(std::int64_t V) { return V >= 0 && V <= 0xFFFF; }

}  // namespace

bool EncodeGIF(const std::vector<TGIFWriteFrame>& Frames, Word LoopCount, bool OneTable, std::vector<Byte>& Out) {
  GIFLastError = 2;
  const int Count = int(Frames.size());
  // Zero frames, or more than MaxGIFFrames, fail with last-error 2.
  if (Count < 1 || Count > MaxGIFFrames) return false;
  int ScreenWidth = 0, ScreenHeight = 0;
  for (const TGIFWriteFrame& F : Frames) {
    if (!F.Pixels || F.Width <= 0 || F.Height <= 0) {
      GIFLastError = 6;
      return false;
    }
    // Each position, right and bottom edge and delay in hundredths must fit the file's 16-bit
    // fields. The logical screen is the union of the frames' extents.
    if (!Fits16(F.Left) || !Fits16(F.Top) || !Fits16(std::int64_t(F.Left) + F.Width) ||
        !Fits16(std::int64_t(F.Top) + F.Height) || F.Delay < 0 || !Fits16(F.Delay / 10))
      return false;
    ScreenWidth = std::max(ScreenWidth, F.Left + F.Width);
    ScreenHeight = std::max(ScreenHeight, F.Top + F.Height);
  }

  static const char Header[] = "GIF89a";
  Out.insert(Out.end(), Header, Header + 6);

  auto Table = std::make_unique<TColorTable>();
  Table->Clear();
  std::vector<std::vector<Byte>> Indices(Count);
  std::vector<Byte> TransparentIndex(Count, 0xFF);
  for (int K = 0; K < Count; ++K) {
    // With OneTable all frames are converted into one shared table; otherwise only frame 0 is
    // converted here.
    if (!OneTable && K > 0) continue;
    if (!ConvertFrame(Frames[K], *Table, Indices[K], TransparentIndex[K])) {
      // When a later frame overflows the shared table, the writer falls back to a table per frame.
      // A failure on the first frame, or of another kind, ends the write.
      if (OneTable && K >= 1 && GIFLastError == 4) {
        OneTable = false;
        continue;
      }
      return false;
    }
  }
  // A single frame always uses the global table.
  const bool Global = Count == 1 || OneTable;

  PutWord(Out, ScreenWidth);
  PutWord(Out, ScreenHeight);
  if (Global) {
    // Global table flag plus the table size as bits - 1: 0x87 for 256 colours. The next two bytes
    // are the background index and the aspect ratio.
    Out.push_back(Byte(0x80 + GIFColorBits(Table->Count) - 1));
    Out.push_back(0);
    Out.push_back(0);
    PutTable(Out, *Table);
  } else {
    // No global table, so the packed field, background and aspect are all zero.
    Out.insert(Out.end(), {0, 0, 0});
  }

  if (Count > 1) {
    static const char Netscape[] = "NETSCAPE2.0";
    Out.insert(Out.end(), {0x21, 0xFF, 11});
    Out.insert(Out.end(), Netscape, Netscape + 11);
    Out.insert(Out.end(), {3, 1});
    // A multi-frame file gets the looping application extension carrying LoopCount.
    PutWord(Out, LoopCount);
    Out.push_back(0);
  }

  auto Encoder = std::make_unique<TLZWEncoder>(Out);
  for (int K = 0; K < Count; ++K) {
    const TGIFWriteFrame& F = Frames[K];
    if (!Global) {
      // Each per-frame table is rebuilt from an empty one, overwriting any indices from the first
      // pass.
      Table->Clear();
      if (!ConvertFrame(F, *Table, Indices[K], TransparentIndex[K])) return false;
    }
    PutComment(Out, F.Comment);

    const bool Transparent = F.Transparent && TransparentIndex[K] != 0xFF;
    // Disposal 1 to 3 goes into bits 2 to 4, and any other value writes 0; bit 0 marks
    // transparency.
    Byte Packed = F.Disposal >= 1 && F.Disposal <= 3 ? Byte(F.Disposal << 2) : 0;
    if (Transparent) Packed |= 1;
    Out.insert(Out.end(), {0x21, 0xF9, 4, Packed});
    // Delay is written in hundredths of a second: 125 ms gives 12.
    PutWord(Out, F.Delay / 10);
    Out.push_back(Transparent ? TransparentIndex[K] : 0);
    Out.push_back(0);

    Out.push_back(',');
    PutWord(Out, F.Left);
    PutWord(Out, F.Top);
    PutWord(Out, F.Width);
    PutWord(Out, F.Height);
    // Local table flag and size, with 0x40 for interlaced rows.
    Byte Desc = Global ? 0 : Byte(0x80 + GIFColorBits(Table->Count) - 1);
    if (F.Interlaced) Desc |= 0x40;
    Out.push_back(Desc);
    if (!Global) PutTable(Out, *Table);

    // The LZW minimum code size is at least 2, even for a two-colour table.
    Encoder->Encode(Indices[K].data(), Indices[K].size(), std::max(GIFColorBits(Table->Count), 2));
    // Each frame's indices are freed once written.
    std::vector<Byte>().swap(Indices[K]);
  }

  PutComment(Out, GIFComment);
  Out.push_back(';');
  GIFLastError = 0;
  return true;
}
