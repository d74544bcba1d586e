/*
 * Reads and writes baseline TIFF, either uncompressed or PackBits. ParseFile checks the header
 * and, when PGTIFMultiImage is set, walks the IFD chain to count the images and pick one. It then
 * loads that IFD through TIFD and copies the fields the reader needs into TTIFImage. TIFRead
 * builds the palette and decodes strips row by row, using TPackBitsInput for packed data.
 * TIFGetInfo reports the same fields. For writing, TIFBeginWrite emits the header and leaves
 * State.NextLink at the link to patch. Each TIFWriteImage then appends an IFD, its out-of-line
 * values and its strips, and afterwards patches the link and the strip tables.
 */
#include "imaging/TIFFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/core/MessageService.h"

namespace {

[[noreturn]] void Fail(const std::string& Text) { throw EPGTIFFileFormatReader("TIFF: " + Text); }
[[noreturn]] void ShortRead() { throw EReadError("Stream read error"); }

// One raw 12-byte IFD entry. Value keeps the 4 value/offset bytes unconverted, and they are
// decoded only once Type is known.
struct TEntry {
  uint16_t Tag, Type;
  uint32_t Count;
  Byte Value[4];
};

// One image file directory with the byte order of its file.
class TIFD {
 public:
  TIFD(TStream* Stream, int64_t Base, bool MM) : FStream(Stream), FBase(Base), FMM(MM) {}
  // FMM selects big-endian ("MM") decoding, and little-endian is used otherwise.
  uint16_t U16(const Byte* P) const { return FMM ? uint16_t((P[0] << 8) | P[1]) : GetLE16(P); }
  uint32_t U32(const Byte* P) const {
    return FMM ? (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3] : GetLE32(P);
  }

  // The offset is relative to FBase, the stream position where the TIFF header starts, so a TIFF
  // embedded in a larger stream still resolves.
  void Load(uint32_t Offset) {
    Byte B[12];
    FStream->SetPosition(FBase + Offset);
    FStream->ReadBuffer(B, 2);
    const int N = U16(B);
    std::vector<Byte> Raw(size_t(N) * 12);
    FStream->ReadBuffer(Raw.data(), int64_t(Raw.size()));
    FEntries.resize(size_t(N));
    for (int I = 0; I < N; ++I) {
      const Byte* P = Raw.data() + size_t(I) * 12;
      TEntry& E = FEntries[size_t(I)];
      E.Tag = U16(P);
      E.Type = U16(P + 2);
      E.Count = U32(P + 4);
      std::memcpy(E.Value, P + 8, 4);
    }
  }

  // When a tag occurs more than once, the last entry is the one returned. Only BYTE (1), SHORT (3)
  // and LONG (4) are accepted, and any other type fails the read even if the caller only wanted to
  // test for the tag.
  const TEntry* Find(int Tag) const {
    const TEntry* Found = nullptr;
    for (const TEntry& E : FEntries)
      if (E.Tag == Tag) Found = &E;  // the last one wins
    if (Found && Found->Type != 1 && Found->Type != 3 && Found->Type != 4)
      Fail("Unsupported field Type: " + std::to_string(Found->Type));
    return Found;
  }

  // A missing tag reads as 0, which the callers treat as absent. For example, a missing
  // Compression becomes 0 and is then refused as unsupported.
  uint32_t Value(int Tag) const {
    const TEntry* E = Find(Tag);
    if (!E) return 0;
    return E->Type == 1 ? E->Value[0] : E->Type == 3 ? U16(E->Value) : U32(E->Value);
  }

  // The values of an array tag, bounded by what the stream holds.
  std::vector<uint32_t> Array(int Tag) const {
    std::vector<uint32_t> Result;
    const TEntry* E = Find(Tag);
    // Values that fit in 4 bytes sit inline in the entry; larger arrays are at an offset from
    // FBase.
    if (!E || E->Count == 0) return Result;
    const int Size = E->Type == 1 ? 1 : E->Type == 3 ? 2 : 4;
    const uint64_t Bytes = uint64_t(E->Count) * Size;
    std::vector<Byte> Raw;
    const Byte* P = E->Value;
    if (Bytes > 4) {
      const int64_t At = FBase + U32(E->Value);
      // An array that would reach past the stream end, or whose raw bytes plus decoded copy exceed
      // the memory cap, is treated as a short read before anything is allocated.
      if (int64_t(Bytes) > FStream->Size() - At || !WithinMemoryCap(Bytes * 2)) ShortRead();
      Raw.resize(size_t(Bytes));
      FStream->SetPosition(At);
      FStream->ReadBuffer(Raw.data(), int64_t(Bytes));
      P = Raw.data();
    }
    Result.resize(E->Count);
    for (uint32_t I = 0; I < E->Count; ++I)
      Result[I] = Size == 1 ? P[I] : Size == 2 ? U16(P + 2 * I) : U32(P + 4 * I);
    return Result;
  }

