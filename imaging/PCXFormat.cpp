/*
 * Reads one PCX image into a TPixelGraphic. ReadHeader pulls the 128-byte header and rejects
 * unexpected fixed fields. PCXRead then picks a pixel format from bits per plane and planes, and
 * sets the palette: fixed black and white, header entries, system colours, or the 769-byte block
 * at the end of the stream for 8-bit images. It checks sizes against the stream before sizing the
 * image. It then decodes each run-length scan line into Line and unpacks its planes into the image
 * row.
 */
#include "imaging/PCXFormat.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void Fail(const std::string& Text) { throw EPGPCXFileFormatReader("PCX: " + Text); }

// Field accessors over the raw header bytes; multi-byte fields are little-endian.
struct TPCXHeader {
  Byte Raw[128];
  int Version() const { return Raw[1]; }
  int BitsPerPlane() const { return Raw[3]; }
  int Planes() const { return Raw[65]; }
  int BytesPerLine() const { return GetLE16(Raw + 66); }
  // Sizes are maximum minus minimum plus one over signed 16-bit corners: minimum 0 and maximum 639
  // give 640, while a maximum below the minimum gives zero or a negative size.
  int64_t Width() const { return int64_t(int16_t(GetLE16(Raw + 8))) - int16_t(GetLE16(Raw + 4)) + 1; }
  int64_t Height() const { return int64_t(int16_t(GetLE16(Raw + 10))) - int16_t(GetLE16(Raw + 6)) + 1; }
};

void ReadHeader(TStream* Stream, TPCXHeader& Header) {
  if (Stream->Read(Header.Raw, 128) != 128) Fail(GetPGString(32));
  // Besides the length, the word at offset 68 must be 1 and the byte at 64 zero; anything else is
  // refused.
  if (GetLE16(Header.Raw + 68) != 1 || Header.Raw[64] != 0) Fail(GetPGString(33));
}

}  // namespace

bool PCXCheckHeader(const Byte* Header) { return Header[0] == 0x0A; }

