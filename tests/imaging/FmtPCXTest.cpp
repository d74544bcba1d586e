// PCX reader against ppmtopcx/pcxtoppm, and hand-made files for the edges.
#include "FmtTestUtil.h"
#include "imaging/PCXFormat.h"

namespace {

struct TPCXCase {
  const char* Name;
  int W, H, Colors;
  bool BlackWhite;
  const char* Args;
  TPGPixelFormat Format;
};

const TPCXCase PCXCases[] = {
    {"truecolor", 37, 23, 0, false, "-24bit", pgf24Bit},
    {"palette8", 41, 17, 200, false, "-8bit", pgf8Bit},
    {"planes4", 29, 11, 16, false, "-planes 4", pgf4Bit},
    {"mono", 70, 9, 0, true, "-planes 1", pgf1Bit},
    {"mono_even", 64, 5, 0, true, "-planes 1", pgf1Bit},
};

class PCXFixture : public ::testing::TestWithParam<TPCXCase> {};

// Each run draws the pattern, lets ppmtopcx encode it and pcxtoppm decode it, then checks that our
// reader picks the expected pixel format and matches pcxtoppm pixel for pixel.
TEST_P(PCXFixture, ReadsAsPcxtoppmDoes) {
  const TPCXCase& C = GetParam();
  const std::string Base = FmtDir() + "/pcx_" + C.Name;
  TRGB Source = Pattern(C.W, C.H, C.W + C.H, C.Colors);
  // ppmtopcx -planes 1 keeps only black and white, so for mono cases each pixel's red byte is
  // thresholded at 127 and copied to all three channels; otherwise the oracle check below would
  // fail.
  if (C.BlackWhite)
    for (size_t K = 0; K < Source.Pixels.size(); K += 3)
      Source.Pixels[K] = Source.Pixels[K + 1] = Source.Pixels[K + 2] = Source.Pixels[K] > 127 ? 255 : 0;
  WriteFileBytes(Base + ".ppm", MakePPM(Source));
  // The assertion ends the run if the tool fails, so no later check compares against a missing or
  // stale .pcx.
  ASSERT_EQ(Sh(std::string("ppmtopcx ") + C.Args + " " + Base + ".ppm > " + Base + ".pcx 2>/dev/null"), 0);
  const TRGB Oracle = ParsePNM(ShOut("pcxtoppm " + Base + ".pcx 2>/dev/null"));
  // This proves the fixture is lossless, so any later mismatch lies in our reader and not in the
  // encoding.
  ASSERT_TRUE(SamePixels(Source, Oracle));
  auto Image = ReadFileWith(PCXRead, Base + ".pcx");
  EXPECT_EQ(Image->PixelFormat(), C.Format);
  EXPECT_TRUE(SamePixels(Oracle, FromGraphic(*Image)));
  // The check runs only when the width is not a multiple of 32. For mono, W = 70 gives byte 70 / 8
  // = 8 and mask 0xFF >> 6 = 0x03, so the two low bits of byte 8 (pixels 70 and 71) must be zero;
  // mono_even at 64 skips it.
  if (C.Format == pgf1Bit && C.W % 32 != 0) {
    // The row byte past the last pixel is cleared.
    EXPECT_EQ(Image->GetScanLine(0)[C.W / 8] & Byte(0xFF >> (C.W % 8)), 0);
  }
}

// The name generator turns each case's Name into the test name, as in
// Fixtures/PCXFixture.ReadsAsPcxtoppmDoes/mono.
INSTANTIATE_TEST_SUITE_P(Fixtures, PCXFixture, ::testing::ValuesIn(PCXCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A header with the given fields; the rest zero and palette information 1.
std::string Header(int Version, int Bits, int Planes, int W, int H, int BytesPerLine) {
  // The PCX header is 128 bytes. Byte 0 is 0x0A, 1 the version, 2 the encoding, 3 bits per plane,
  // 4..11 Xmin, Ymin, Xmax, Ymax little-endian, 65 planes, 66..67 bytes per plane line and 68
  // palette information. Xmin and Ymin stay zero, so the window is W by H; W = 14000 stores 13999
  // as 0xAF, 0x36.
  std::string S(128, '\0');
  S[0] = 0x0A;
  S[1] = char(Version);
  S[2] = 1;
  S[3] = char(Bits);
  S[8] = char((W - 1) & 0xFF);
  S[9] = char((W - 1) >> 8);
  S[10] = char((H - 1) & 0xFF);
  S[11] = char((H - 1) >> 8);
  S[65] = char(Planes);
  S[66] = char(BytesPerLine & 0xFF);
  S[67] = char(BytesPerLine >> 8);
  S[68] = 1;
  return S;
}

// The stream lives on this frame, so PositionAfter can report where the reader left it even when
// PCXRead throws.
std::string ReadMessage(const std::string& Bytes, int64_t* PositionAfter = nullptr) {
  TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
  TPixelGraphic Image;
  const std::string M = MessageOf([&] { PCXRead(&S, &Image, 0, nullptr); });
  if (PositionAfter) *PositionAfter = S.Position();
  return M;
}

TEST(PCXReader, MalformedFiles) {
  std::string Reserved = Header(5, 8, 1, 4, 4, 4);
  Reserved[64] = 1;
  std::string PaletteInfo = Header(5, 8, 1, 4, 4, 4);
  PaletteInfo[68] = 2;
  // 4 planes of 1 bit: 65536 pixels need 8192 bytes per plane line.
  std::string Huge = Header(5, 1, 4, 4, 4, 8192);
  // Bytes 4..7 are Xmin and Ymin; 0x8000 read as signed 16 bits is -32768, which with Xmax 32767
  // makes a window 65536 pixels on each side.
  Huge[4] = Huge[6] = 0x00;
  Huge[5] = Huge[7] = char(0x80);  // Xmin = Ymin = -32768
  Huge[8] = Huge[10] = char(0xFF);
  Huge[9] = Huge[11] = 0x7F;  // Xmax = Ymax = 32767
  // Lines of no bytes would decode the whole window from nothing.
  std::string EmptyLines = Huge;
  // This is the same 65536-square, 4-plane header with bytes per line set to 0.
  EmptyLines[66] = EmptyLines[67] = 0;
  // This is the 24-bit variant: three 8-bit planes over the same window, also with 0 bytes per
  // line.
  std::string EmptyLines24 = Header(5, 8, 3, 4, 4, 0);
  EmptyLines24[4] = EmptyLines24[6] = 0x00;
  EmptyLines24[5] = EmptyLines24[7] = char(0x80);
  EmptyLines24[8] = EmptyLines24[10] = char(0xFF);
  EmptyLines24[9] = EmptyLines24[11] = 0x7F;
  // The 16 bytes are the rows of a 4 x 4 image at 8 bits, each 0x01 a literal byte below 0xC0. The
  // 769 bytes sit where the marker 0x0C and its 768-byte palette belong, but their first byte is
  // 0x01.
  const std::string NoPaletteRows(16 + 769, '\x01');
  // This is a valid trailer: marker 12 (0x0C) followed by 768 palette bytes.
  std::string Palette(769, '\0');
  Palette[0] = 12;
  std::string BadMarker = Header(5, 8, 1, 4, 4, 4) + NoPaletteRows;
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Message;
  } Cases[] = {
      {"short header", Header(5, 8, 1, 4, 4, 4).substr(0, 60), "PCX: Unexpected end of file"},
      {"reserved byte", Reserved + std::string(100, '\0'), "PCX: Unknown subformat"},
      {"palette information", PaletteInfo + std::string(100, '\0'), "PCX: Unknown subformat"},
      {"bits and planes", Header(5, 2, 1, 4, 4, 1) + std::string(100, '\0'), "PCX: Unknown subformat"},
      {"8 bit, file shorter than its palette", Header(5, 8, 1, 4, 4, 4) + std::string(10, '\0'), "PCX: Unknown subformat"},
      {"8 bit, no palette marker", BadMarker, "PCX: Unknown subformat"},
      {"rows cut short", Header(5, 8, 3, 8, 8, 8) + std::string(20, '\x01'), "PCX: Unexpected end of file"},
      {"huge window", Huge + std::string(100, '\0'), "PCX: Invalid size of Image"},
      {"no bytes per line, 4 bit", EmptyLines, "PCX: Invalid value for BytesPerLine"},
      {"no bytes per line, 24 bit", EmptyLines24, "PCX: Invalid value for BytesPerLine"},
      {"8 bit line shorter than the row", Header(5, 8, 1, 4, 1, 2) + "\x05\x06" + Palette,
       "PCX: Invalid value for BytesPerLine"},
      {"24 bit plane shorter than the row", Header(5, 8, 3, 9, 1, 8) + std::string(30, '\x01'),
       "PCX: Invalid value for BytesPerLine"},
      {"4 bit plane shorter than the row", Header(5, 1, 4, 17, 1, 2) + std::string(30, '\x01'),
       "PCX: Invalid value for BytesPerLine"},
      {"1 bit line shorter than the row", Header(5, 1, 1, 9, 1, 1) + std::string(30, '\x01'),
       "PCX: Invalid value for BytesPerLine"},
      // A large window whose data cannot hold its lines is refused before
      // the image is sized.
      {"8 bit window larger than its data", Header(5, 8, 1, 14000, 14000, 14000) + std::string(64, '\xFF') + Palette,
       "PCX: Unexpected end of file"},
  };
  // Every case must fail with exactly the listed message. Widths under the bytes-per-line need (9
  // pixels at 1 bit need 2 bytes, but 1 is given) are refused as BytesPerLine, not read short.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    int64_t After = 0;
    EXPECT_EQ(ReadMessage(C.Bytes, &After), C.Message);
    // Only here is the stream position checked: after the failed marker test the reader leaves it
    // right behind the 128-byte header.
    if (std::string(C.Name) == "8 bit, no palette marker") {
      EXPECT_EQ(After, 128);
    }
  }
  // Index 0 is the only image, so PCXRead refuses index 1; PCXGetInfo rejects -1 with a message of
  // its own.
  TReadOnlyMemoryStream S(BadMarker.data(), int64_t(BadMarker.size()));
  TPixelGraphic Image;
  EXPECT_EQ(MessageOf([&] { PCXRead(&S, &Image, 1, nullptr); }), "PCX: Index invalid");
  TPGImageInfo Info;
  EXPECT_EQ(MessageOf([&] { PCXGetInfo(&S, -1, Info); }), "PCX: Invalid value for Index");
}

TEST(PCXReader, RunsEndAtTheLine) {
  // 24-bit, 2 x 2, 2 bytes per plane line (L = 6): one run of 8 fills a line
  // and its rest is dropped; the next line starts with a fresh control byte.
  std::string F = Header(5, 8, 3, 2, 2, 2);
  F += "\xC8\x10";                    // row 0: all six bytes 0x10, two dropped
  F += "\xC2\x20\xC2\x30\xC2\x40";    // row 1: red 0x20, green 0x30, blue 0x40
  F[2] = 0;                           // encoding 0 is decoded all the same
  TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
  TPixelGraphic Image;
  PCXRead(&S, &Image, 0, nullptr);
  // Pixel (1, 0) takes red, green and blue from the same run, so all three planes of row 0 came
  // from one control byte.
  EXPECT_EQ(Image.GetPixelColor(1, 0), RGB(0x10, 0x10, 0x10));
  // Row 1 decodes its own three runs; the two dropped bytes of row 0 would otherwise shift into
  // it.
  EXPECT_EQ(Image.GetPixelColor(0, 1), RGB(0x20, 0x30, 0x40));
}

TEST(PCXReader, PalettesOfFourAndOneBit) {
  // 4-bit, version 3: the 16 system colours, whatever the header says.
  std::string F = Header(3, 1, 4, 8, 1, 1);
  // This sets the first header palette entry to grey 0x77. Version 3 must ignore it and version 5
  // must use it.
  F[16] = F[17] = F[18] = char(0x77);
  // With 1 byte per plane and width 8, each byte is one plane. Pixel 0 has bit 7 set in planes 0
  // and 3, so its index is 1 + 8 = 9.
  F += std::string("\x80\x00\x00\x80", 4);  // pixel 0: planes 0 and 3 -> 9
  TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
  TPixelGraphic Image;
  PCXRead(&S, &Image, 0, nullptr);
  EXPECT_EQ(Image.PaletteKind(), pkSystem16);
  EXPECT_EQ(Image.GetPixel(0, 0), 9u);
  EXPECT_EQ(Image.GetPixelColor(0, 0), RGB(255, 0, 0));
  // Version 5: the header palette.
  F[1] = 5;
  TReadOnlyMemoryStream S5(F.data(), int64_t(F.size()));
  // The same Image is read into again; the second read replaces the first one's palette.
  PCXRead(&S5, &Image, 0, nullptr);
  EXPECT_EQ(Image.GetPaletteEntry(0), RGB(0x77, 0x77, 0x77));
  // 1 bit: black and white whatever the header palette.
  std::string M = Header(5, 1, 1, 8, 1, 2);
  // A red byte of 0x55 in entry 0 must not reach a 1-bit image.
  M[16] = char(0x55);
  // 0x80 sets only pixel 0, so it gets index 1 (white) and pixel 4 gets 0.
  M += std::string("\x80\x00", 2);
  TReadOnlyMemoryStream S1(M.data(), int64_t(M.size()));
  PCXRead(&S1, &Image, 0, nullptr);
  EXPECT_EQ(Image.GetPaletteEntry(0), RGB(0, 0, 0));
  EXPECT_EQ(Image.GetPaletteEntry(1), RGB(255, 255, 255));
  EXPECT_EQ(Image.GetPixel(0, 0), 1u);
  EXPECT_EQ(Image.GetPixel(4, 0), 0u);
}

TEST(PCXReader, HostileHeadersLeaveTheImageUnsized) {
  // Refused before sizing: the image keeps the size it had.
  std::string F = Header(5, 1, 4, 4, 4, 0);
  F[8] = F[10] = char(0xFF);
  F[9] = 0x7F;  // 32768 x 32768
  TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
  TPixelGraphic Image;
  // Bytes per line is 0, so the header is refused before any allocation. The fresh image stays 0
  // by 0.
  EXPECT_EQ(MessageOf([&] { PCXRead(&S, &Image, 0, nullptr); }), "PCX: Invalid value for BytesPerLine");
  EXPECT_EQ(Image.Width(), 0);
  EXPECT_EQ(Image.Height(), 0);
}

TEST(PCXReader, AbortAfterFirstRowAndInfo) {
  // This is 24-bit, 2 x 3, 2 bytes per plane line: 3 rows x 3 planes x 2 bytes = 18 literal bytes
  // of 0x01.
  std::string F = Header(5, 8, 3, 2, 3, 2) + std::string(18, '\x01');
  TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
  TPixelGraphic Image;
  int Ends = 0, Steps = 0;
  // Aborting at the first callback must stop the read after row 0, reported as position 0 of 3.
  Image.OnProgress = [&](TObject*, int Position, int Total, bool& Abort) {
    EXPECT_EQ(Position, Steps++);
    EXPECT_EQ(Total, 3);
    Abort = true;
  };
  // OnProgressEnd must run once even though the read was aborted.
  Image.OnProgressEnd = [&](TObject*) { ++Ends; };
  PCXRead(&S, &Image, 0, nullptr);
  EXPECT_EQ(Steps, 1);
  EXPECT_EQ(Ends, 1);
  EXPECT_EQ(Image.GetPixelColor(0, 0), RGB(1, 1, 1));
  // Row 1 was never decoded and keeps 0.
  EXPECT_EQ(Image.GetPixelColor(0, 1), TColor(0));

  TPGImageInfo Info;
  // The read moved the stream, so it is rewound before the header is read again.
  S.SetPosition(0);
  PCXGetInfo(&S, 0, Info);
  EXPECT_EQ(Info.BitsPerPixel, 24);
  EXPECT_EQ(Info.Colors, "16.7M");
  EXPECT_EQ(Info.Details, "Version 3.0 (5)");
  // Version byte 2 is reported as 2.8 with palette, and 4 planes of 1 bit give "16" colours.
  std::string G = Header(2, 1, 4, 2, 2, 1);
  TReadOnlyMemoryStream S4(G.data(), int64_t(G.size()));
  PCXGetInfo(&S4, 0, Info);
  EXPECT_EQ(Info.Colors, "16");
  EXPECT_EQ(Info.Details, "Version 2.8 (2) with Palette");
}

}  // namespace