 private:
  TStream* FStream;
  int64_t FBase;
  bool FMM;
  std::vector<TEntry> FEntries;
};

// What the reader takes from the chosen IFD.
struct TTIFImage {
  // True for big-endian ("MM") files.
  bool MM = false;
  // The stream position of the TIFF header. Every file offset is added to it.
  int64_t Base = 0;
  int ImageCount = 1;
  uint32_t Width = 0, Height = 0, Compression = 0, Photometric = 0, SamplesPerPixel = 0;
  std::vector<uint32_t> BitsPerSample, StripOffsets, ColorMap;
  // 64-bit, so the strip count computed from it in TIFRead cannot overflow.
  uint64_t RowsPerStrip = 0;
  TPGPixelFormat Format = pgf24Bit;
};

// Fills T from the header and the chosen IFD. Stream must be at the header, and Index selects the
// IFD.
void ParseFile(TStream* Stream, int Index, TTIFImage& T) {
  T.Base = Stream->Position();
  Byte H[8];
  Stream->ReadBuffer(H, 8);
  // Byte order comes from "II" or "MM". Anything else is refused before the magic 42 is checked in
  // that order.
  if ((H[0] == 'I' && H[1] == 'I') || (H[0] == 'M' && H[1] == 'M')) T.MM = H[0] == 'M';
  else Fail("Not a TIF file");
  TIFD IFD(Stream, T.Base, T.MM);
  if (IFD.U16(H + 2) != 42) Fail("Not a TIF file");
  const uint32_t First = IFD.U32(H + 4);

  uint32_t Chosen = First;
  T.ImageCount = 1;
  // Walks the chain only to count IFDs and remember the Index-th offset, reading just each entry
  // count and next link.
  if (PGTIFMultiImage) {
    const int64_t Size = Stream->Size();
    int64_t Count = 0;
    uint32_t Offset = First;
    bool GivenUp = false;
    while (Offset != 0) {
      if (Count == Index) Chosen = Offset;
      const int64_t At = T.Base + Offset;
      // Gives up when an IFD or its next link would lie outside the stream, or when the chain
      // exceeds PGTIFMaxIFDCount, which also stops looping chains. In that case the file is
      // treated as holding one image at the first IFD.
      if (At < 0 || At > Size - 2) { GivenUp = true; break; }
      Byte B[4];
      Stream->SetPosition(At);
      Stream->ReadBuffer(B, 2);
      const int64_t Next = At + 2 + 12 * int64_t(IFD.U16(B));
      if (Next < 0 || Next > Size - 2 || Next + 4 > Size) { GivenUp = true; break; }
      Stream->SetPosition(Next);
      Stream->ReadBuffer(B, 4);
      Offset = IFD.U32(B);
      if (++Count > PGTIFMaxIFDCount) { GivenUp = true; break; }
    }
    if (GivenUp) Chosen = First;
    T.ImageCount = GivenUp ? 1 : int(Count);
  }
  // Without multi-image support only index 0 is valid.
  if (Index < 0 || Index >= T.ImageCount) Fail(GetPGString1(7, "Index"));

  IFD.Load(Chosen);
  // PlanarConfiguration 2 (separate planes) is refused, and a missing tag reads as 0 and passes.
  if (IFD.Value(284) > 1) Fail(GetPGString1(7, "PlanarConfiguration"));
  IFD.Value(254);
  T.Width = IFD.Value(256);
  T.Height = IFD.Value(257);
  T.Compression = IFD.Value(259);
  T.Photometric = IFD.Value(262);
  T.SamplesPerPixel = IFD.Value(277);
  const uint32_t Spp = T.SamplesPerPixel;
  if (Spp != 1 && Spp != 3 && Spp != 4) Fail("Invalid SamplesPerPixel");
  T.BitsPerSample = IFD.Array(258);
  // BitsPerSample must hold one value per sample.
  if (T.BitsPerSample.size() != Spp) Fail("Invalid count of SamplesPerPixel");
  const auto AllEight = [&] {
    return std::all_of(T.BitsPerSample.begin(), T.BitsPerSample.end(), [](uint32_t B) { return B == 8; });
  };
  const uint32_t Bps = T.BitsPerSample[0], Ph = T.Photometric;
  bool Ok;
  if (Spp == 1) {
    // A single sample is accepted as WhiteIsZero (0), BlackIsZero (1) or palette (3), with 1, 4 or
    // 8 bits.
    Ok = ((Ph == 0 || Ph == 1) && (Bps == 1 || Bps == 4 || Bps == 8)) || (Ph == 3 && (Bps == 1 || Bps == 4 || Bps == 8));
    T.Format = Bps == 1 ? pgf1Bit : Bps == 4 ? pgf4Bit : pgf8Bit;
  } else {
    // Three or four 8-bit samples are accepted as RGB (2), and exactly four as CMYK (5). A fourth
    // RGB sample is dropped when the rows are decoded.
    Ok = (Ph == 2 && AllEight()) || (Ph == 5 && Spp == 4 && AllEight());
    T.Format = pgf24Bit;
  }
  if (!Ok) Fail("Invalid SamplesPerPixel");
  T.StripOffsets = IFD.Array(273);
  T.RowsPerStrip = IFD.Value(278);
  // A missing RowsPerStrip is accepted only with a single strip, which then holds every row.
  if (T.RowsPerStrip == 0) {
    if (T.StripOffsets.size() == 1) T.RowsPerStrip = T.Height;
    else Fail("Invalid RowsPerStrip");
  }
  // Rows per strip beyond the height (2^32 - 1 is the usual "all rows")
  // mean one strip for all of them.
  if (T.Height > 0 && T.RowsPerStrip > T.Height) T.RowsPerStrip = T.Height;
  IFD.Array(279);
  T.ColorMap = IFD.Array(320);
}

// PackBits bytes of a strip through a 4096-byte window of the stream.
class TPackBitsInput {
 public:
  // Base is the header position, and offsets passed to At are relative to it.
  TPackBitsInput(TStream* Stream, int64_t Base) : FStream(Stream), FBase(Base) {}
  // Refills the window starting at the requested offset whenever it falls outside the bytes held,
  // reading up to 4096 bytes or to the stream end.
  Byte At(int64_t Offset) {
    if (Offset < FStart || Offset >= FStart + FCount) {
      const int64_t Pos = FBase + Offset;
      const int64_t Left = FStream->Size() - Pos;
      // Nothing left in the stream: the strip claims bytes that are not there.
      if (Left <= 0) ShortRead();
      FCount = std::min<int64_t>(4096, Left);
      FStream->SetPosition(Pos);
      FStream->ReadBuffer(FWindow, FCount);
      FStart = Offset;
    }
    return FWindow[Offset - FStart];
  }

