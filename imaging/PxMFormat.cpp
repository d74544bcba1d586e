/*
 * Reads, inspects and writes the netpbm P1–P6 formats. PxMRead and PxMGetInfo parse the header
 * through TPxMInput: the magic via ReadKind, then width, height and, except for bitmaps, maxval as
 * decimal numbers between blanks and comments. PxMRead then sets the pixel format and palette from
 * the kind and fills each scan line, plain kinds token by token and binary kinds in bulk. PxMWrite
 * emits the header and rows through the buffered TPxMOutput and accepts only images already in the
 * family's layout. Every error is raised as an exception whose text starts with a format prefix.
 */
#include "imaging/PxMFormat.h"

#include <cstring>
#include <vector>

namespace {

const char* const ReadPrefix = "PBM, PGM, PPM: ";

[[noreturn]] void Fail(const std::string& Text) { throw EPGPxMFileFormatReader(ReadPrefix + Text); }

// Numbers beyond this stop growing, so that a long run of digits cannot
// overflow; such values are refused as sizes and cut to 8 bits as samples.
constexpr uint64_t NumberCeiling = uint64_t(1) << 40;

class TPxMInput {
 public:
  explicit TPxMInput(TStream* Stream) : FBytes(Stream, Fail) {}
  Byte Byte_() { return FBytes.Next(); }
  void Take(Byte* Dest, int64_t Count) { FBytes.Take(Dest, Count); }
  // A character, with a comment line standing for its line feed.
  Byte Char() {
    Byte C = FBytes.Next();
    // The comment runs to its line feed, which is returned, so a comment acts as a blank.
    if (C == '#') {
      while (C != 10) C = FBytes.Next();
    }
    return C;
  }
  // One plain PBM bit: the next '0' or '1', blanks and comments skipped
  // (netpbm writes the bits without blanks between them).
  bool Bit() {
    Byte C = Char();
    while (C != '0' && C != '1') C = Char();
    return C == '1';
  }
  // Any non-digit, not only blanks, is skipped before the number, and the first non-digit after it
  // ends it.
  uint64_t Number() {
    Byte C = Char();
    while (C < '0' || C > '9') C = Char();
    uint64_t V = 0;
    while (C >= '0' && C <= '9') {
      if (V < NumberCeiling) V = V * 10 + (C - '0');
      C = Char();
    }
    return V;
  }

 private:
  TBufferedInput FBytes;
};

// Kinds 1 to 3 are the plain forms and 4 to 6 the binary ones.
int ReadKind(TPxMInput& In) {
  if (In.Byte_() != 'P') Fail(GetPGString1(34, "PBM, PGM, PPM"));
  const int Kind = int(In.Byte_()) - '0';
  if (Kind < 1 || Kind > 6) Fail(GetPGString(33));
  return Kind;
}

// Output through a 1024-byte buffer.
class TPxMOutput {
 public:
  explicit TPxMOutput(TStream* Stream) : FStream(Stream) {}
  void Put(Byte B) {
    if (FCount == sizeof(FBuffer)) Flush();
    FBuffer[FCount++] = B;
  }
  void Text(const std::string& S) {
    for (char C : S) Put(Byte(C));
  }
  void Flush() {
    FStream->WriteBuffer(FBuffer, FCount);
    FCount = 0;
  }
  // A whole binary row in one write.
  void Block(const Byte* Data, int64_t Count) {
    Flush();
    FStream->WriteBuffer(Data, Count);
  }

 private:
  TStream* FStream;
  Byte FBuffer[1024];
  int FCount = 0;
};

}  // namespace

bool PxMCheckHeader(const Byte* Header, const char* Kinds) {
  // Header[1] is checked for 0 first because strchr would otherwise find the terminator of Kinds.
  return Header[0] == 'P' && Header[1] != 0 && std::strchr(Kinds, Header[1]) != nullptr;
}

