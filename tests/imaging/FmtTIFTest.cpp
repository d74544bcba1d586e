// TIFF reader against tiffcp-made files read by tiff2rgba, hand-made
// directories for the malformed cases; the writer read back by tiffinfo and
// tiff2rgba.
#include "FmtTestUtil.h"
#include "imaging/TIFFormat.h"
#include "platform/gui/Dialogs.h"

namespace {

// Interpreter that runs Pillow for the CMYK and RGBA files.
const char* const Py = "/usr/bin/python3";

// What tiff2rgba makes of a file, without alpha, as R, G, B.
TRGB TiffOracle(const std::string& Path) {
  // tiff2rgba writes an uncompressed RGBA copy beside the file, which tifftopnm turns into PNM; if
  // tiff2rgba fails an empty picture comes back, so the comparisons that use it fail.
  const std::string Out = Path + ".rgba.tif";
  if (Sh("tiff2rgba -n -c none " + Path + " " + Out) != 0) return {};
  return ParsePNM(ShOut("tifftopnm -byrow " + Out + " 2>/dev/null"));
}

// How one kind of source TIFF is made from the PPM, and the pixel format TIFRead must give it.
struct TTIFKind {
  const char* Name;
  const char* Make;  // from $SRC (P6) to $OUT
  TPGPixelFormat Format;
};

// gray4 lowers the maxval to 15 so the file has 4-bit samples; palette_few has only 12 colours yet
// is still expected as 8-bit.
const TTIFKind TIFKinds[] = {
    {"rgb", "pamtotiff -truecolor $SRC > $OUT", pgf24Bit},
    {"gray8", "ppmtopgm $SRC | pamtotiff > $OUT", pgf8Bit},
    {"gray4", "ppmtopgm $SRC | pamdepth 15 | pamtotiff > $OUT", pgf4Bit},
    {"bilevel", "ppmtopgm $SRC | pgmtopbm -threshold | pamtotiff > $OUT", pgf1Bit},
    {"palette8", "pnmquant 60 $SRC 2>/dev/null | pamtotiff > $OUT", pgf8Bit},
    {"palette_few", "pnmquant 12 $SRC 2>/dev/null | pamtotiff > $OUT", pgf8Bit},
};

struct TTIFCase {
  TTIFKind Kind;
  const char* Compression;
  const char* Order;
  int Rows;
};

// 6 kinds x 2 compressions x 2 byte orders x 3 strip heights = 72 cases; with 15 rows, 1 gives 15
// strips, 7 gives 3 (7, 7, 1) and 100000 a single strip.
std::vector<TTIFCase> TIFCases() {
  std::vector<TTIFCase> R;
  for (const auto& K : TIFKinds)
    for (const char* C : {"none", "packbits"})
      for (const char* O : {"-B", "-L"})
        for (int Rows : {1, 7, 100000}) R.push_back({K, C, O, Rows});
  return R;
}

class TIFFixture : public ::testing::TestWithParam<TTIFCase> {};

TEST_P(TIFFixture, ReadsAsTiff2rgbaDoes) {
  const TTIFCase& C = GetParam();
  const std::string Base = FmtDir() + "/tif_" + C.Kind.Name;
  const TRGB Source = Pattern(27, 15, 12);
  WriteFileBytes(Base + ".ppm", MakePPM(Source));
  std::string Make = C.Kind.Make;
  // Each placeholder is replaced at its first occurrence only.
  Make.replace(Make.find("$SRC"), 4, Base + ".ppm");
  Make.replace(Make.find("$OUT"), 4, Base + ".tif");
  ASSERT_EQ(Sh(Make + " 2>/dev/null"), 0);
  // Compression, order and rows go into the name, so each case writes its own file.
  const std::string Path = Base + "_" + C.Compression + C.Order + std::to_string(C.Rows) + ".tif";
  // tiffcp re-encodes with the chosen compression, byte order (-B big-endian, -L little-endian)
  // and rows per strip.
  ASSERT_EQ(Sh(std::string("tiffcp -c ") + C.Compression + " " + C.Order + " -r " + std::to_string(C.Rows) + " " +
               Base + ".tif " + Path),
            0);
  const TRGB Oracle = TiffOracle(Path);
  // Only the RGB kind can be held to the source; the gray, bilevel and quantized kinds change the
  // pixels, so those are checked against tiff2rgba alone.
  if (std::string(C.Kind.Name) == "rgb") {
    ASSERT_TRUE(SamePixels(Source, Oracle));
  }
  auto Image = ReadFileWith(TIFRead, Path);
  // Besides the pixels, the pixel format must match the kind.
  EXPECT_EQ(Image->PixelFormat(), C.Kind.Format);
  EXPECT_TRUE(SamePixels(Oracle, FromGraphic(*Image)));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TIFFixture, ::testing::ValuesIn(TIFCases()), [](const auto& Info) {
  // Order + 1 skips the dash, giving names such as rgb_packbits_B_7.
  return std::string(Info.param.Kind.Name) + "_" + Info.param.Compression + "_" + (Info.param.Order + 1) + "_" +
         std::to_string(Info.param.Rows);
});

// Pillow writes the CMYK and RGBA files; both must come back as the source, the CMYK one also
// through tiff2rgba.
TEST(TIFReader, CMYKAndRGBAFromPillow) {
  const std::string Base = FmtDir() + "/tif_pil";
  const TRGB Source = Pattern(10, 6, 21);
  WriteFileBytes(Base + ".ppm", MakePPM(Source));
  ASSERT_EQ(Sh(std::string(Py) + " -c \"from PIL import Image; im = Image.open('" + Base +
               ".ppm'); im.convert('CMYK').save('" + Base + "_cmyk.tif'); im.convert('RGBA').save('" + Base +
               "_rgba.tif')\""),
            0);
  EXPECT_TRUE(SamePixels(Source, TiffOracle(Base + "_cmyk.tif")));
  EXPECT_TRUE(SamePixels(Source, FromGraphic(*ReadFileWith(TIFRead, Base + "_cmyk.tif"))));
  EXPECT_TRUE(SamePixels(Source, FromGraphic(*ReadFileWith(TIFRead, Base + "_rgba.tif"))));
}

TEST(TIFReader, PagesOfAMultiPageFile) {
  const std::string Base = FmtDir() + "/tif_pages";
  std::vector<TRGB> Pages = {Pattern(5, 4, 1), Pattern(6, 3, 2), Pattern(7, 2, 3)};
  std::string List;
  for (size_t I = 0; I < Pages.size(); ++I) {
    const std::string P = Base + std::to_string(I);
    WriteFileBytes(P + ".ppm", MakePPM(Pages[I]));
    ASSERT_EQ(Sh("pamtotiff -truecolor " + P + ".ppm > " + P + ".tif 2>/dev/null"), 0);
    List += P + ".tif ";
  }
  // tiffcp joins the three single-page files into one file of three directories.
  ASSERT_EQ(Sh("tiffcp " + List + Base + ".tif"), 0);
  TPGImageInfo Info;
  {
    TFileStream S(Base + ".tif", fmOpenRead);
    TIFGetInfo(&S, 0, Info);
  }
  // With PGTIFMultiImage unset only the first directory is counted and index 1 is refused.
  EXPECT_EQ(Info.ImageCount, 1);
  EXPECT_EQ(MessageOf([&] { ReadFileWith(TIFRead, Base + ".tif", 1); }), "TIFF: Index invalid");
  // A global setting, turned off again at the end of the test.
  PGTIFMultiImage = true;
  {
    TFileStream S(Base + ".tif", fmOpenRead);
    TIFGetInfo(&S, 0, Info);
  }
  EXPECT_EQ(Info.ImageCount, 3);
  // Each index reads its own page at its own size; -1 is refused like an index past the end.
  for (int I = 0; I < 3; ++I) EXPECT_TRUE(SamePixels(Pages[size_t(I)], FromGraphic(*ReadFileWith(TIFRead, Base + ".tif", I))));
  EXPECT_EQ(MessageOf([&] { ReadFileWith(TIFRead, Base + ".tif", -1); }), "TIFF: Index invalid");
  PGTIFMultiImage = false;
}

// A little-endian TIFF of one IFD with the given entries (tag, type, count,
// value) and extra bytes placed after the IFD (at offset ExtraAt).
struct TTag {
  uint16_t Tag, Type;
  uint32_t Count, Value;
};

// Header II, 42 and the first IFD at offset 8; then the entry count, 12 bytes per entry, and Next
// as the offset of the following IFD, where 0 ends the chain.
std::string MakeTIFF(const std::vector<TTag>& Tags, const std::string& Extra = "", uint32_t Next = 0) {
  std::string S = "II";
  auto U16 = [&](uint16_t V) { S += char(V & 0xFF); S += char(V >> 8); };
  auto U32 = [&](uint32_t V) { for (int I = 0; I < 4; ++I) S += char((V >> (8 * I)) & 0xFF); };
  U16(42);
  U32(8);
  U16(uint16_t(Tags.size()));
  for (const TTag& T : Tags) {
    U16(T.Tag);
    U16(T.Type);
    U32(T.Count);
    // A single SHORT fills the first two bytes of the value field; every other entry writes Value
    // as a 32-bit number, so two SHORTs come packed, e.g. 0x00080008 for 8 and 8.
    if (T.Type == 3 && T.Count == 1) {
      U16(uint16_t(T.Value));
      U16(0);
    } else {
      U32(T.Value);
    }
  }
  U32(Next);
  // Extra begins at ExtraAt(Tags.size()).
  return S + Extra;
}

// Where MakeTIFF puts its extra bytes.
uint32_t ExtraAt(size_t Tags) { return uint32_t(8 + 2 + 12 * Tags + 4); }

// A 2 x 2 8-bit gray image with one strip of 4 bytes after the IFD.
std::vector<TTag> GrayTags(size_t Count = 8) {
  // Count must equal the number of entries in the final tag list, since the strip offset is
  // computed from it: with 8 entries the pixels start at 8 + 2 + 96 + 4 = 110. No byte count of
  // the strip is given.
  return {{256, 3, 1, 2}, {257, 3, 1, 2}, {258, 3, 1, 8}, {259, 3, 1, 1},
          {262, 3, 1, 1}, {273, 4, 1, ExtraAt(Count)}, {277, 3, 1, 1}, {278, 3, 1, 2}};
}

// Reads Bytes with the given warning policy and image index and returns the message thrown, or an
// empty string when the read succeeds.
std::string ReadMessage(const std::string& Bytes, int Policy = 3, int Index = 0) {
  return MessageOf([&] {
    TReadOnlyMemoryStream S(Bytes.data(), int64_t(Bytes.size()));
    TPixelGraphic Image;
    Image.SetWarningPolicy(Byte(Policy));
    TIFRead(&S, &Image, Index, nullptr);
  });
}

// Replaces the entry with the same tag in place, keeping the count; otherwise adds it and re-sorts
// by tag, so the directory stays in ascending tag order and grows by one entry.
std::vector<TTag> With(std::vector<TTag> Tags, TTag Change) {
  for (TTag& T : Tags)
    if (T.Tag == Change.Tag) {
      T = Change;
      return Tags;
    }
  Tags.push_back(Change);
  std::sort(Tags.begin(), Tags.end(), [](const TTag& A, const TTag& B) { return A.Tag < B.Tag; });
  return Tags;
}

// Removes every entry with that tag, so the count drops.
std::vector<TTag> Without(std::vector<TTag> Tags, uint16_t Tag) {
  Tags.erase(std::remove_if(Tags.begin(), Tags.end(), [&](const TTag& T) { return T.Tag == Tag; }), Tags.end());
  return Tags;
}

TEST(TIFReader, MalformedFiles) {
  const std::string Pixels = "\x10\x20\x30\x40";
  const std::string Good = MakeTIFF(GrayTags(), Pixels);
  // The unchanged file must read cleanly, so each failure below comes from its one change.
  ASSERT_EQ(ReadMessage(Good), "");
  std::string BadOrder = Good;
  BadOrder[0] = 'X';
  std::string Bad42 = Good;
  Bad42[2] = 43;
  // Tag lists that keep 8 entries keep the strip where GrayTags put it.
  auto Seven = [&](std::vector<TTag> T) { return With(T, {278, 3, 1, 2}); };
  // Cases that drop a tag add tag 254 with value 0 in its place, keeping 8 entries and the strip
  // at offset 110.
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Message;
  } Cases[] = {
      {"byte order", BadOrder, "TIFF: Not a TIF file"},
      {"not 42", Bad42, "TIFF: Not a TIF file"},
      {"short header", Good.substr(0, 5), "Stream read error"},
      {"ASCII width", MakeTIFF(With(GrayTags(), {256, 2, 1, 2}), Pixels), "TIFF: Unsupported field Type: 2"},
      {"no SamplesPerPixel", MakeTIFF(With(Without(GrayTags(), 277), {254, 4, 1, 0}), Pixels), "TIFF: Invalid SamplesPerPixel"},
      {"BitsPerSample count", MakeTIFF(With(GrayTags(), {258, 3, 2, 0x00080008}), Pixels), "TIFF: Invalid count of SamplesPerPixel"},
      {"5 bits", MakeTIFF(With(GrayTags(), {258, 3, 1, 5}), Pixels), "TIFF: Invalid SamplesPerPixel"},
      {"planar", MakeTIFF(Seven(With(GrayTags(9), {284, 3, 1, 2})), Pixels), "TIFF: PlanarConfiguration invalid"},
      {"no compression", MakeTIFF(With(Without(GrayTags(), 259), {254, 4, 1, 0}), Pixels), "TIFF: Unsupported compression 0"},
      {"LZW", MakeTIFF(With(GrayTags(), {259, 3, 1, 5}), Pixels), "TIFF: Unsupported compression LZW"},
      {"Group 4", MakeTIFF(With(GrayTags(), {259, 3, 1, 4}), Pixels), "TIFF: Unsupported compression Group 4 Fax"},
      {"tiled: no RowsPerStrip, no strips", MakeTIFF(With(Without(Without(GrayTags(), 278), 273), {322, 3, 1, 16})),
       "TIFF: Invalid RowsPerStrip"},
      {"strip count", MakeTIFF(With(GrayTags(), {273, 3, 2, (ExtraAt(8) << 16) | ExtraAt(8)}), Pixels),
       "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip"},
      {"one strip, RowsPerStrip 1, policy 3", MakeTIFF(With(GrayTags(), {278, 3, 1, 1}), Pixels),
       "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip"},
      {"huge strip array", MakeTIFF(With(GrayTags(), {273, 4, 0x40000000, 8}), Pixels), "Stream read error"},
      {"strip beyond the file", MakeTIFF(With(GrayTags(), {273, 4, 1, 0x7FFFFFF0}), Pixels), "Stream read error"},
      {"huge width", MakeTIFF(With(GrayTags(), {256, 4, 1, 0xFFFFFFFF}), Pixels), "TIFF: Invalid size of Image"},
      {"PackBits past the row", MakeTIFF(With(GrayTags(), {259, 3, 1, 32773}), "\x02\x01\x02\x03"),
       "TIFF (PackBits): Invalid count of bytes in row 0"},
      {"PackBits run past the row", MakeTIFF(With(GrayTags(), {259, 3, 1, 32773}), "\x01\x01\x02\xFE\x05"),
       "TIFF (PackBits): Invalid count of bytes in row 1"},
      {"PackBits at the end of the stream", MakeTIFF(With(GrayTags(), {259, 3, 1, 32773}), "\x01\x01\x02\x00"),
       "Stream read error"},
  };
  // Strip counts: with height 2 and RowsPerStrip 2, (2 + 2 - 1) div 2 = 1 strip is expected, so
  // two offsets are refused; with RowsPerStrip 1 two are expected and one is given, which policy 3
  // refuses. PackBits: 0x02 asks for 3 literal bytes in a 2-byte row; in row 1, 0xFE asks for a
  // run of 3; 0x00 asks for one byte past the end.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ReadMessage(C.Bytes), C.Message);
  }
  // Good holds one directory, so index 1 and -1 are both refused.
  EXPECT_EQ(ReadMessage(Good, 3, 1), "TIFF: Index invalid");
  EXPECT_EQ(ReadMessage(Good, 3, -1), "TIFF: Index invalid");
}