void PCXRead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender) {
  if (Index != 0) Fail(GetPGString1(7, "Index"));
  Image->SetImageGamma(PGDisplayGamma);
  TPCXHeader H;
  ReadHeader(Stream, H);
  // Empties the image before its pixel format and palette are changed.
  Image->SetHeight(0);

  const int Bits = H.BitsPerPlane(), Planes = H.Planes();
  TPGPixelFormat Format;
  if (Bits == 1 && Planes == 1) Format = pgf1Bit;
  else if (Bits == 1 && Planes == 4) Format = pgf4Bit;
  else if (Bits == 8 && Planes == 1) Format = pgf8Bit;
  else if (Bits == 8 && Planes == 3) Format = pgf24Bit;
  else Fail(GetPGString(33));
  Image->SetPixelFormat(Format);

  if (Format == pgf1Bit) {
    Image->SetPaletteCount(2);
    Image->SetPaletteEntry(0, RGB(0, 0, 0));
    Image->SetPaletteEntry(1, RGB(255, 255, 255));
  } else if (Format == pgf4Bit) {
    if (H.Version() == 3) {
      Image->SetPaletteKind(pkSystem16);
    } else {
      Image->SetPaletteCount(16);
      for (int I = 0; I < 16; ++I)
        Image->SetPaletteEntry(I, RGB(H.Raw[16 + 3 * I], H.Raw[17 + 3 * I], H.Raw[18 + 3 * I]));
    }
  } else if (Format == pgf8Bit) {
    Image->SetPaletteCount(256);
    // The palette is read from the end of the stream and the position after the header is
    // restored, so pixel decoding starts where the header ended.
    const int64_t Saved = Stream->Position();
    const int64_t PalettePos = Stream->Size() - 769;
    Byte Palette[769];
    // A file too short for the trailing palette has none.
    if (PalettePos < Saved) Fail(GetPGString(33));
    Stream->SetPosition(PalettePos);
    // The block must be whole and start with the byte 12; the 256 colours follow as red, green,
    // blue triples.
    if (Stream->Read(Palette, 769) != 769 || Palette[0] != 12) {
      Stream->SetPosition(Saved);
      Fail(GetPGString(33));
    }
    for (int I = 0; I < 256; ++I)
      Image->SetPaletteEntry(I, RGB(Palette[1 + 3 * I], Palette[2 + 3 * I], Palette[3 + 3 * I]));
    Stream->SetPosition(Saved);
  }

  const int64_t W = H.Width(), Hgt = H.Height();
  // Every plane of a scan line must hold a row of pixels. A shorter line,
  // above all one of 0 bytes, would decode rows from no input at all: a
  // 128-byte header could then fill the largest image the cap allows.
  const int64_t PlaneNeed = Bits == 1 ? (std::max<int64_t>(W, 0) + 7) / 8 : std::max<int64_t>(W, 0);
  if (H.BytesPerLine() == 0 || H.BytesPerLine() < PlaneNeed) Fail(GetPGString1(20, "BytesPerLine"));
  CheckImageSize(std::max<int64_t>(W, 0), std::max<int64_t>(Hgt, 0), Image->BitCount(), Fail);
  // A run byte gives at most 63 bytes for 2 of input, so a line needs at
  // least 2L/63 bytes. Data too short for every line ends early for certain:
  // say so before sizing, so that a small file cannot claim a huge image.
  const int64_t MinLineInput = (2 * int64_t(Planes) * H.BytesPerLine() + 62) / 63;
  if (Stream->Size() - Stream->Position() < std::max<int64_t>(Hgt, 0) * MinLineInput) Fail(GetPGString(32));
  Image->SetWidth(int(W));   // negative sizes are refused by the image
  Image->SetHeight(int(Hgt));
  const int Width = Image->Width(), Height = Image->Height();

  const int64_t L = int64_t(Planes) * H.BytesPerLine();
  std::vector<Byte> Line(size_t(L + 1), 0);
  TBufferedInput Input(Stream, Fail);
  TProgressScope Progress(Image, Sender);
  // Each plane takes BytesPerLine bytes of the decoded line, in plane order.
  const int64_t Plane = Planes > 0 ? L / Planes : 0;
  for (int R = 0; R < Height; ++R) {
    // A run can overrun the line end: the extra bytes are dropped, so no run carries into the next
    // line. The byte 192 gives a count of 0, which uses two input bytes and writes nothing.
    for (int64_t I = 0; I < L;) {
      const Byte B = Input.Next();
      int Count = 1;
      Byte Value = B;
      if (B >= 192) {
        Count = B & 0x3F;
        Value = Input.Next();
      }
      for (int K = 0; K < Count && I + K < L; ++K) Line[size_t(I + K)] = Value;
      I += Count;
    }
    Byte* Row = Image->GetScanLine(R);
    if (Row) {
      switch (Format) {
        case pgf1Bit: {
          // The bits past the width in the last byte are cleared: a width of 10 keeps the top two
          // bits of byte 1 (mask 0xC0). When the width is a multiple of 8, the byte after the row
          // is the one zeroed.
          const int64_t Last = Width / 8;
          if (Last < L) Line[size_t(Last)] &= Byte(0xFF << (8 - Width % 8));
          const int64_t N = std::min<int64_t>(L, Image->RowBytes());
          std::memcpy(Row, Line.data(), size_t(N));
          break;
        }
        case pgf4Bit:
          for (int X = 0; X < Width; ++X) {
            // Pixels are packed from the high bit down: X = 9 reads byte 1 of each plane with mask
            // 0x40. Plane K gives bit K of the palette index.
            const Byte Mask = Byte(0x80 >> (X % 8));
            int V = 0;
            for (int K = 0; K < 4; ++K)
              if (Line[size_t(K * Plane + X / 8)] & Mask) V |= 1 << K;
            Image->SetPixel(X, R, uint32_t(V));
          }
          break;
        case pgf8Bit:
          std::memcpy(Row, Line.data(), size_t(Width));
          break;
        case pgf24Bit:
          // The three planes go into each pixel in reverse order, plane 2 first and plane 0 last.
          for (int X = 0; X < Width; ++X) {
            Row[3 * X] = Line[size_t(2 * Plane + X)];
            Row[3 * X + 1] = Line[size_t(Plane + X)];
            Row[3 * X + 2] = Line[size_t(X)];
          }
          break;
      }
    }
    // A true result ends decoding early; the remaining rows stay as the image left them.
    if (Progress.Step(R, Height)) break;
  }
}

void PCXGetInfo(TStream* Stream, int Index, TPGImageInfo& Info) {
  if (Index != 0) Fail(GetPGString1(20, "Index"));
  TPCXHeader H;
  ReadHeader(Stream, H);
  switch (H.Version()) {
    case 0: Info.Details = "Version 2.5 (0)"; break;
    case 2: Info.Details = "Version 2.8 (2) with Palette"; break;
    case 3: Info.Details = "Version 2.8 (3) without Palette"; break;
    case 5: Info.Details = "Version 3.0 (5)"; break;
    default: Info.Details.clear();
  }
  Info.Remark.clear();
  Info.Width = int(H.Width());
  Info.Height = int(H.Height());
  Info.BitsPerPixel = H.BitsPerPlane() * H.Planes();
  // Only 24 bits gets its own text; other depths are handed to PowerOfTwoText.
  Info.Colors = Info.BitsPerPixel == 24 ? "16.7M" : PowerOfTwoText(Info.BitsPerPixel);
  Info.ImageCount = 1;
}
