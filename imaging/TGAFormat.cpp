/*
 * Reads and writes Truevision Targa images. TGARead parses the 18-byte header, skips the ID field,
 * turns an 8-bit image's colour map into the palette, then decodes each row raw or through
 * TTGAPackets and places it according to the origin bits. TGAGetInfo looks only at the header.
 * TGAWrite emits an uncompressed header, a BGR colour map for 8-bit images and the rows bottom-up.
 */
#include "imaging/TGAFormat.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void Fail(const std::string& Text) { throw EPGTGAFileFormatReader("TGA: " + Text); }

// Expands a 5-5-5 word by shifting each channel to the top of its byte, so each channel reaches at
// most 248. For example, 0x7FFF gives RGB(248, 248, 248).
TColor Color16(uint16_t W) { return RGB((W & 0x7C00) >> 7, (W & 0x03E0) >> 2, (W & 0x001F) << 3); }

// Run-length packets, carried across rows: a packet that runs past the end of
// a row goes on in the next one.
class TTGAPackets {
 public:
  // The low 7 bits of a packet header hold the count minus one, and the high bit marks a run. For
  // example, 0x83 repeats the next pixel 4 times and 0x02 is followed by 3 literal pixels. FLeft
  // and FRun survive between Fill calls, which lets a packet continue into the next row.
  TTGAPackets(TStream* Stream, int PixelBytes) : FInput(Stream, Fail), FPixelBytes(PixelBytes) {}
  void Fill(Byte* Row, int Width) {
    for (int X = 0; X < Width; ++X) {
      if (FLeft == 0) {
        const Byte H = FInput.Next();
        FLeft = (H & 0x7F) + 1;
        FRun = (H & 0x80) != 0;
        if (FRun) Take(FValue);
      }
      // A run repeats the pixel saved in FValue when the packet started, while a literal packet
      // reads a fresh pixel for each position.
      if (FRun) std::memcpy(Row + X * FPixelBytes, FValue, size_t(FPixelBytes));
      else Take(Row + X * FPixelBytes);
      --FLeft;
    }
  }

 private:
  void Take(Byte* P) {
    for (int I = 0; I < FPixelBytes; ++I) P[I] = FInput.Next();
  }
  TBufferedInput FInput;
  int FPixelBytes;
  int FLeft = 0;
  bool FRun = false;
  // Holds the repeated pixel of the current run packet, up to 4 bytes for 32-bit depth.
  Byte FValue[4] = {};
};

}  // namespace

void TGARead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender) {
  if (Index != 0) Fail(GetPGString1(7, "Index"));
  Byte H[18];
  Stream->ReadBuffer(H, 18);
  const int Depth = H[16];
  if (Depth != 8 && Depth != 16 && Depth != 24 && Depth != 32) Fail(GetPGString(30));
  const int PixelBytes = Depth / 8;
  // Colour-map spec fields: the first entry index, the entry count and the entry size in bits.
  const int MapFirst = GetLE16(H + 3), MapLength = GetLE16(H + 5), EntrySize = H[7];
  // 15-bit entries are stored in two bytes like 16-bit ones.
  const int EntryBytes = (EntrySize + 7) / 8;
  // Only an 8-bit image with colour-map type 1 uses the map. An 8-bit image without one becomes
  // gray.
  const bool UseMap = Depth == 8 && H[1] == 1;
  // A first entry beyond the map's length leaves no entries.
  const int N = UseMap ? std::max(0, MapLength - MapFirst) : 0;

  // Skips the image ID field, whose length is header byte 0.
  Stream->Seek(H[0], soCurrent);
  const int64_t MapStart = Stream->Position();
  std::vector<TColor> Map;
  if (N > 0) {
    if (EntrySize != 15 && EntrySize != 16 && EntrySize != 24 && EntrySize != 32) Fail(GetPGString(30));
    // Entries before MapFirst are skipped. For example, MapFirst 2 and MapLength 10 load file
    // entries 2 to 9 as palette entries 0 to 7.
    Stream->SetPosition(MapStart + int64_t(MapFirst) * EntryBytes);
    std::vector<Byte> Raw(size_t(N) * EntryBytes);
    Stream->ReadBuffer(Raw.data(), int64_t(Raw.size()));
    Map.resize(size_t(N));
    for (int I = 0; I < N; ++I) {
      const Byte* P = Raw.data() + size_t(I) * EntryBytes;
      Map[size_t(I)] = EntryBytes == 2 ? Color16(GetLE16(P)) : RGB(P[2], P[1], P[0]);
    }
  }
  // Always lands after the whole declared map, so pixel data is found even when the map was not
  // loaded, as in a true-colour file that carries one.
  Stream->SetPosition(MapStart + int64_t(MapLength) * EntryBytes);

  const int Width = GetLE16(H + 12), Height = GetLE16(H + 14);
  // 16- and 32-bit pixels are widened or narrowed into a 24-bit image.
  CheckImageSize(Width, Height, Depth == 8 ? 8 : 24, Fail);
  Image->SetFormatAndSize(Width, Height, Depth == 8 ? pgf8Bit : pgf24Bit);
  if (Depth == 8) {
    if (N == 0) {
      Image->SetPaletteKind(pkGray256);
    } else {
      Image->SetPaletteCount(std::min(256, N));
      for (int I = 0; I < std::min(256, N); ++I) Image->SetPaletteEntry(I, Map[size_t(I)]);
    }
  }
  if (Height <= 0) return;

  // Bit 3 of the image type marks run-length data, which covers types 9 to 11.
  const bool RLE = (H[2] & 8) != 0;
  // Descriptor bit 0x20 means the top row comes first and bit 0x10 means the rows run right to
  // left.
  const int Origin = H[17] & 0x30;
  // Raw left-to-right 8- or 24-bit rows need no conversion and are read straight into the scan
  // line.
  const bool Direct = !RLE && (Depth == 8 || Depth == 24) && (Origin & 0x10) == 0;
  std::vector<Byte> Row(size_t(Width) * PixelBytes + 1);
  TTGAPackets Packets(Stream, PixelBytes);
  TProgressScope Progress(Image, Sender);
  for (int R = 0; R < Height; ++R) {
    // Without the top bit the file is bottom-up, so file row 0 goes to image row Height - 1.
    const int Y = (Origin & 0x20) ? R : Height - 1 - R;
    if (Direct) {
      Stream->ReadBuffer(Image->GetScanLine(Y), int64_t(Width) * PixelBytes);
    } else {
      if (RLE) Packets.Fill(Row.data(), Width);
      else Stream->ReadBuffer(Row.data(), int64_t(Width) * PixelBytes);
      for (int X = 0; X < Width; ++X) {
        const Byte* P = Row.data() + size_t(X) * PixelBytes;
        uint32_t V;
        switch (Depth) {
          case 8: V = P[0]; break;
          case 16: V = Color16(GetLE16(P)); break;
          // The 24- and 32-bit pixels are stored B, G, R. For 32-bit pixels the fourth byte is
          // dropped.
          default: V = RGB(P[2], P[1], P[0]);
        }
        Image->SetPixel((Origin & 0x10) ? Width - 1 - X : X, Y, V);
      }
    }
    // A true result from Step stops reading further rows.
    if (Progress.Step(R, Height)) break;
  }
}