TEST(TIFReader, StripsAndSizesTakenSoundly) {
  const std::string Pixels = "\x10\x20\x30\x40";
  const struct {
    const char* Name;
    std::vector<TTag> Tags;
  } Cases[] = {
      {"RowsPerStrip 2^32 - 1", With(GrayTags(), {278, 4, 1, 0xFFFFFFFF})},
      {"RowsPerStrip 2^31", With(GrayTags(), {278, 4, 1, 0x80000000})},
      {"RowsPerStrip beyond the height", With(GrayTags(), {278, 3, 1, 4096})},
      {"RowsPerStrip 0, one strip", With(GrayTags(), {278, 3, 1, 0})},
      {"no RowsPerStrip, one strip", With(Without(GrayTags(), 278), {254, 4, 1, 0})},
  };
  // Each case has height 2 and one strip offset; a huge, zero, oversized or missing RowsPerStrip
  // must still read the 4 bytes as one strip of two rows, 0x10 0x20 then 0x30 0x40.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string F = MakeTIFF(C.Tags, Pixels);
    TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
    TPixelGraphic Image;
    TIFRead(&S, &Image, 0, nullptr);
    EXPECT_EQ(Image.GetPixel(0, 0), 0x10u);
    EXPECT_EQ(Image.GetPixel(1, 1), 0x40u);
  }
  // ImageLength 0: an empty image, nothing read.
  const std::string Empty = MakeTIFF(With(GrayTags(), {257, 3, 1, 0}));
  // The file ends exactly at the strip offset, 110, so any read of pixels would fail.
  TReadOnlyMemoryStream S(Empty.data(), int64_t(Empty.size()));
  TPixelGraphic Image;
  TIFRead(&S, &Image, 0, nullptr);
  EXPECT_TRUE(Image.Empty());
}

