// Exchange of TPixelGraphic with packed DIBs, streams and files (through the
// reader and writer registry), platform bitmaps, the clipboard and the
// stored Data property.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/PGFileFormats.h"
#include "platform/gui/Dialogs.h"

namespace {

// Marked noreturn, so every check below may call it like a throw; the message gets a "BMP: "
// prefix.
[[noreturn]] void FailBMP(const std::string& Text) { throw EPGBMPFileFormatReader("BMP: " + Text); }

uint16_t LE16(const Byte* P) { return uint16_t(P[0] | (P[1] << 8)); }
// Assembles four bytes least significant first; for example the bytes 28 00 00 00 give 40, the
// size of an info header.
uint32_t LE32(const Byte* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
// Stores V least significant byte first, the inverse of LE32.
void PutLE32(Byte* P, uint32_t V) {
  for (int I = 0; I < 4; ++I) P[I] = Byte(V >> (8 * I));
}

// A short read throws, so header fields are never decoded from bytes the stream did not supply.
void ReadExact(TStream* Stream, void* Buffer, int64_t Count) {
  if (Stream->Read(Buffer, Count) != Count) FailBMP(GetPGString(32));
}

// Refuses sizes whose pixel memory and view would pass the picture budget,
// before any of it is allocated (an RLE picture of a few bytes may declare
// any size).
void CheckDIBSize(int64_t Width, int64_t Height, int Bits) {
  // Zero or negative sizes fail before the budget test.
  if (Width <= 0 || Height <= 0) FailBMP(GetPGString(35));
  // Both sizes must fit in int, because ReadDIB casts them; the budget uses the bit count the
  // memory will actually have.
  if (Width > INT32_MAX || Height > INT32_MAX || !WithinPictureBudget(Width, Height, Bits))
    FailBMP(GetPGString1(27, "Image"));
}

}  // namespace

// ---------------------------------------------------------------------------
// Packed DIBs

int TPixelGraphic::DIBColorCount() const {
  // A 24-bit image writes its palette only if it has one, at most 256 entries. A palette format
  // with no entries writes a full table. For example, an 8-bit image with 16 entries writes 16.
  if (FPixelFormat == pgf24Bit) return std::min(FPaletteCount, 256);
  return FPaletteCount == 0 ? MaxPaletteCount() : std::min(FPaletteCount, MaxPaletteCount());
}

void TPixelGraphic::CheckPixelMemory() const {
  // An empty image passes; a non-empty one must have pixel memory before it is written.
  if (FWidth > 0 && FHeight > 0 && !FBits) throw EPixelGraphic(GetPGString1(31, "CreateDIBSection"));
}

// Writes a 40-byte info header, a table of 4-byte blue-green-red quads and the raw pixel bytes,
// which is the layout ReadDIB reads with Core false. FlushPending runs first so drawing done on
// the canvas is in FBits.
void TPixelGraphic::WriteDIB(TStream* Stream) {
  FlushPending();
  CheckPixelMemory();
  const int Colors = DIBColorCount();
  // The zero fill leaves compression 0 (uncompressed), the resolutions and the important-colour
  // count at 0.
  Byte Header[40] = {};
  PutLE32(Header, 40);
  PutLE32(Header + 4, uint32_t(FWidth));
  PutLE32(Header + 8, uint32_t(FHeight));
  // Planes (offset 12) must be 1, which ReadDIB checks; the bit count sits at offset 14.
  Header[12] = 1;
  Header[14] = Byte(BitCount());
  PutLE32(Header + 20, uint32_t(FImageBytes));
  // The colours-used field equals the number of quads that follow, so a reader finds the pixels
  // right after them.
  PutLE32(Header + 32, uint32_t(Colors));
  Stream->WriteBuffer(Header, 40);
  std::vector<Byte> Table(4 * std::size_t(Colors));
  for (int I = 0; I < Colors; ++I) {
    // When DIBColorCount pads a short or empty palette to the full table, the missing entries are
    // written as black.
    const TColor C = I < FPaletteCount ? FPalette[std::size_t(I)] : clBlack;
    // Each quad is blue, green, red; the fourth byte stays 0 from the vector's initialisation.
    Table[4 * std::size_t(I)] = GetBValue(C);
    Table[4 * std::size_t(I) + 1] = GetGValue(C);
    Table[4 * std::size_t(I) + 2] = GetRValue(C);
  }
  if (!Table.empty()) Stream->WriteBuffer(Table.data(), int64_t(Table.size()));
  // The pixel rows go out as stored, bottom row first, which matches the header's positive height.
  if (FBits) Stream->WriteBuffer(FBits.get(), FImageBytes);
}

// Reads either a 12-byte core header or a 40-byte (or larger) info header, then the colour table,
// then the pixels. 16- and 32-bit data becomes 24-bit, RLE data is expanded through SetPixel, and
// a top-down file is flipped at the end. A true return from Progress stops the reading.
void TPixelGraphic::ReadDIB(TStream* Stream, bool Core) {
  FlushPending();
  ProgressBegin();
  bool Aborted = false;
  // Count bytes in ten pieces with progress between them; a short stream
  // leaves the rest as it was.
  auto ReadPieces = [&](Byte* Dest, int64_t Count) {
    // Under 101 bytes the data is read in one call, with no progress reports.
    if (Count < 101) {
      Stream->Read(Dest, Count);
      return;
    }
    // For example, Count 1005 gives Piece 100: nine reads of 100 bytes, then a last read of 105
    // that takes the remainder.
    const int64_t Piece = Count / 10;
    for (int K = 1; K <= 9; ++K) {
      Stream->Read(Dest + (K - 1) * Piece, Piece);
      if ((Aborted = Progress(K, 10))) return;
    }
    Stream->Read(Dest + 9 * Piece, Count - 9 * Piece);
    Aborted = Progress(10, 10);
  };

  // A core header has 16-bit width and height at offsets 4 and 6, planes at 8 and the bit count at
  // 10, and no compression field.
  if (Core) {
    Byte H[12];
    ReadExact(Stream, H, 12);
    if (LE16(H + 8) != 1) FailBMP(GetPGString1(7, "BitmapCoreHeader.bcPlanes"));
    const int Bits = LE16(H + 10);
    if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24) FailBMP(GetPGString1(7, "BitmapCoreHeader.bcBitCount"));
    // Core sizes are unsigned, so only zero can fail the sign test.
    CheckDIBSize(LE16(H + 4), LE16(H + 6), Bits);
    SetFormatAndSize(LE16(H + 4), LE16(H + 6), BitCountToPixelFormat(Bits));
    SetPaletteCount(MaxPaletteCount());
    // A format without a palette keeps a count of 0 and gets an identity palette, and no table is
    // read.
    if (FPaletteCount == 0) {
      FPaletteKind = pkIdentity;
    } else {
      // Core table entries are 3 bytes (blue, green, red), not the 4-byte quads of an info header.
      std::vector<Byte> Table(3 * std::size_t(FPaletteCount));
      ReadExact(Stream, Table.data(), int64_t(Table.size()));
      for (int I = 0; I < FPaletteCount; ++I)
        SetPaletteEntry(I, RGB(Table[3 * I + 2], Table[3 * I + 1], Table[3 * I]));
    }
    // Core pixel data is taken as is, with no check against the stream length.
    ReadPieces(FBits.get(), FImageBytes);
    ProgressEnd();
    return;
  }

