/*
 * Reads and writes Windows bitmaps as a 14-byte file header followed by a packed DIB. The reader
 * reads the file header, peeks at the size of the bitmap header to tell the 12-byte OS/2 core
 * header from the 40-byte Windows info header, and leaves the rows to Image->ReadDIB. GetInfo
 * decodes only the header fields. The writer derives the file size and pixel offset, writes the
 * file header and leaves the rest to WriteDIB. Every error goes through Fail, which prefixes "BMP:
 * ".
 */
#include "imaging/BMPFormat.h"

namespace {

[[noreturn]] void Fail(const std::string& Text) { throw EPGBMPFileFormatReader("BMP: " + Text); }

uint16_t LE16(const Byte* P) { return uint16_t(P[0] | (P[1] << 8)); }
uint32_t LE32(const Byte* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

// A short read fails here instead of leaving the buffer partly unset.
void ReadExact(TStream* Stream, Byte* Buffer, int64_t Count) {
  if (Stream->Read(Buffer, Count) != Count) Fail(GetPGString(32));
}

// Reads the file header and the bitmap header's size, and steps back to the
// bitmap header.
uint32_t ReadHeaderSize(TStream* Stream) {
  Byte File[14], Size[4];
  ReadExact(Stream, File, 14);
  ReadExact(Stream, Size, 4);
  // Steps back over the size field so that the DIB reader, and GetInfo's header read, start at the
  // header's first byte.
  Stream->Seek(-4, soCurrent);
  const uint32_t HeaderSize = LE32(Size);
  // Any other header size fails, including the larger Windows headers.
  if (HeaderSize != 12 && HeaderSize != 40) Fail(GetPGString1(27, "BitmapInfoHeader/BitmapCoreHeader"));
  return HeaderSize;
}

}  // namespace

TBMPFileFormatReader::TBMPFileFormatReader() {
  Extension = "bmp";
  Description = "Bitmap";
  HasMagic = true;
}

bool TBMPFileFormatReader::CheckHeader(const Byte* Header) { return Header[0] == 'B' && Header[1] == 'M'; }

void TBMPFileFormatReader::Read(TStream* Stream, TPixelGraphic* Image, int Index) {
  if (Index != 0) Fail(GetPGString1(7, "Index"));
  Image->ReadDIB(Stream, ReadHeaderSize(Stream) == 12);
}

void TBMPFileFormatReader::GetInfo(TStream* Stream, int Index, TPGImageInfo& Info) {
  Info = TPGImageInfo{};
  if (Index != 0) Fail(GetPGString1(20, "Index"));
  if (ReadHeaderSize(Stream) == 12) {
    Info.Details = "OS/2";
    Byte H[12];
    ReadExact(Stream, H, 12);
    // Offsets count from the start of the core header: width at 4, height at 6, planes at 8 and
    // bit count at 10, each 16 bits.
    if (LE16(H + 8) != 1) Fail(GetPGString1(7, "BitmapCoreHeader.bcPlanes"));
    Info.BitsPerPixel = LE16(H + 10);
    if (Info.BitsPerPixel != 1 && Info.BitsPerPixel != 4 && Info.BitsPerPixel != 8 && Info.BitsPerPixel != 24)
      Fail(GetPGString1(7, "BitmapCoreHeader.bcBitCount"));
    Info.Width = LE16(H + 4);
    Info.Height = LE16(H + 6);
  } else {
    Info.Details = "Windows";
    Byte H[40];
    ReadExact(Stream, H, 40);
    if (LE16(H + 12) != 1) Fail(GetPGString1(7, "BitmapInfoHeader.biPlanes"));
    const int Bits = LE16(H + 14);
    if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32)
      Fail(GetPGString1(7, "BitmapInfoHeader.biBitCount"));
    // The height is signed: a negative one marks top-down rows.
    const int32_t Height = int32_t(LE32(H + 8));
    const uint32_t Compression = LE32(H + 16);
    // Uncompressed data is accepted at any bit count, but bit fields only at 16 or 32 bits and
    // RLE4 or RLE8 only at 4 or 8 bits with bottom-up rows.
    const bool Ok = Compression == 0 || (Compression == 3 && (Bits == 16 || Bits == 32)) ||
                    (Compression == 2 && Bits == 4 && Height >= 0) || (Compression == 1 && Bits == 8 && Height >= 0);
    if (!Ok) Fail(GetPGString1(7, "BitmapInfoHeader.biCompression"));
    Info.Width = int32_t(LE32(H + 4));
    Info.Height = Height;
    Info.BitsPerPixel = Bits;
    if (Compression == 0) Info.Details += ", RGB";
    if (Compression == 1) Info.Details += ", RLE8";
    if (Compression == 2) Info.Details += ", RLE4";
    if (Height < 0) Info.Details += ", Top-Down";
  }
  // Both 24 and 32 bits fall through to the default.
  switch (Info.BitsPerPixel) {
    case 1: Info.Colors = "2"; break;
    case 4: Info.Colors = "16"; break;
    case 8: Info.Colors = "256"; break;
    case 16: Info.Colors = "64K"; break;
    default: Info.Colors = "16.7M";
  }
}

TBMPFileFormatWriter::TBMPFileFormatWriter() {
  Extension = "bmp";
  Description = "Bitmap";
  CanWriteResolutions = PGAllResolutions;
}

void TBMPFileFormatWriter::Write(TStream* Stream, TPixelGraphic* Image) {
  // 54 is the 14-byte file header plus a 40-byte info header, followed by 4 bytes per palette
  // entry: 256 colours give 54 + 1024 = 1078.
  const uint32_t Offset = uint32_t(54 + 4 * Image->DIBColorCount());
  const uint32_t Size = uint32_t(Offset + Image->ImageBytes());
  Byte Header[14] = {'B', 'M'};
  // Both values are stored little-endian, in bytes 2 to 5 and 10 to 13, and the initializer leaves
  // bytes 6 to 9 at zero.
  for (int I = 0; I < 4; ++I) {
    Header[2 + I] = Byte(Size >> (8 * I));
    Header[10 + I] = Byte(Offset >> (8 * I));
  }
  Stream->WriteBuffer(Header, 14);
  Image->WriteDIB(Stream);
}