// One strip where two are expected: policy 0 reads on silently, policy 2 asks and stops on Cancel
// but goes on with OK, policy 1 shows the warning and still fails.
TEST(TIFReader, OneStripTooFewRowsAsksByPolicy) {
  const std::string F = MakeTIFF(With(GrayTags(), {278, 3, 1, 1}), "\x10\x20\x30\x40");
  EXPECT_EQ(ReadMessage(F, 0), "");
  {
    TBoxAnswer Box(idCancel);
    EXPECT_EQ(ReadMessage(F, 2), "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip");
    EXPECT_EQ(Box.LastCaption, "TIFF-Warning");
  }
  TBoxAnswer Box(idOK);
  EXPECT_EQ(ReadMessage(F, 2), "");
  EXPECT_EQ(ReadMessage(F, 1), "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip");
  // Count 2: the policy 2 read and the policy 1 read each showed the warning once.
  EXPECT_EQ(Box.Count, 2);
}

// Above 3 the warning is shown and the read goes on, with every row taken
// from the one strip (the value is kept, not clamped to 3).
TEST(TIFReader, OneStripTooFewRowsGoesOnAbovePolicy3) {
  const std::string F = MakeTIFF(With(GrayTags(), {278, 3, 1, 1}), "\x10\x20\x30\x40");
  for (int Policy : {4, 255}) {
    TBoxAnswer Ok(idOK);
    TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
    TPixelGraphic Image;
    Image.SetWarningPolicy(Byte(Policy));
    // Policies above 3 are stored as given.
    EXPECT_EQ(Image.WarningPolicy(), Policy);
    TIFRead(&S, &Image, 0, nullptr);
    EXPECT_EQ(Ok.Count, 1) << Policy;
    EXPECT_EQ(Ok.LastCaption, "TIFF-Warning");
    // Row 1 comes from bytes 2 and 3 of the single strip.
    EXPECT_EQ(Image.GetPixel(0, 1), 0x30u) << Policy;
    EXPECT_EQ(Image.GetPixel(1, 1), 0x40u) << Policy;
  }
}