  Byte H[40];
  ReadExact(Stream, H, 40);
  const uint32_t HeaderSize = LE32(H);
  // Width and height are signed; a negative height marks a file that stores its top row first.
  const int64_t Width = int32_t(LE32(H + 4)), HeaderHeight = int32_t(LE32(H + 8));
  const int Bits = LE16(H + 14);
  const uint32_t Compression = LE32(H + 16), ImageSize = LE32(H + 20), ColorsUsed = LE32(H + 32);
  if (LE16(H + 12) != 1) FailBMP(GetPGString1(7, "BitmapInfoHeader.biPlanes"));
  if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32)
    FailBMP(GetPGString1(7, "BitmapInfoHeader.biBitCount"));
  // Bit fields (3) are accepted only with 16 or 32 bits, RLE4 (2) only with 4 bits and RLE8 (1)
  // only with 8 bits. RLE is accepted only for bottom-up files.
  const bool CompressionOk = Compression == 0 || (Compression == 3 && (Bits == 16 || Bits == 32)) ||
                             (Compression == 2 && Bits == 4 && HeaderHeight >= 0) ||
                             (Compression == 1 && Bits == 8 && HeaderHeight >= 0);
  if (!CompressionOk) FailBMP(GetPGString1(7, "BitmapInfoHeader.biCompression"));
  if (Width < 0) FailBMP(GetPGString(22));
  // A height of -2^31 becomes 2^31 here and is then refused by CheckDIBSize's INT32_MAX test.
  const int64_t Height = HeaderHeight < 0 ? -HeaderHeight : HeaderHeight;  // 2^31 stays in 64 bits
  // Deeper formats are budgeted as 24-bit because they are converted into 24-bit memory.
  CheckDIBSize(Width, Height, Bits > 8 ? 24 : Bits);
  const int W = int(Width), Ht = int(Height);

  uint32_t Masks[3] = {0, 0, 0};
  // The three bit-field masks (red, green, blue) follow the 40-byte header directly.
  if (Compression == 3) {
    Byte M[12];
    ReadExact(Stream, M, 12);
    for (int I = 0; I < 3; ++I) Masks[I] = LE32(M + 4 * I);
  }
  // Larger headers (clipboard DIBs of other programs) keep their masks at
  // the same place; the colour table follows the whole header.
  if (HeaderSize > 40 && HeaderSize <= 124) {
    // For example, a 108-byte header with bit fields skips 108-40-12 = 56 bytes, and without bit
    // fields it skips 68 bytes.
    const int64_t Skip = int64_t(HeaderSize) - 40 - (Compression == 3 ? 12 : 0);
    if (Skip > 0) {
      // The check against Remaining keeps the seek inside the stream; header sizes above 124 are
      // not skipped at all.
      if (Stream->Remaining() < Skip) FailBMP(GetPGString(32));
      Stream->Seek(Skip, soCurrent);
    }
  }

  // Above 8 bits the image becomes 24-bit with an identity palette, and any colour table in the
  // file is skipped unread.
  if (Bits > 8) {
    SetFormatAndSize(W, Ht, pgf24Bit);
    FPaletteKind = pkIdentity;
    if (ColorsUsed > 0) {
      if (int64_t(ColorsUsed) * 4 > Stream->Remaining()) FailBMP(GetPGString1(7, "BitmapInfoHeader.biClrUsed"));
      Stream->Seek(int64_t(ColorsUsed) * 4, soCurrent);
    }
  } else {
    SetFormatAndSize(W, Ht, BitCountToPixelFormat(Bits));
    const int64_t Count = ColorsUsed ? int64_t(ColorsUsed) : MaxPaletteCount();
    // An explicit count larger than the format allows, or a table longer than the rest of the
    // stream, is refused before allocation.
    if (Count > MaxPaletteCount() || Count * 4 > Stream->Remaining())
      FailBMP(GetPGString1(7, "BitmapInfoHeader.biClrUsed"));
    SetPaletteCount(int(Count));
    std::vector<Byte> Table(4 * std::size_t(Count));
    ReadExact(Stream, Table.data(), int64_t(Table.size()));
    for (int I = 0; I < int(Count); ++I) SetPaletteEntry(I, RGB(Table[4 * I + 2], Table[4 * I + 1], Table[4 * I]));
  }

  // Stored rows (from the bottom of the memory) that received pixels: a short
  // stream leaves the rest as allocated.
  int64_t RowsRead = Ht;
  // 16- and 32-bit pixels are converted row by row through the masks, so RowsRead counts only the
  // rows that were complete.
  if (Bits == 16 || Bits == 32) {
    RowsRead = 0;
    if (Compression == 0) {
      // Without bit fields, 16-bit data is read as 5-5-5 and 32-bit data as 8-8-8.
      if (Bits == 16)
        Masks[0] = 0x7C00, Masks[1] = 0x03E0, Masks[2] = 0x001F;
      else
        Masks[0] = 0xFF0000, Masks[1] = 0xFF00, Masks[2] = 0xFF;
    }
    int Shift[3], Addend[3] = {0, 0, 0};
    for (int C = 0; C < 3; ++C) {
      // A zero mask has no bit to line up: refuse it instead of searching forever.
      if (Masks[C] == 0) FailBMP(GetPGString1(7, "BitmapInfoHeader.biCompression"));
      uint32_t M = Masks[C];
      int S = 0;
      while (!(M & 1)) M >>= 1, --S;
      while (!(M & 0x80)) M <<= 1, ++S;
      Shift[C] = S;
      if (PGDIB16BitExpand && Bits == 16) Addend[C] = int(M & (~M + 1));
    }
    // Stored rows are padded to 4 bytes; for example, 16 bits and width 3 give (48+31)/32*4 = 8
    // bytes.
    const int64_t StoredRow = (int64_t(Bits) * W + 31) / 32 * 4;
    std::vector<Byte> Row(static_cast<std::size_t>(StoredRow));
    for (int I = 0; I < Ht; ++I) {
      // A short row ends the loop, and the rows not yet filled keep their allocated contents.
      if (Stream->Read(Row.data(), StoredRow) != StoredRow) break;
      RowsRead = I + 1;
      Byte* Dest = GetScanLine(Ht - 1 - I);
      for (int X = 0; X < W; ++X) {
        const uint32_t V = Bits == 16 ? LE16(&Row[2 * std::size_t(X)]) : LE32(&Row[4 * std::size_t(X)]);
        int Channel[3];
        for (int C = 0; C < 3; ++C) {
          const uint32_t Part = V & Masks[C];
          // With expansion, a channel whose bits are all zero stays 0 instead of taking the
          // addend.
          if (PGDIB16BitExpand && Bits == 16 && Part == 0) {
            Channel[C] = 0;
            continue;
          }
          const uint64_t Value = (Shift[C] >= 0 ? uint64_t(Part) << Shift[C] : uint64_t(Part) >> -Shift[C]) + Addend[C];
          Channel[C] = int(std::min<uint64_t>(Value, 255));
        }
        // Channel[0] comes from the red mask; destination bytes are blue, green, red.
        Dest[3 * X] = Byte(Channel[2]), Dest[3 * X + 1] = Byte(Channel[1]), Dest[3 * X + 2] = Byte(Channel[0]);
      }
      if ((Aborted = Progress(I, Ht))) break;
    }
  } else if (Compression == 0) {
    const int64_t Before = Stream->Position();
    ReadPieces(FBits.get(), FImageBytes);
    // The count rounds up bytes consumed; for example, 30 bytes read with 12-byte rows count as 3
    // rows.
    RowsRead = FRowBytes > 0 ? (Stream->Position() - Before + FRowBytes - 1) / FRowBytes : 0;
  } else {
    // RLE: the header's image size (the rest of the stream when it is 0),
    // never more than the stream still has.
    int64_t Size = std::min<int64_t>(ImageSize ? int64_t(ImageSize) : Stream->Remaining(), Stream->Remaining());
    Size = std::max<int64_t>(Size, 0);
    // The buffer size is checked against the memory cap before it is allocated, since it follows
    // the stream rather than the picture size.
    if (!WithinMemoryCap(uint64_t(Size))) FailBMP(GetPGString1(27, "Image"));
    std::vector<Byte> Buffer(static_cast<std::size_t>(Size));
    ReadPieces(Buffer.data(), Size);
    const bool RLE8 = Compression == 1;
    // Decoding starts at the left of the bottom row (Y = Ht-1); end-of-line moves up by decreasing
    // Y.
    int64_t X = 0, Y = Ht - 1, Pos = 0;
    // Pixels outside the picture are dropped while X still advances, so runs and deltas that
    // overshoot write nothing.
    auto Put = [&](uint32_t V) {
      if (X >= 0 && X < W && Y >= 0 && Y < Ht) SetPixel(int(X), int(Y), V);
      ++X;
    };
    // Every command needs two bytes, so a trailing single byte is ignored.
    while (!Aborted && Pos < Size - 1) {
      const int N = Buffer[std::size_t(Pos)], V = Buffer[std::size_t(Pos) + 1];
      if (N > 0) {
        // For RLE4 the two nibbles alternate, high first; for example, N = 3 and V = 0x12 give 1,
        // 2, 1.
        for (int K = 1; K <= N; ++K) Put(RLE8 ? uint32_t(V) : uint32_t((K & 1) ? V >> 4 : V & 0x0F));
        Pos += 2;
      } else if (V == 0) {
        // Escape 0 ends a line, 1 ends the picture, and 2 is a delta with two following bytes that
        // move right and up.
        X = 0, --Y, Pos += 2;
      } else if (V == 1) {
        break;
      } else if (V == 2) {
        // A delta whose two bytes lie past the data ends the decoding.
        if (Pos >= Size - 3) break;
        X += Buffer[std::size_t(Pos) + 2];
        Y -= Buffer[std::size_t(Pos) + 3];
        Pos += 4;
      } else {
        // Absolute mode copies V pixels from the following bytes, two per byte for RLE4 (V = 5
        // uses 3 bytes). The command and its bytes are padded to an even length, so Pos stays
        // even.
        const int64_t Bytes = RLE8 ? V : (V + 1) / 2;
        if (Pos + 2 + Bytes > Size) break;  // a literal run past the data ends the pixels
        for (int K = 0; K < V; ++K) {
          const Byte B = Buffer[std::size_t(Pos + 2 + (RLE8 ? K : K / 2))];
          Put(RLE8 ? B : uint32_t((K & 1) ? B & 0x0F : B >> 4));
        }
        Pos += Bytes + 2;
        if (Pos & 1) ++Pos;
      }
      // Pos moves in steps of two or more, so some tenths are never hit exactly and are not
      // reported.
      if (Size >= 10 && Pos % (Size / 10) == 0) Aborted = Progress(int(Pos / (Size / 10)), 10);
    }
  }

  // Top-down rows were stored as if bottom-up; swapping row J with row Ht-1-J puts them in order.
  if (HeaderHeight < 0 && FBits) {
    std::vector<Byte> Swap(static_cast<std::size_t>(FRowBytes));
    // J stops before the middle; for example, Ht = 5 swaps the pairs 0/4 and 1/3, and row 2 stays
    // in place.
    for (int J = 0; J <= (Ht - 2) / 2; ++J) {
      // Two rows that got no pixels are alike: a small file declaring a
      // tall picture costs no more than its data.
      if (J >= RowsRead && J < Ht - RowsRead) {
        // For example, Ht = 100 and RowsRead = 10: at J = 10 it jumps to 89, the increment gives
        // 90, which is beyond 49, and the loop ends.
        J = int(Ht - RowsRead - 1);
        continue;
      }
      Byte *A = GetScanLine(J), *B = GetScanLine(Ht - 1 - J);
      std::memcpy(Swap.data(), A, Swap.size());
      std::memcpy(A, B, Swap.size());
      std::memcpy(B, Swap.data(), Swap.size());
    }
  }
  ProgressEnd();
}