 private:
  TStream* FStream;
  int64_t FBase;
  int64_t FStart = 0;
  int64_t FCount = 0;
  Byte FWindow[4096];
};

// Handles a strip count that disagrees with height and RowsPerStrip by the image's WarningPolicy.
// Policy 0 ignores it, 1 shows the box and fails, 2 lets the user go on with OK or fail with
// Cancel, and 3 fails silently.
void StripWarning(TPixelGraphic* Image) {
  const std::string Text = "NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
  switch (Image->WarningPolicy()) {
    case 0:
      return;
    case 1:
      AskUser("TIFF: " + Text, "TIFF-Warning", MB_OK | MB_ICONWARNING);
      Fail(Text);
    case 2:
      if (AskUser("TIFF: " + Text, "TIFF-Warning", MB_OKCANCEL | MB_ICONWARNING) == idOK) return;
      Fail(Text);
    case 3:
      Fail(Text);
    default:
      // Above 3 a warning is not fatal, as the JPEG and PNG readers treat
      // it: the box is shown and the read goes on.
      AskUser("TIFF: " + Text, "TIFF-Warning", MB_OK | MB_ICONWARNING);
      return;
  }
}

}  // namespace

// The first four bytes must be "II" followed by 42 as little-endian, or "MM" followed by 42 as
// big-endian.
bool TIFCheckHeader(const Byte* H) {
  return (H[0] == 0x49 && H[1] == 0x49 && H[2] == 0x2A && H[3] == 0) ||
         (H[0] == 0x4D && H[1] == 0x4D && H[2] == 0 && H[3] == 0x2A);
}