TEST(TIFReader, PalettesAndInterpretations) {
  // 4-bit palette with a colour map of 768 values (more than 16 entries).
  std::string Map;
  for (int C = 0; C < 3; ++C)
    for (int I = 0; I < 256; ++I) {
      // Red rises with the index, green falls, blue stays 7; each 8-bit value sits in the high
      // byte of its 16-bit entry.
      const int V = (C == 0 ? I : C == 1 ? 255 - I : 7) * 256;
      Map += char(V & 0xFF);
      Map += char(V >> 8);
    }
  // 2 x 1, 4 bits per sample, photometric 3 (palette), and a colour map of 768 values at
  // ExtraAt(9).
  std::vector<TTag> Tags = {{256, 3, 1, 2}, {257, 3, 1, 1}, {258, 3, 1, 4},           {259, 3, 1, 1},
                            {262, 3, 1, 3}, {273, 4, 1, 0}, {277, 3, 1, 1},           {278, 3, 1, 1},
                            {320, 3, 768, ExtraAt(9)}};
  // The strip sits after the map's 768 two-byte values, 1536 bytes.
  Tags[5].Value = ExtraAt(9) + 1536;
  // 0x3F holds the two 4-bit pixels: 3, then 15.
  const std::string F = MakeTIFF(Tags, Map + "\x3F");
  TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
  TPixelGraphic Image;
  TIFRead(&S, &Image, 0, nullptr);
  // The 768 values are three channels of 256; a 4-bit image keeps the first 16 entries, so index 3
  // is (3, 255 - 3, 7).
  EXPECT_EQ(Image.PaletteCount(), 16);
  EXPECT_EQ(Image.GetPixelColor(0, 0), RGB(3, 252, 7));
  EXPECT_EQ(Image.GetPixelColor(1, 0), RGB(15, 240, 7));

  // 1-bit WhiteIsZero: a 0 bit is white (index 1).
  const std::string W = MakeTIFF(With(With(GrayTags(), {258, 3, 1, 1}), {262, 3, 1, 0}), std::string("\x40\x00", 2));
  TReadOnlyMemoryStream SW(W.data(), int64_t(W.size()));
  TIFRead(&SW, &Image, 0, nullptr);
  EXPECT_EQ(Image.GetPixel(0, 0), 1u);
  EXPECT_EQ(Image.GetPixel(1, 0), 0u);

  TPGImageInfo Info;
  // TIFGetInfo still describes an LZW file that TIFRead refuses.
  const std::string L = MakeTIFF(With(GrayTags(), {259, 3, 1, 5}));
  TReadOnlyMemoryStream SL(L.data(), int64_t(L.size()));
  TIFGetInfo(&SL, 0, Info);
  EXPECT_EQ(Info.Details, "I, LZW, BlackIsZero");
  EXPECT_EQ(Info.Remark, "(Unsupported compression)");
  EXPECT_EQ(Info.Colors, "256");
  // Colour counts of deep images shift no further than 63 bits.
  EXPECT_EQ(PowerOfTwoText(63), "9223372036854775808");
  EXPECT_EQ(PowerOfTwoText(64), "?");
  EXPECT_EQ(PowerOfTwoText(1000), "?");
}