void PxMRead(TStream* Stream, TPixelGraphic* Image, int Index, TObject* Sender) {
  if (Index != 0) throw EPGPxMFileFormatReader("PxM: " + GetPGString1(7, "Index"));
  Image->SetImageGamma(PGDisplayGamma);
  TPxMInput In(Stream);
  const int Kind = ReadKind(In);
  Image->SetWidth(0);
  Image->SetHeight(0);
  // Both tables are indexed by Kind from 1 to 6; entry 0 is unused.
  static const TPGPixelFormat Formats[7] = {pgf1Bit, pgf1Bit, pgf8Bit, pgf24Bit, pgf1Bit, pgf8Bit, pgf24Bit};
  static const TPGPaletteKind Kinds[7] = {pkBlackWhite, pkBlackWhite, pkGray256, pkIdentity,
                                          pkBlackWhite, pkGray256,    pkIdentity};
  Image->SetPixelFormat(Formats[Kind]);
  Image->SetPaletteKind(Kinds[Kind]);

  const uint64_t W = In.Number();
  const uint64_t H = In.Number();
  if (W < 1 || H < 1) Fail(GetPGString(30));
  CheckImageSize(int64_t(W), int64_t(H), Image->BitCount(), Fail);
  Image->SetWidth(int(W));
  Image->SetHeight(int(H));
  // Bitmaps have no maxval in the file.
  const uint64_t MaxVal = Kind == 1 || Kind == 4 ? 1 : In.Number();
  // A maxval of 0 would divide by zero when scaling.
  if (MaxVal == 0 || (Kind >= 4 && MaxVal > 255)) Fail(GetPGString(30));

  const int Width = int(W), Height = int(H);
  // The sample is scaled to 0..255: with maxval 15, 15 gives 255 and 7 gives 119.
  auto Scale = [MaxVal](uint64_t V) { return Byte(V * 255 / MaxVal); };
  // Binary samples are bytes: scaled by a table, and not at all at 255.
  Byte Table[256];
  for (int V = 0; V < 256; ++V) Table[V] = Scale(uint64_t(V));
  TProgressScope Progress(Image, Sender);
  for (int R = 0; R < Height; ++R) {
    Byte* Row = Image->GetScanLine(R);
    switch (Kind) {
      case 1:
        // A 1 in the file becomes pixel 0 and a 0 becomes pixel 1.
        for (int X = 0; X < Width; ++X) Image->SetPixel(X, R, In.Bit() ? 0 : 1);
        break;
      case 2:
        for (int X = 0; X < Width; ++X) Row[X] = Scale(In.Number());
        break;
      case 3:
        for (int X = 0; X < Width; ++X) {
          Row[3 * X + 2] = Scale(In.Number());
          Row[3 * X + 1] = Scale(In.Number());
          Row[3 * X] = Scale(In.Number());
        }
        break;
      case 4:
        // Binary bitmap rows are padded to whole bytes and stored with every bit inverted.
        for (int X = 0; X < (Width + 7) / 8; ++X) Row[X] = Byte(~In.Byte_());
        break;
      case 5:
        In.Take(Row, Width);
        if (MaxVal != 255)
          for (int X = 0; X < Width; ++X) Row[X] = Table[Row[X]];
        break;
      case 6:
        // The file's R, G, B become the row's B, G, R in place.
        In.Take(Row, 3 * int64_t(Width));
        if (MaxVal != 255)
          for (int64_t I = 0; I < 3 * int64_t(Width); ++I) Row[I] = Table[Row[I]];
        SwapRedBlue(Row, Width);
        break;
    }
    // A true result from Step ends reading, leaving later rows unfilled.
    if (Progress.Step(R, Height)) break;
  }
}