void TIFRead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender) {
  TTIFImage T;
  ParseFile(Stream, Index, T);
  // Only no compression (1) and PackBits (32773) are decoded.
  switch (T.Compression) {
    case 1:
    case 32773: break;
    case 2: Fail("Unsupported compression CCITT 1D");
    case 3: Fail("Unsupported compression Group 3 Fax");
    case 4: Fail("Unsupported compression Group 4 Fax");
    case 5: Fail("Unsupported compression LZW");
    case 6: Fail("Unsupported compression JPEG");
    default: Fail("Unsupported compression " + std::to_string(T.Compression));
  }
  if (T.Height > 0) {
    // For example, Height 100 with RowsPerStrip 16 gives 7 strips.
    const uint64_t Strips = (uint64_t(T.Height) + T.RowsPerStrip - 1) / T.RowsPerStrip;
    if (Strips != T.StripOffsets.size()) {
      // A mismatch is tolerated only with one strip offset, which is then read as one strip
      // holding every row.
      if (T.StripOffsets.size() != 1) Fail("NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip");
      StripWarning(Image);
      T.RowsPerStrip = T.Height;
    }
  }
  // For palette and gray images this is the sample depth, 1, 4 or 8.
  const int Bits = T.Format == pgf24Bit ? 24 : int(T.BitsPerSample[0]);
  CheckImageSize(T.Width, T.Height, Bits, Fail);
  const int Width = int(T.Width), Height = int(T.Height);
  Image->SetFormatAndSize(Width, Height, T.Format);
  const uint32_t Ph = T.Photometric;
  if (T.Format != pgf24Bit) {
    // A 1-bit palette image falls through to the black-and-white palette.
    if (Ph == 3 && T.Format != pgf1Bit) {
      // Entries beyond what the pixels can index are not kept.
      const int N = int(std::min<size_t>(T.ColorMap.size() / 3, size_t(Image->MaxPaletteCount())));
      const size_t Third = T.ColorMap.size() / 3;
      Image->SetPaletteCount(N);
      for (int I = 0; I < N; ++I)
        Image->SetPaletteEntry(I, RGB(T.ColorMap[size_t(I)] / 256 & 0xFF, T.ColorMap[Third + size_t(I)] / 256 & 0xFF,
                                      T.ColorMap[2 * Third + size_t(I)] / 256 & 0xFF));
    } else {
      Image->SetPaletteKind(T.Format == pgf1Bit ? pkBlackWhite : T.Format == pgf4Bit ? pkGray16 : pkGray256);
    }
  }
  if (Width == 0 || Height == 0) return;

  const int Spp = int(T.SamplesPerPixel);
  // Rows are padded to whole bytes. For example, 10 pixels at 1 bit give 2 bytes, and 10 RGB
  // pixels give 30.
  const int64_t RowBytes = (int64_t(T.BitsPerSample[0]) * Spp * Width + 7) / 8;
  std::vector<Byte> Row(static_cast<size_t>(RowBytes));
  TPackBitsInput Packed(Stream, T.Base);
  uint64_t Offset = 0;
  TProgressScope Progress(Image, Sender);
  for (int R = 0; R < Height; ++R) {
    // A new strip restarts Offset at its table entry. Within a strip, rows follow each other, both
    // raw and packed.
    if (R % T.RowsPerStrip == 0) Offset = T.StripOffsets[size_t(R / T.RowsPerStrip)];
    Byte* Dst = Image->GetScanLine(R);
    // Rows that need no widening are read straight into the image.
    const bool InPlace = (Bits == 24 && Spp == 3) || (Bits == 8 && Ph != 0);
    Byte* Into = InPlace ? Dst : Row.data();
    if (T.Compression == 1) {
      Stream->SetPosition(T.Base + int64_t(Offset));
      Stream->ReadBuffer(Into, RowBytes);
      Offset += uint64_t(RowBytes);
    } else {
      for (int64_t Filled = 0; Filled < RowBytes;) {
        // PackBits header: 0 to 127 copies the next C+1 bytes, -1 to -127 repeats the next byte
        // 1-C times, and -128 is skipped. For example, -3 repeats one byte 4 times.
        const int C = int8_t(Packed.At(int64_t(Offset++)));
        if (C == -128) continue;
        const int64_t N = C >= 0 ? C + 1 : 1 - C;
        // A packet that crosses the row end is refused, so rows never share a packet.
        if (Filled + N > RowBytes) throw EPGTIFFileFormatReader("TIFF (PackBits): Invalid count of bytes in row " + std::to_string(R));
        if (C >= 0) {
          for (int64_t I = 0; I < N; ++I) Into[Filled + I] = Packed.At(int64_t(Offset++));
        } else {
          std::memset(Into + Filled, Packed.At(int64_t(Offset++)), size_t(N));
        }
        Filled += N;
      }
    }
    // Three samples select 24 and four select 32.
    switch (Bits == 24 ? Spp * 8 : Bits) {
      case 1:
        for (int X = 0; X < Width; ++X) {
          const int Bit = (Row[size_t(X / 8)] >> (7 - X % 8)) & 1;
          // WhiteIsZero (Ph 0) samples are inverted so the stored index reads as in the
          // BlackIsZero case.
          Image->SetPixel(X, R, uint32_t(Ph == 0 ? 1 - Bit : Bit));
        }
        break;
      case 4:
        for (int X = 0; X < Width; ++X) {
          const int V = X % 2 ? Row[size_t(X / 2)] & 0x0F : Row[size_t(X / 2)] >> 4;
          Image->SetPixel(X, R, uint32_t(Ph == 0 ? 15 - V : V));
        }
        break;
      case 8:
        if (Ph == 0)
          for (int X = 0; X < Width; ++X) Dst[X] = Byte(255 - Row[size_t(X)]);
        break;
      case 24:
        // The row was read as R, G, B and is swapped into the scan line's order.
        SwapRedBlue(Dst, Width);
        break;
      case 32:
        for (int X = 0; X < Width; ++X) {
          const Byte* P = Row.data() + size_t(4) * X;
          if (Ph == 5) {
            // CMYK to RGB subtracts cyan and black from 255 and clamps at 0. For example, C 100
            // with K 50 gives red 105. The bytes go into the scan line in reverse order, like the
            // swapped RGB rows.
            Dst[3 * X + 2] = Byte(std::max(0, 255 - P[0] - P[3]));
            Dst[3 * X + 1] = Byte(std::max(0, 255 - P[1] - P[3]));
            Dst[3 * X] = Byte(std::max(0, 255 - P[2] - P[3]));
          } else {
            Dst[3 * X + 2] = P[0];
            Dst[3 * X + 1] = P[1];
            Dst[3 * X] = P[2];
          }
        }
        break;
    }
    if (Progress.Step(R, Height)) break;
  }
}