TEST(TIFReader, SelfLinkedDirectories) {
  PGTIFMultiImage = true;
  const std::string F = MakeTIFF(GrayTags(), "\x10\x20\x30\x40", 8);  // next IFD: itself
  TPGImageInfo Info;
  TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
  TIFGetInfo(&S, 0, Info);
  // The self-link adds no second image, so the count stays 1 and index 1 is refused.
  EXPECT_EQ(Info.ImageCount, 1);
  EXPECT_EQ(ReadMessage(F), "");
  EXPECT_EQ(ReadMessage(F, 3, 1), "TIFF: Index invalid");
  // A next offset far beyond the end of the stream also leaves the chain at one image.
  const std::string Beyond = MakeTIFF(GrayTags(), "\x10\x20\x30\x40", 0x7FFFFFFF);
  TReadOnlyMemoryStream SB(Beyond.data(), int64_t(Beyond.size()));
  TIFGetInfo(&SB, 0, Info);
  EXPECT_EQ(Info.ImageCount, 1);
  PGTIFMultiImage = false;
}

// --- writer ---

std::string WriteBytes(TPixelGraphic* Image) {
  // Writes Image into memory and returns every byte of the stream.
  TMemoryStream S;
  TIFWrite(&S, Image, nullptr);
  return std::string(static_cast<const char*>(S.Memory()), size_t(S.Size()));
}