// ---------------------------------------------------------------------------
// Streams and files

std::string TPixelGraphic::GetExtensionHint(const std::string& FileName) {
  const std::size_t Slash = FileName.find_last_of('/');
  const std::size_t Dot = FileName.find_last_of('.');
  // Only '/' counts as a separator. "/a.b/Pic.PNG" gives "png", while "/a.b/pic" and "Pic." give
  // an empty hint.
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
  std::string Ext = FileName.substr(Dot + 1);
  // Only ASCII capitals are lowered.
  for (char& C : Ext)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return Ext;
}

// Remaps colour values through 255*(v/255)^(image gamma / display gamma). For example, a ratio of
// 2 maps 128 to 64. It does nothing when correction is off, when either gamma is not finite and
// positive, or when the ratio is within 5% of 1.
void TPixelGraphic::CorrectGamma() {
  const long double Display = PGDisplayGamma;
  if (!PGGammaCorrection || !std::isfinite(double(FImageGamma)) || FImageGamma <= 0 ||
      !std::isfinite(double(Display)) || Display <= 0)
    return;
  const long double G = FImageGamma / Display;
  if (std::fabs(double(G - 1)) <= 0.05) return;
  Byte T[256];
  for (int I = 0; I < 256; ++I) {
    const double V = double(255 * PGPower(I / 255.0L, G));
    // A non-finite power result becomes 255, and each result is clamped to a byte.
    T[I] = Byte(std::clamp<int64_t>(std::isfinite(V) ? Round(V) : 255, 0, 255));
  }
  // A palette image corrects only its palette entries; a 24-bit image corrects every byte of every
  // row.
  if (FPixelFormat != pgf24Bit) {
    for (int I = 0; I < FPaletteCount; ++I) {
      const TColor C = FPalette[std::size_t(I)];
      SetPaletteEntry(I, RGB(T[GetRValue(C)], T[GetGValue(C)], T[GetBValue(C)]));
    }
  } else if (FWidth > 0 && FHeight > 0 && FBits) {
    for (int Y = 0; Y < FHeight; ++Y) {
      Byte* P = GetScanLine(Y);
      for (int64_t I = 0; I < 3 * int64_t(FWidth); ++I) P[I] = T[P[I]];
    }
  }
  // After correction the image gamma equals the display gamma, so a second call finds a ratio of 1
  // and does nothing.
  FImageGamma = Display;
}