void PxMGetInfo(TStream* Stream, int Index, TPGImageInfo& Info) {
  if (Index != 0) Fail(GetPGString1(20, "Index"));
  TPxMInput In(Stream);
  const int Kind = ReadKind(In);
  Info.Details = Kind <= 3 ? "ASCII" : "Binary";
  Info.Remark.clear();
  const uint64_t W = In.Number(), H = In.Number();
  Info.Width = int(W > INT32_MAX ? INT32_MAX : W);
  Info.Height = int(H > INT32_MAX ? INT32_MAX : H);
  // Kinds 1 and 4 give 0, 2 and 5 give 1, and 3 and 6 give 2.
  const int Family = (Kind - 1) % 3;
  Info.BitsPerPixel = Family == 0 ? 1 : Family == 1 ? 8 : 24;
  Info.Colors = Info.BitsPerPixel == 24 ? "16.7M" : PowerOfTwoText(Info.BitsPerPixel);
  Info.ImageCount = 1;
}

void PxMWrite(TStream* Stream, TPixelGraphic* Image, const std::string& Extension) {
  int Family;
  if (Extension == "pbm") Family = 0;
  else if (Extension == "pgm") Family = 1;
  else if (Extension == "ppm") Family = 2;
  else throw EPGPxMFileFormatWriter(ReadPrefix + GetPGString1(19, Extension));
  const int Width = Image->Width(), Height = Image->Height();
  if (Width < 1 || Height < 1) throw EPGPxMFileFormatWriter(ReadPrefix + GetPGString(35));
  static const char* const FamilyPrefix[3] = {"PBM: ", "PGM: ", "PPM: "};
  const bool Suits = Family == 0   ? Image->PixelFormat() == pgf1Bit && Image->PaletteKind() == pkBlackWhite
                     : Family == 1 ? Image->PixelFormat() == pgf8Bit && Image->PaletteKind() == pkGray256
                                   : Image->PixelFormat() == pgf24Bit;
  // Only images the family holds as they are: nothing is converted here.
  if (!Suits) throw EPGPxMFileFormatWriter(FamilyPrefix[Family] + GetPGString(36));

  // The global setting chooses the binary kinds P4–P6 over the plain P1–P3.
  const bool Binary = PGPxMBinary;
  TPxMOutput Out(Stream);
  Out.Put('P');
  // A binary ppm gives '1' + 2 + 3 = '6'.
  Out.Put(Byte('1' + Family + (Binary ? 3 : 0)));
  Out.Text("\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n");
  // The maxval is always 255, matching the 8-bit samples written.
  if (Family > 0) Out.Text("255\n");

  std::vector<Byte> Line(Family == 0 ? (size_t(Width) + 7) / 8 : Family == 1 ? size_t(Width) : 3 * size_t(Width));
  TProgressScope Progress(Image, Image);
  for (int R = 0; R < Height; ++R) {
    const Byte* Row = Image->GetScanLine(R);
    if (Binary) {
      if (Family == 0) {
        // Bits are inverted to the file's convention, padding bits included.
        for (size_t X = 0; X < Line.size(); ++X) Line[X] = Byte(~Row[X]);
      } else if (Family == 1) {
        std::memcpy(Line.data(), Row, Line.size());
      } else {
        CopySwappingRedBlue(Row, Line.data(), Width);
      }
      Out.Block(Line.data(), int64_t(Line.size()));
    } else {
      for (int X = 0; X < Width; ++X) {
        if (Family == 0) {
          // Pixel 0 is written as '1', the reverse of reading.
          Out.Put(Image->GetPixel(X, R) == 0 ? '1' : '0');
        } else if (Family == 1) {
          Out.Text(std::to_string(Row[X]));
        } else {
          Out.Text(std::to_string(Row[3 * X + 2]) + " " + std::to_string(Row[3 * X + 1]) + " " +
                   std::to_string(Row[3 * X]));
        }
        // Each plain value is followed by a space, and the row's last one by a line feed.
        Out.Put(X + 1 < Width ? ' ' : '\n');
      }
    }
    Progress.Step(R, Height);
  }
  // Bytes still in the buffer reach the stream only through this Flush.
  Out.Flush();
}