TEST(TIFWriter, LayoutOfTheFile) {
  auto Image = ToGraphic(Pattern(100, 100, 4));
  // 8-byte header, a 13-entry directory of 2 + 156 + 4 = 162 bytes, 6 and 16 further bytes, and
  // 100 x 100 x 3 = 30000 pixel bytes: 30192 in all.
  EXPECT_EQ(WriteBytes(Image.get()).size(), size_t(8 + (2 + 13 * 12 + 4) + 6 + 16 + 30000));
  PGTIFByteOrderMM = true;
  // PGTIFByteOrderMM switches the header to big-endian; it is turned off right after.
  EXPECT_EQ(WriteBytes(Image.get()).substr(0, 4), std::string("MM\x00\x2A", 4));
  PGTIFByteOrderMM = false;

  std::vector<Byte> Out;
  const Byte Row1[] = {1, 2, 2, 3};
  PackBitsRow(Row1, 4, Out);
  // Four bytes where only a pair repeats stay one literal packet: header 3, then the bytes.
  EXPECT_EQ(Out, (std::vector<Byte>{3, 1, 2, 2, 3}));
  Out.clear();
  const std::vector<Byte> Same(200, 9);
  PackBitsRow(Same.data(), 200, Out);
  // 200 equal bytes: 0x81 repeats 9 for 257 - 129 = 128 bytes and 0xB9 for 257 - 185 = 72, 200 in
  // all.
  EXPECT_EQ(Out, (std::vector<Byte>{0x81, 9, 0xB9, 9}));

  PGTIFCMYK = true;
  TPixelGraphic Red;
  Red.SetFormatAndSize(1, 1, pgf24Bit);
  Red.SetPixel(0, 0, RGB(255, 0, 0));
  const std::string C = WriteBytes(&Red);
  // Pure red written as CMYK ends the file with C 0, M 255, Y 255, K 0.
  EXPECT_EQ(C.substr(C.size() - 4), std::string("\x00\xFF\xFF\x00", 4));
  PGTIFCMYK = false;

  TPixelGraphic Empty;
  EXPECT_EQ(MessageOf([&] { WriteBytes(&Empty); }), "TIFF: Width = 0 or Height = 0");
  // Compression 5 is refused by the writer.
  PGTIFCompression = 5;
  EXPECT_EQ(MessageOf([&] { WriteBytes(Image.get()); }), "TIFF: Internal Error");
  PGTIFCompression = 1;
  // A refused image leaves the caller's stream as it was.
  for (TPixelGraphic* Refused : {&Empty, Image.get()}) {
    if (Refused != &Empty) PGTIFCompression = 5;
    TMemoryStream S;
    S.WriteBuffer("keep", 4);
    EXPECT_NE(MessageOf([&] { TIFWrite(&S, Refused, nullptr); }), "");
    EXPECT_EQ(S.Size(), 4);
    EXPECT_EQ(S.Position(), 4);
    PGTIFCompression = 1;
  }
}