void TPixelGraphic::LoadFromStreamExt(TStream* Stream, const std::string& Hint, int Index) {
  FlushPending();
  BeginUpdate();
  try {
    // The image is emptied and its gamma set to the display gamma before the reader runs; a reader
    // that sets no gamma therefore leads to no correction.
    SetFormatAndSize(0, 0, pgf24Bit);
    FImageGamma = PGDisplayGamma;
    // The hint, usually a lower-case extension, helps pick the reader; Index is passed to it
    // unchanged.
    TFileFormatReader* Reader = FindReaderForStream(Stream, Hint);
    if (!Reader) throw EPGUnknownFileFormat(GetPGString(6));
    Reader->Read(Stream, this, Index);
    CorrectGamma();
    DetectPaletteKind();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TPixelGraphic::LoadFromFileExt(const std::string& FileName, int Index) {
  // The file is opened for reading with writes by others denied, and the hint comes from its
  // extension.
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStreamExt(&Stream, GetExtensionHint(FileName), Index);
}

void TPixelGraphic::SaveToFile(const std::string& FileName) {
  // The writer is chosen by the file's extension, as in SaveToStreamAs.
  SaveWithWriter(true, FileName, nullptr, GetExtensionHint(FileName));
}

void TPixelGraphic::SaveToStreamAs(TStream* Stream, const std::string& Extension) {
  SaveWithWriter(false, "", Stream, Extension);
}

void TPixelGraphic::SaveToStream(TStream* Stream) {
  FlushPending();
  CheckPixelMemory();
  // Always writes BMP, whatever the image was loaded from.
  PGBMPWriter()->Write(Stream, this);
}

// Finds the writer whose extension matches (a leading dot and case are ignored). It takes the
// first resolution in the fallback list for the image's own resolution that the writer accepts. A
// different resolution is confirmed according to FSaveConfirmation (1 warns, 2 asks OK/Cancel, 3
// refuses, others stay silent) and written through a converted temporary image.
void TPixelGraphic::SaveWithWriter(bool ToFile, const std::string& FileName, TStream* Stream,
                                   const std::string& Extension) {
  FlushPending();
  CheckPixelMemory();
  std::string Ext = !Extension.empty() && Extension[0] == '.' ? Extension.substr(1) : Extension;
  for (char& C : Ext)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  // Sorting comes before the search, so when two writers share an extension, the first one after
  // sorting is used.
  SortFileFormatWriters();
  if (FileFormatWriters.empty()) throw EPGFileFormatWritersEmpty(GetPGString1(16, "FileFormatWriters"));
  TFileFormatWriter* Writer = nullptr;
  for (auto& W : FileFormatWriters)
    if (W->Extension == Ext) {
      Writer = W.get();
      break;
    }
  if (!Writer) throw EPGUnknownExtension(GetPGString1(19, Ext));
  DetectPaletteKind();
  const TPGColorResolution Own = ImageColorResolution(this);
  int Chosen = -1;
  for (TPGColorResolution R : PGResolutionFallback[Own])
    if (Writer->CanWrite(R)) {
      Chosen = R;
      break;
    }
  if (Chosen < 0) throw EPGCanWriteResolutionsEmpty(GetPGString1(16, Writer->ClassName() + ".CanWriteResolutions"));

  auto WriteOut = [&](TPixelGraphic* Image) {
    if (ToFile) {
      // Commit is reached only after Write returned, so a failing writer skips it.
      TSafeFileStream File(FileName);
      Writer->Write(&File, Image);
      File.Commit();
    } else {
      Writer->Write(Stream, Image);
    }
  };
  if (Chosen == Own) {
    DetectPaletteKind();
    WriteOut(this);
    return;
  }
  const TPGColorResolution Target = TPGColorResolution(Chosen);
  const std::string Question = GetPGString3(17, Writer->Description, ColorResolutionName(Own), ColorResolutionName(Target));
  bool Refused = false;
  switch (FSaveConfirmation) {
    case 1: MessageDlg(Question, mtWarning, mbOKOnly); break;
    case 2: Refused = MessageDlg(Question, mtWarning, mbOKCancel) != idOK; break;
    case 3: Refused = true; break;
    default: break;
  }
  if (Refused) throw EPGCannotWriteColorRes(GetPGString2(18, Writer->Description, ColorResolutionName(Own)));

  // The temporary image reports progress through this image's handlers during conversion and
  // writing.
  TPixelGraphic Temp;
  Temp.OnProgress = OnProgress;
  Temp.OnProgressBegin = OnProgressBegin;
  Temp.OnProgressEnd = OnProgressEnd;
  switch (Target) {
    // Format and palette are set first, fixed kinds from their tables and the 2-, 16- and
    // 252-colour targets by ReduceColors from this image, before the size and pixels are copied
    // in.
    case crBlackWhite: Temp.SetPixelFormat(pgf1Bit), Temp.SetPaletteKind(pkBlackWhite); break;
    case crTwoColors: Temp.SetPixelFormat(pgf1Bit), Temp.ReduceColors(this, 2, false); break;
    case crGray16: Temp.SetPixelFormat(pgf4Bit), Temp.SetPaletteKind(pkGray16); break;
    case crSystem16: Temp.SetPixelFormat(pgf4Bit), Temp.SetPaletteKind(pkSystem16); break;
    case crColors16: Temp.SetPixelFormat(pgf4Bit), Temp.ReduceColors(this, 16, false); break;
    case crGray256: Temp.SetPixelFormat(pgf8Bit), Temp.SetPaletteKind(pkGray256); break;
    case crColors256: Temp.SetPixelFormat(pgf8Bit), Temp.ReduceColors(this, 252, true); break;
    case crTrueColor: Temp.SetPixelFormat(pgf24Bit); break;
  }
  Temp.SetWidth(FWidth);
  Temp.SetHeight(FHeight);
  Temp.CopyPixelsFrom(this);
  Temp.DetectPaletteKind();
  WriteOut(&Temp);
}

void TPixelGraphic::ReadData(TStream* Stream) {
  Byte L[4];
  ReadExact(Stream, L, 4);
  // The 4-byte length comes first. Afterwards the position moves to the end of that length,
  // clamped to the stream size, so the next property starts in the right place whatever the reader
  // consumed.
  const int64_t Start = Stream->Position();
  LoadFromStreamHint(Stream, "bmp");
  Stream->SetPosition(std::min<int64_t>(Start + LE32(L), Stream->Size()));
}

void TPixelGraphic::WriteData(TStream* Stream) {
  CheckPixelMemory();
  const Byte Zero[4] = {};
  // A zero placeholder is written and patched once the BMP's length is known. For example, a
  // 1078-byte BMP written after a field at 10 ends at 1092, which gives a length of 1078.
  const int64_t Field = Stream->Position();
  Stream->WriteBuffer(Zero, 4);
  PGBMPWriter()->Write(Stream, this);
  const int64_t End = Stream->Position();
  Byte L[4];
  PutLE32(L, uint32_t(End - Field - 4));
  Stream->SetPosition(Field);
  Stream->WriteBuffer(L, 4);
  Stream->SetPosition(End);
}

// ---------------------------------------------------------------------------
// Bitmaps and the clipboard

void TPixelGraphic::LoadFromBitmap(TBitmap* Bitmap) {
  // The gamma is set before loading; the bitmap goes through its stream form into a memory stream,
  // rewound to the start.
  FImageGamma = PGDisplayGamma;
  TMemoryStream Stream;
  Bitmap->SaveToStream(&Stream);
  Stream.SetPosition(0);
  LoadFromStream(&Stream);
  DetectPaletteKind();
  Changed();
}

void TPixelGraphic::SaveToBitmap(TBitmap* Bitmap) {
  TMemoryStream Stream;
  SaveToStream(&Stream);
  Stream.SetPosition(0);
  Bitmap->LoadFromStream(&Stream);
}

void TPixelGraphic::LoadFromClipboardFormat(Word AFormat, const std::vector<Byte>& Data, HPALETTE) {
  // Both accepted formats are read as a packed DIB with an info header; the palette handle
  // argument is not used.
  if ((AFormat != 2 && AFormat != 8) || Data.empty()) throw EPGUnknownClipboardFormat(GetPGString(4));
  FlushPending();
  BeginUpdate();
  try {
    TReadOnlyMemoryStream Stream(Data.data(), int64_t(Data.size()));
    ReadDIB(&Stream, false);
    // The gamma is set after reading, so no correction is applied to clipboard data.
    FImageGamma = PGDisplayGamma;
    DetectPaletteKind();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TPixelGraphic::SaveToClipboardFormat(Word& AFormat, std::vector<Byte>& Data, HPALETTE& APalette) {
  TMemoryStream Stream;
  WriteDIB(&Stream);
  // The data is exactly WriteDIB's output; format 8 is reported with no palette handle.
  Data.assign(static_cast<const Byte*>(Stream.Memory()), static_cast<const Byte*>(Stream.Memory()) + Stream.Size());
  AFormat = 8;
  APalette = 0;
}

// ---------------------------------------------------------------------------
// The canvas

std::vector<TPGCanvas*> PGCanvasList;

TPGCanvas::~TPGCanvas() { ReleaseHandle(); }

void TPGCanvas::CreateHandle() {
  // The handle is created once, and only for a canvas with an image. Other canvases of the same
  // image are released first (their drawing written back), so at most one bitmap per image is
  // live.
  if (FBitmap || !FImage) return;
  ReleaseCanvasesOfBitmap(FImage);
  auto Bitmap = std::make_unique<TBitmap>();
  if (FImage->FBits) {
    TMemoryStream Dib;
    FImage->WriteDIB(&Dib);
    // An image without pixel memory gets an empty bitmap.
    Bitmap->LoadFromDIB(Dib.Memory(), std::size_t(Dib.Size()));
  }
  FBitmap = std::move(Bitmap);
  // The bitmap now matches the image; only Changed marks it as drawn on.
  FDrawn = false;
  PGCanvasList.push_back(this);
}

// Takes the bitmap out of the list and copies its rows back only if it was drawn on and the image
// still has the same size. The bitmap is destroyed when the local pointer leaves scope.
void TPGCanvas::ReleaseHandle() {
  if (!FBitmap) return;
  std::unique_ptr<TBitmap> Bitmap = std::move(FBitmap);
  PGCanvasList.erase(std::remove(PGCanvasList.begin(), PGCanvasList.end(), this), PGCanvasList.end());
  // If the image was resized or lost its memory meanwhile, the drawing is discarded.
  if (!FDrawn || !FImage->FBits || Bitmap->Width() != FImage->FWidth || Bitmap->Height() != FImage->FHeight)
    return;
  FDrawn = false;
  // The bitmap keeps the image's format and palette: its rows are the image's rows.
  const std::size_t Bytes = std::size_t(std::min<int64_t>(FImage->FRowBytes, Bitmap->BytesPerLine()));
  for (int Y = 0; Y < FImage->FHeight; ++Y)
    std::memcpy(FImage->FBits.get() + (int64_t(FImage->FHeight) - 1 - Y) * FImage->FRowBytes, Bitmap->ScanLine(Y),
                Bytes);
}

// The bitmap is created on demand; without an image the result is null.
QImage* TPGCanvas::GetSurface() {
  CreateHandle();
  return FBitmap ? FBitmap->Canvas()->GetSurface() : nullptr;
}

bool TPGCanvas::IsMonochrome() { return FImage && FImage->FPixelFormat == pgf1Bit; }

// The canvas counts as drawn only when a bitmap exists; the image's pending flush is set either
// way.
void TPGCanvas::Changed() {
  if (FBitmap) {
    FBitmap->Canvas()->Changed();
    FDrawn = true;
  }
  FImage->FFlushPending = true;
  TCanvas::Changed();
}

void ReleaseCanvasesOfBitmap(TPixelGraphic* Image) {
  // The walk runs backwards because ReleaseHandle erases from the list; the size test guards
  // against a shrink by more than one.
  for (std::size_t I = PGCanvasList.size(); I-- > 0;)
    if (I < PGCanvasList.size() && PGCanvasList[I]->Image() == Image) PGCanvasList[I]->ReleaseHandle();
}

void FreeAllPGCanvases() {
  while (!PGCanvasList.empty()) PGCanvasList.front()->ReleaseHandle();
}

// The canvas is created once, and its changes are forwarded to the image's Changed. Every call
// marks a flush as pending, since the caller may draw.
TPGCanvas* TPixelGraphic::GetCanvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TPGCanvas>(this);
    FCanvas->OnChange = [this](TObject*) { Changed(); };
  }
  FFlushPending = true;
  return FCanvas.get();
}

void TPixelGraphic::ReleaseCanvas() {
  // Releasing writes the canvas drawing back into the pixel memory.
  if (FCanvas) FCanvas->ReleaseHandle();
}

void TPixelGraphic::Flush() {
  // The flag is cleared before the release, which does the actual write-back.
  FFlushPending = false;
  ReleaseCanvas();
}