// Runs the same ParseFile checks as TIFRead, so an image the reader refuses for its layout fails
// here too. Compression is only described, not checked.
void TIFGetInfo(TStream* Stream, int Index, TPGImageInfo& Info) {
  TTIFImage T;
  ParseFile(Stream, Index, T);
  Info.Details = T.MM ? "M, " : "I, ";
  switch (T.Compression) {
    case 1: Info.Details += "Uncompr."; break;
    case 2: Info.Details += "CCITT 1D"; break;
    case 3: Info.Details += "Group 3 F."; break;
    case 4: Info.Details += "Group 4 F."; break;
    case 5: Info.Details += "LZW"; break;
    case 6: Info.Details += "JPEG"; break;
    case 32773: Info.Details += "PackBits"; break;
  }
  switch (T.Photometric) {
    case 0: Info.Details += ", WhiteIsZero"; break;
    case 1: Info.Details += ", BlackIsZero"; break;
    case 2: Info.Details += ", RGB"; break;
    case 3: Info.Details += ", RGB Palette"; break;
    case 5: Info.Details += ", CMYK"; break;
  }
  Info.Remark = T.Compression >= 2 && T.Compression <= 6 ? "(Unsupported compression)" : "";
  Info.Width = int(std::min<uint32_t>(T.Width, INT_MAX));
  Info.Height = int(std::min<uint32_t>(T.Height, INT_MAX));
  int64_t Bits = 0;
  for (uint32_t B : T.BitsPerSample) Bits += B;
  Info.BitsPerPixel = int(std::min<int64_t>(Bits, INT_MAX));
  // Bits is the sum over all samples, so 8-bit RGB reports 24.
  Info.Colors = Bits < 24 ? PowerOfTwoText(Bits) : "16.7 M";
  Info.ImageCount = T.ImageCount;
}

// ---------------------------------------------------------------------------
// Writer

void PackBitsRow(const Byte* Row, int N, std::vector<Byte>& Out) {
  // Len[K] holds the length of the run of equal bytes that contains position K.
  std::vector<int> Len(static_cast<size_t>(N));
  for (int I = 0; I < N;) {
    int J = I;
    while (J < N && Row[J] == Row[I]) ++J;
    for (int K = I; K < J; ++K) Len[size_t(K)] = J - I;
    I = J;
  }
  // A pair of equal bytes between literals is cheaper inside the literal.
  for (int I = 1; I < N; ++I)
    if (Len[size_t(I)] == 2 && Len[size_t(I - 1)] == 1) Len[size_t(I)] = 1;
  // Run from the end as well, so a pair just before a literal also joins that literal. For
  // example, "A B B C" becomes one 4-byte literal.
  for (int I = N - 2; I >= 0; --I)
    if (Len[size_t(I)] == 2 && Len[size_t(I + 1)] == 1) Len[size_t(I)] = 1;
  // Emits literal packets (header Count-1) and repeat packets (header 1-Count as a signed byte),
  // each capped at 128 bytes. For example, "AA AA AA BB" gives FE AA 00 BB.
  for (int I = 0; I < N;) {
    if (Len[size_t(I)] == 1) {
      int Count = 0;
      while (I + Count < N && Count < 128 && Len[size_t(I + Count)] == 1) ++Count;
      Out.push_back(Byte(Count - 1));
      Out.insert(Out.end(), Row + I, Row + I + Count);
      I += Count;
    } else {
      int Count = 0;
      while (I + Count < N && Count < 128 && Row[I + Count] == Row[I]) ++Count;
      Out.push_back(Byte(int8_t(1 - Count)));
      Out.push_back(Row[I]);
      I += Count;
    }
  }
}

namespace {

// A growing byte buffer that writes 16- and 32-bit values in the file's byte order.
class TTIFOut {
 public:
  TTIFOut(bool MM) : FMM(MM) {}
  void U16(uint16_t V) {
    if (FMM) Bytes.insert(Bytes.end(), {Byte(V >> 8), Byte(V)});
    else Bytes.insert(Bytes.end(), {Byte(V), Byte(V >> 8)});
  }
  void U32(uint32_t V) {
    if (FMM) Bytes.insert(Bytes.end(), {Byte(V >> 24), Byte(V >> 16), Byte(V >> 8), Byte(V)});
    else Bytes.insert(Bytes.end(), {Byte(V), Byte(V >> 8), Byte(V >> 16), Byte(V >> 24)});
  }
  void PutU32(size_t At, uint32_t V) {
    TTIFOut T(FMM);
    T.U32(V);
    std::memcpy(Bytes.data() + At, T.Bytes.data(), 4);
  }
  std::vector<Byte> Bytes;