void TGAGetInfo(TStream* Stream, int Index, TPGImageInfo& Info) {
  if (Index != 0) Fail(GetPGString1(20, "Index"));
  Byte H[18];
  Stream->ReadBuffer(H, 18);
  const int Type = H[2];
  const char* BW = "\"Black-and-white\"";
  switch (Type) {
    case 1: Info.Details = "Uncompressed"; Info.Remark = "Color-mapped"; break;
    case 2: Info.Details = "Uncompressed"; Info.Remark = "True-color"; break;
    case 3: Info.Details = "Uncompressed"; Info.Remark = BW; break;
    case 9: Info.Details = "Run-length encoded"; Info.Remark = "Color-mapped"; break;
    case 10: Info.Details = "Run-length encoded"; Info.Remark = "True-color"; break;
    case 11: Info.Details = "Run-length encoded"; Info.Remark = BW; break;
    default: Fail(GetPGString1(20, "ImageType"));
  }
  Info.Width = GetLE16(H + 12);
  Info.Height = GetLE16(H + 14);
  Info.BitsPerPixel = H[16];
  // Below 24 bits the count is two to the depth. A 32-bit file is reported with a question mark.
  Info.Colors = Info.BitsPerPixel < 24 ? PowerOfTwoText(Info.BitsPerPixel)
                : Info.BitsPerPixel == 24 ? "16.7M" : "16.7M ?";
  Info.ImageCount = 1;
}

void TGAWrite(TStream* Stream, TPixelGraphic* Image) {
  const bool True = Image->PixelFormat() == pgf24Bit;
  // The format holds 8-bit indices and 24-bit colours only.
  if (!True && Image->PixelFormat() != pgf8Bit) Fail(GetPGString(36));
  const int Width = Image->Width(), Height = Image->Height();
  // Width and height are 16-bit header fields.
  if (Width > 0xFFFF || Height > 0xFFFF) Fail(GetPGString1(27, "Image"));
  Byte H[18] = {};
  if (True) {
    H[2] = 2;
    H[16] = 24;
  } else {
    // Sets colour-map type 1 and image type 1 (uncompressed, colour-mapped) with 24-bit entries.
    // The first entry index stays 0.
    H[1] = 1;
    H[2] = 1;
    PutLE16(H + 5, uint16_t(Image->PaletteCount()));
    H[7] = 24;
    H[16] = 8;
  }
  PutLE16(H + 12, uint16_t(Width));
  PutLE16(H + 14, uint16_t(Height));
  Stream->WriteBuffer(H, 18);
  if (Image->PaletteCount() > 0 && !True) {
    std::vector<Byte> Map;
    for (int I = 0; I < Image->PaletteCount(); ++I) {
      const TColor C = Image->GetPaletteEntry(I);
      // Map entries are written in the file's B, G, R byte order.
      Map.insert(Map.end(), {GetBValue(C), GetGValue(C), GetRValue(C)});
    }
    Stream->WriteBuffer(Map.data(), int64_t(Map.size()));
  }
  if (Height <= 0) return;
  TProgressScope Progress(Image, Image);
  const int64_t Bytes = int64_t(Width) * (True ? 3 : 1);
  for (int I = 0; I < Height; ++I) {
    // Descriptor byte 17 stays 0, which means bottom-left origin, so the last image row is written
    // first and each scan line goes out unchanged.
    Stream->WriteBuffer(Image->GetScanLine(Height - 1 - I), Bytes);
    Progress.Step(I, Height);
  }
}