// One 24-bit picture and five indexed ones of the same size, covering 1-bit, both 4-bit and both
// 8-bit palette kinds.
std::vector<std::pair<std::string, std::unique_ptr<TPixelGraphic>>> WriterImages() {
  std::vector<std::pair<std::string, std::unique_ptr<TPixelGraphic>>> R;
  const TRGB P = Pattern(150, 90, 8);
  R.emplace_back("24", ToGraphic(P));
  struct {
    const char* Name;
    TPGPixelFormat Format;
    TPGPaletteKind Kind;
  } Kinds[] = {{"1bw", pgf1Bit, pkBlackWhite}, {"4gray", pgf4Bit, pkGray16}, {"4sys", pgf4Bit, pkSystem16},
               {"8gray", pgf8Bit, pkGray256},  {"8custom", pgf8Bit, pkCustom}};
  for (const auto& K : Kinds) {
    auto G = std::make_unique<TPixelGraphic>();
    G->SetFormatAndSize(P.W, P.H, K.Format);
    if (K.Kind == pkCustom) {
      G->SetPaletteCount(20);
      for (int I = 0; I < 20; ++I) G->SetPaletteEntry(I, RGB(I * 10, 255 - I * 5, I));
    } else {
      G->SetPaletteKind(K.Kind);
    }
    const int N = G->PaletteCount();
    for (int Y = 0; Y < P.H; ++Y)
      for (int X = 0; X < P.W; ++X) G->SetPixel(X, Y, uint32_t((X * 7 + Y * 3 + X / 5) % N));
    R.emplace_back(K.Name, std::move(G));
  }
  return R;
}