 private:
  bool FMM;
};

// Patches a 32-bit value at an absolute stream position and returns to the current position, so
// appending can continue.
void WriteU32At(TStream* Stream, int64_t At, uint32_t V, bool MM) {
  TTIFOut T(MM);
  T.U32(V);
  const int64_t Here = Stream->Position();
  Stream->SetPosition(At);
  Stream->WriteBuffer(T.Bytes.data(), 4);
  Stream->SetPosition(Here);
}

}  // namespace

// The first-IFD offset is written as 0. NextLink points at it, so the first TIFWriteImage fills it
// in.
void TIFBeginWrite(TStream* Stream, TTIFWriteState& State) {
  State.Base = Stream->Position();
  State.MM = PGTIFByteOrderMM;
  TTIFOut H(State.MM);
  H.Bytes = {Byte(State.MM ? 'M' : 'I'), Byte(State.MM ? 'M' : 'I')};
  H.U16(42);
  H.U32(0);
  Stream->WriteBuffer(H.Bytes.data(), 8);
  State.NextLink = State.Base + 4;
}

namespace {

// What refuses an image before anything of it is written.
void CheckWritable(TPixelGraphic* Image) {
  // An empty image has no rows to put into strips.
  if (Image->Width() < 1 || Image->Height() < 1 || Image->Empty())
    throw EPGTIFFileFormatWriter("TIFF: " + GetPGString(35));
  // Only no compression (1) and PackBits (32773) are written.
  if (PGTIFCompression != 1 && PGTIFCompression != 32773) throw EPGTIFFileFormatWriter("TIFF: Internal Error");
}

}  // namespace

// Appends one image at the current position. Its IFD offset goes into the link at State.NextLink,
// and NextLink then moves to this IFD's own link, written as 0, for a following image.
void TIFWriteImage(TStream* Stream, TPixelGraphic* Image, TTIFWriteState& State, TObject* Sender) {
  CheckWritable(Image);
  const int Width = Image->Width(), Height = Image->Height();
  const int Compression = PGTIFCompression;
  const TPGPixelFormat Format = Image->PixelFormat();
  const TPGPaletteKind Kind = Image->PaletteKind();
  const bool CMYK = PGTIFCMYK && Format == pgf24Bit;
  const bool WhiteIsZero = PGTIFWhiteIsZero;
  const int64_t RowBytes = Format == pgf1Bit   ? (int64_t(Width) + 7) / 8
                           : Format == pgf4Bit ? (int64_t(Width) + 1) / 2
                           : Format == pgf8Bit ? Width
                                               : int64_t(Width) * (CMYK ? 4 : 3);
  // PackBits can grow a row, so twice the row size is assumed for packed data.
  const int64_t Largest = Compression == 1 ? RowBytes : 2 * RowBytes;
  // Targets strips under 32767 bytes, with at least one row and at most every row. For example,
  // 1000 RGB pixels uncompressed give 3000-byte rows and 10 rows per strip, so a height of 25
  // gives 3 strips.
  const int64_t RowsPerStrip = std::clamp<int64_t>(32767 / Largest, 1, Height);
  const int64_t Strips = (Height + RowsPerStrip - 1) / RowsPerStrip;
  std::vector<uint32_t> Offsets(static_cast<size_t>(Strips)), Counts(static_cast<size_t>(Strips));

  const int Bits = Image->BitCount();
  const bool GrayKind = (Format == pgf4Bit && Kind == pkGray16) || (Format == pgf8Bit && Kind == pkGray256);
  // A 4- or 8-bit image that is not a gray palette kind needs a colour map.
  const bool HasColorMap = (Format == pgf4Bit || Format == pgf8Bit) && !GrayKind;
  int Photometric;
  if (Format == pgf1Bit || GrayKind) Photometric = WhiteIsZero ? 0 : 1;
  else if (Format == pgf24Bit) Photometric = CMYK ? 5 : 2;
  else Photometric = 3;
  const int Samples = Format == pgf24Bit ? (CMYK ? 4 : 3) : 1;
  int ResolutionUnit;
  // Maps the setting to TIFF units: 0 gives none (1), 1 gives inch (2), 2 gives centimetre (3).
  switch (PGTIFResolutionUnit) {
    case 0: ResolutionUnit = 1; break;
    case 1: ResolutionUnit = 2; break;
    case 2: ResolutionUnit = 3; break;
    default: ResolutionUnit = 0;
  }

  const bool MM = State.MM;
  const int64_t P = Stream->Position();
  // IFD offsets are relative to State.Base, the header position.
  WriteU32At(Stream, State.NextLink, uint32_t(P - State.Base), MM);
  const int EntryCount = HasColorMap ? 14 : 13;
  // The value area starts after the entry count (2 bytes), the entries (12 bytes each) and the
  // next link (4 bytes).
  const int64_t ValuesAt = P - State.Base + 2 + 12 * EntryCount + 4;
  // The values behind the IFD, laid out first so the entries can point at them.
  TTIFOut Values(MM);
  int64_t ColorMapAt = 0, BitsAt = 0, XResAt, YResAt, OffsetsAt = 0, CountsAt = 0;
  if (HasColorMap) {
    ColorMapAt = ValuesAt + int64_t(Values.Bytes.size());
    const int N = 1 << Bits;
    // Always writes 2^Bits entries per channel, one channel after another. Palette entries past
    // PaletteCount are written as black, and each 8-bit channel is scaled by 256, so 0xFF becomes
    // 0xFF00.
    for (int Channel = 0; Channel < 3; ++Channel)
      for (int I = 0; I < N; ++I) {
        const TColor C = I < Image->PaletteCount() ? Image->GetPaletteEntry(I) : 0;
        const Byte V = Channel == 0 ? GetRValue(C) : Channel == 1 ? GetGValue(C) : GetBValue(C);
        Values.U16(uint16_t(V * 256));
      }
  }
  if (Format == pgf24Bit) {
    BitsAt = ValuesAt + int64_t(Values.Bytes.size());
    // Three or four SHORTs take 6 or 8 bytes, which do not fit inline.
    for (int I = 0; I < Samples; ++I) Values.U16(8);
  }
  XResAt = ValuesAt + int64_t(Values.Bytes.size());
  Values.U32(PGTIFXResolution[0]);
  Values.U32(PGTIFXResolution[1]);
  YResAt = ValuesAt + int64_t(Values.Bytes.size());
  Values.U32(PGTIFYResolution[0]);
  Values.U32(PGTIFYResolution[1]);
  // Offset and count tables are placeholders here and are filled after the strips are written. A
  // single strip keeps both values inline in their entries.
  if (Strips > 1) {
    OffsetsAt = ValuesAt + int64_t(Values.Bytes.size());
    for (int64_t I = 0; I < Strips; ++I) Values.U32(0);
    CountsAt = ValuesAt + int64_t(Values.Bytes.size());
    for (int64_t I = 0; I < Strips; ++I) Values.U32(0);
  }

  TTIFOut IFD(MM);
  size_t OffsetsField = 0, CountsField = 0;
  // Returns where the 4-byte value field of the entry starts in the IFD bytes. A single SHORT is
  // stored in the first two bytes of that field, padded with 0.
  auto Entry = [&](uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) -> size_t {
    IFD.U16(Tag);
    IFD.U16(Type);
    IFD.U32(Count);
    const size_t At = IFD.Bytes.size();
    if (Type == 3 && Count == 1) {
      IFD.U16(uint16_t(Value));
      IFD.U16(0);
    } else {
      IFD.U32(Value);
    }
    return At;
  };
  IFD.U16(uint16_t(EntryCount));
  Entry(254, 4, 1, 0);
  Entry(256, 4, 1, uint32_t(Width));
  Entry(257, 4, 1, uint32_t(Height));
  // One 8-bit sample per channel points at the BitsPerSample array, while a single depth is stored
  // inline.
  Entry(258, 3, uint32_t(Samples), Format == pgf24Bit ? uint32_t(BitsAt) : uint32_t(Bits));
  Entry(259, 3, 1, uint32_t(Compression));
  Entry(262, 3, 1, uint32_t(Photometric));
  // With one strip OffsetsAt is still 0. OffsetsField records where to patch the real offset once
  // it is known.
  OffsetsField = Entry(273, 4, uint32_t(Strips), uint32_t(OffsetsAt));
  Entry(277, 3, 1, uint32_t(Samples));
  Entry(278, 4, 1, uint32_t(RowsPerStrip));
  CountsField = Entry(279, 4, uint32_t(Strips), uint32_t(CountsAt));
  Entry(282, 5, 1, uint32_t(XResAt));
  Entry(283, 5, 1, uint32_t(YResAt));
  Entry(296, 3, 1, uint32_t(ResolutionUnit));
  if (HasColorMap) Entry(320, 3, uint32_t(3 << Bits), uint32_t(ColorMapAt));
  // The next-IFD link this image writes as 0. A following image writes its own IFD offset here.
  State.NextLink = P + int64_t(IFD.Bytes.size());
  IFD.U32(0);
  Stream->WriteBuffer(IFD.Bytes.data(), int64_t(IFD.Bytes.size()));
  Stream->WriteBuffer(Values.Bytes.data(), int64_t(Values.Bytes.size()));

  std::vector<Byte> Row(static_cast<size_t>(RowBytes)), Packed;
  Packed.reserve(size_t(2 * RowBytes + 2));
  // The strips go out through one buffer: few writes, no position queries.
  std::vector<Byte> Out;
  Out.reserve(size_t(1) << 18);
  int64_t OutStart = Stream->Position();
  // The stream position the buffered bytes will reach, known without asking the stream.
  const auto Here = [&] { return OutStart + int64_t(Out.size()); };
  const auto Flush = [&] {
    Stream->WriteBuffer(Out.data(), int64_t(Out.size()));
    OutStart += int64_t(Out.size());
    Out.clear();
  };
  {
    TProgressScope Progress(Image, Sender);
    int64_t StripStart = 0;
    for (int R = 0; R < Height; ++R) {
      const int64_t Strip = R / RowsPerStrip;
      if (R % RowsPerStrip == 0) {
        // Pads with a zero byte so each strip starts at an even offset from the header.
        if ((Here() - State.Base) % 2) Out.push_back(0);
        StripStart = Here() - State.Base;
        Offsets[size_t(Strip)] = uint32_t(StripStart);
      }
      const Byte* Src = Image->GetScanLine(R);
      switch (Format) {
        case pgf1Bit:
        case pgf4Bit: {
          std::memcpy(Row.data(), Src, size_t(RowBytes));
          const bool Invert = WhiteIsZero && (Format == pgf1Bit ? Kind == pkBlackWhite : Kind == pkGray16);
          if (Invert)
            for (Byte& B : Row) B = Byte(~B);
          // Bits beyond the last pixel are written as 0.
          const int Used = int((int64_t(Width) * Bits) % 8);
          // For example, 10 pixels at 1 bit leave 2 bits in the last byte, so it is masked with
          // 0xC0.
          if (Used) Row[size_t(RowBytes - 1)] &= Byte(0xFF << (8 - Used));
          break;
        }
        case pgf8Bit:
          if (WhiteIsZero && Kind == pkGray256)
            for (int X = 0; X < Width; ++X) Row[size_t(X)] = Byte(255 - Src[X]);
          else
            std::memcpy(Row.data(), Src, size_t(Width));
          break;
        case pgf24Bit:
          if (!CMYK) {
            CopySwappingRedBlue(Src, Row.data(), Width);
            break;
          }
          for (int X = 0; X < Width; ++X) {
            const Byte B = Src[3 * X], G = Src[3 * X + 1], Rd = Src[3 * X + 2];
            // RGB to CMYK takes the common part as black. For example, R 200, G 100, B 50 gives C
            // 0, M 100, Y 150, K 55.
            const Byte C = Byte(255 - Rd), M = Byte(255 - G), Y = Byte(255 - B);
            const Byte K = std::min({C, M, Y});
            Byte* D = Row.data() + size_t(4) * X;
            D[0] = Byte(C - K);
            D[1] = Byte(M - K);
            D[2] = Byte(Y - K);
            D[3] = K;
          }
          break;
      }
      if (Compression == 1) {
        Out.insert(Out.end(), Row.begin(), Row.end());
      } else {
        Packed.clear();
        PackBitsRow(Row.data(), int(RowBytes), Packed);
        Out.insert(Out.end(), Packed.begin(), Packed.end());
      }
      // Strip byte counts exclude the padding, which lies before StripStart.
      if (R % RowsPerStrip == RowsPerStrip - 1 || R == Height - 1)
        Counts[size_t(Strip)] = uint32_t(Here() - State.Base - StripStart);
      // Flushes once the buffer reaches 256 KiB.
      if (Out.size() >= (size_t(1) << 18)) Flush();
      Progress.Step(R, Height);
    }
  }
  Flush();
  const int64_t End = Stream->Position();
  // Several strips fill the placeholder tables behind the IFD, while one strip patches the inline
  // fields at P plus their field offsets.
  if (Strips > 1) {
    TTIFOut Arrays(MM);
    for (uint32_t V : Offsets) Arrays.U32(V);
    Stream->SetPosition(State.Base + OffsetsAt);
    Stream->WriteBuffer(Arrays.Bytes.data(), int64_t(Arrays.Bytes.size()));
    Arrays.Bytes.clear();
    for (uint32_t V : Counts) Arrays.U32(V);
    Stream->SetPosition(State.Base + CountsAt);
    Stream->WriteBuffer(Arrays.Bytes.data(), int64_t(Arrays.Bytes.size()));
  } else {
    WriteU32At(Stream, P + int64_t(OffsetsField), Offsets[0], MM);
    WriteU32At(Stream, P + int64_t(CountsField), Counts[0], MM);
  }
  // Returns to the end of the strips so the next image or TIFEndWrite appends there.
  Stream->SetPosition(End);
}

void TIFWrite(TStream* Stream, TPixelGraphic* Image, TObject* Sender) {
  // Checked first, so that a refused image leaves nothing in the stream.
  CheckWritable(Image);
  TTIFWriteState State;
  TIFBeginWrite(Stream, State);
  TIFWriteImage(Stream, Image, State, Sender);
  TIFEndWrite(Stream, State);
}