TEST(TIFWriter, LibtiffReadsWhatWeWrite) {
  // 8 settings, each over all six images; Options turns on WhiteIsZero and CMYK together.
  for (int Compression : {1, 32773})
    for (bool MM : {false, true})
      for (bool Options : {false, true}) {
        PGTIFCompression = Compression;
        PGTIFByteOrderMM = MM;
        PGTIFWhiteIsZero = PGTIFCMYK = Options;
        for (auto& [Name, Image] : WriterImages()) {
          SCOPED_TRACE(Name + " compression " + std::to_string(Compression) + (MM ? " MM" : " II") +
                       (Options ? " WhiteIsZero CMYK" : ""));
          const std::string Path = FmtDir() + "/tifw_" + Name + ".tif";
          {
            TSafeFileStream S(Path);
            TIFWrite(&S, Image.get(), nullptr);
            S.Commit();
          }
          // Only tiffinfo's stderr is kept; the end marker makes a silent run read exactly end and
          // a newline, so any warning fails the check.
          const std::string Warnings = ShOut("tiffinfo -D " + Path + " 2>&1 >/dev/null; echo end");
          EXPECT_EQ(Warnings, "end\n");
          const TRGB Expected = FromGraphic(*Image);
          // libtiff turns CMYK into RGB by its own formula ((255 - K) (255 - C) / 255), which
          // is not the inverse of the one the file was written with: only our reader checks those.
          if (!(Options && Name == "24")) {
            EXPECT_TRUE(SamePixels(Expected, TiffOracle(Path)));
          }
          EXPECT_TRUE(SamePixels(Expected, FromGraphic(*ReadFileWith(TIFRead, Path))));
        }
      }
  // The globals are reset so later tests write with the usual settings.
  PGTIFCompression = 1;
  PGTIFByteOrderMM = PGTIFWhiteIsZero = PGTIFCMYK = false;
}

TEST(TIFWriter, SeveralImagesInOneChain) {
  auto A = ToGraphic(Pattern(3, 3, 1));
  auto B = ToGraphic(Pattern(4, 5, 2));
  const std::string Path = FmtDir() + "/tifw_multi.tif";
  {
    TSafeFileStream S(Path);
    // State is shared by the calls, which run in this order: begin, one call per image, end.
    TTIFWriteState State;
    TIFBeginWrite(&S, State);
    TIFWriteImage(&S, A.get(), State, nullptr);
    TIFWriteImage(&S, B.get(), State, nullptr);
    TIFEndWrite(&S, State);
    S.Commit();
  }
  // tiffinfo must find two directories in the chain.
  EXPECT_EQ(ShOut("tiffinfo " + Path + " 2>/dev/null | grep -c 'TIFF Directory'"), "2\n");
  PGTIFMultiImage = true;
  EXPECT_TRUE(SamePixels(FromGraphic(*A), FromGraphic(*ReadFileWith(TIFRead, Path, 0))));
  EXPECT_TRUE(SamePixels(FromGraphic(*B), FromGraphic(*ReadFileWith(TIFRead, Path, 1))));
  PGTIFMultiImage = false;
}

}  // namespace
