// TGA reader against pamtotga/tgatoppm and hand-made files in the four
// origins; the writer read back by tgatoppm.
#include "FmtTestUtil.h"
#include "imaging/TGAFormat.h"

namespace {

// One pamtotga conversion: Args go to pamtotga, Colors and Gray are passed to Pattern for the
// source picture, and Format is the pixel format TGARead must produce from the file.
struct TTGACase {
  const char* Name;
  const char* Args;
  int Colors;
  bool Gray;
  TPGPixelFormat Format;
};

// True colour, colour-mapped and mono, each raw and run-length; colour-mapped and mono files are
// expected as 8-bit images, true colour as 24-bit.
const TTGACase TGACases[] = {
    {"rgb_rle", "-rgb", 0, false, pgf24Bit},
    {"rgb_raw", "-rgb -norle", 0, false, pgf24Bit},
    {"cmap_rle", "-cmap", 50, false, pgf8Bit},
    {"cmap_raw", "-cmap -norle", 50, false, pgf8Bit},
    {"mono_raw", "-mono -norle", 0, true, pgf8Bit},
    {"mono_rle", "-mono", 0, true, pgf8Bit},
};

class TGAFixture : public ::testing::TestWithParam<TTGACase> {};

TEST_P(TGAFixture, ReadsAsTgatoppmDoes) {
  const TTGACase& C = GetParam();
  const std::string Base = FmtDir() + "/tga_" + C.Name;
  const TRGB Source = Pattern(31, 12, 4, C.Colors, C.Gray);
  WriteFileBytes(Base + ".ppm", C.Gray ? MakePGM(Source) : MakePPM(Source));
  // Stderr is discarded; only the exit status is checked, and a failing conversion stops this
  // case.
  ASSERT_EQ(Sh(std::string("pamtotga ") + C.Args + " " + Base + ".ppm > " + Base + ".tga 2>/dev/null"), 0);
  const TRGB Oracle = ParsePNM(ShOut("tgatoppm " + Base + ".tga"));
  // The oracle must first reproduce the source exactly, so that a later mismatch points at TGARead
  // and not at the netpbm round trip.
  ASSERT_TRUE(SamePixels(Source, Oracle));
  auto Image = ReadFileWith(TGARead, Base + ".tga");
  EXPECT_EQ(Image->PixelFormat(), C.Format);
  if (C.Gray) {
    // Mono files must also carry the 256-step gray palette, not only an 8-bit format.
    EXPECT_EQ(Image->PaletteKind(), pkGray256);
  }
  EXPECT_TRUE(SamePixels(Oracle, FromGraphic(*Image)));
}

// Test names come from the Name field, e.g. Fixtures/TGAFixture.ReadsAsTgatoppmDoes/cmap_rle.
INSTANTIATE_TEST_SUITE_P(Fixtures, TGAFixture, ::testing::ValuesIn(TGACases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A true-colour file of Picture, stored with the given origin and depth,
// raw or in run-length packets (one literal packet per row, plus a run packet
// that crosses from one row into the next).
std::string MakeTGA(const TRGB& P, int Origin, int Depth, bool RLE) {
  // An 18-byte header, zero apart from the fields set below; only the low bytes of width and
  // height are written, so each side of P must be under 256.
  std::string S(18, '\0');
  // Image type 10 is run-length true colour, 2 is raw true colour.
  S[2] = char(RLE ? 10 : 2);
  S[12] = char(P.W);
  S[14] = char(P.H);
  S[16] = char(Depth);
  // Byte 17 holds the origin bits used below: 0x20 for rows top to bottom, 0x10 for pixels right
  // to left.
  S[17] = char(Origin);
  std::vector<std::string> Pixels;
  for (int R = 0; R < P.H; ++R) {
    // Without 0x20 the rows are stored bottom-up: for H = 4, stored row 0 is picture row 3.
    const int Y = (Origin & 0x20) ? R : P.H - 1 - R;
    for (int I = 0; I < P.W; ++I) {
      // With 0x10 each row is stored from the right: for W = 5, stored pixel 0 is column 4.
      const int X = (Origin & 0x10) ? P.W - 1 - I : I;
      const Byte* C = P.At(X, Y);
      std::string V;
      if (Depth == 16) {
        // 16-bit pixels keep the top 5 bits of each channel, red in bits 10 to 14, green 5 to 9,
        // blue 0 to 4, low byte first; e.g. red 255 alone gives 31 << 10 = 0x7C00, bytes 00 7C.
        const int W = ((C[0] >> 3) << 10) | ((C[1] >> 3) << 5) | (C[2] >> 3);
        V = {char(W & 0xFF), char(W >> 8)};
      } else {
        // 24- and 32-bit pixels are stored blue, green, red; 32-bit adds a fourth byte of 0x80.
        V = {char(C[2]), char(C[1]), char(C[0])};
        if (Depth == 32) V += char(0x80);
      }
      Pixels.push_back(V);
    }
  }
  if (!RLE) {
    for (const auto& V : Pixels) S += V;
    return S;
  }
  for (size_t K = 0; K < Pixels.size();) {
    // Equal neighbours become run packets, which may cross rows.
    size_t N = 1;
    while (K + N < Pixels.size() && N < 128 && Pixels[K + N] == Pixels[K]) ++N;
    if (N > 1) {
      // A run packet: the high bit plus count minus one, so 5 equal pixels give 0x84 followed by
      // the pixel once; N never exceeds 128.
      S += char(0x80 | (N - 1));
      S += Pixels[K];
    } else {
      // A literal packet takes pixels while each differs from the one before, so it ends where two
      // equal neighbours can open the next run; its header is count minus one without the high
      // bit.
      N = 1;
      while (K + N < Pixels.size() && N < 128 && Pixels[K + N] != Pixels[K + N - 1]) ++N;
      S += char(N - 1);
      for (size_t I = 0; I < N; ++I) S += Pixels[K + I];
    }
    K += N;
  }
  return S;
}

TEST(TGAReader, FourOriginsRawAndRLE) {
  TRGB P = Pattern(5, 4, 2, 3);  // few colours: runs that cross rows
  // 24 combinations: three depths, four origins, raw and run-length, each read back from memory.
  for (int Depth : {16, 24, 32})
    for (int Origin : {0x00, 0x10, 0x20, 0x30})
      for (bool RLE : {false, true}) {
        SCOPED_TRACE("depth " + std::to_string(Depth) + " origin " + std::to_string(Origin) + (RLE ? " rle" : ""));
        const std::string F = MakeTGA(P, Origin, Depth, RLE);
        TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
        TPixelGraphic Image;
        TGARead(&S, &Image, 0, nullptr);
        TRGB Expected = P;
        if (Depth == 16)
          for (Byte& B : Expected.Pixels) B = Byte(B & 0xF8);
        EXPECT_TRUE(SamePixels(Expected, FromGraphic(Image)));
        // tgatoppm agrees where it reads the origin bits (it ignores right-to-left).
        if ((Origin & 0x10) == 0 && Depth != 16) {
          const std::string Path = FmtDir() + "/tga_origin.tga";
          WriteFileBytes(Path, F);
          EXPECT_TRUE(SamePixels(Expected, ParsePNM(ShOut("tgatoppm " + Path))));
        }
      }
}

TEST(TGAReader, ColourMaps) {
  // 8-bit with a colour map of 300 16-bit entries starting at index 2: 256
  // palette entries; the pixels follow all 300 entries.
  std::string F(18, '\0');
  // Colour map type 1, image type 1 (colour-mapped); bytes 3 and 4 give the first entry 2, bytes 5
  // and 6 the length 300, byte 7 the entry size 16; the image is 2 x 1 at 8 bits after a 3-byte ID
  // field.
  F[1] = 1;
  F[2] = 1;
  F[3] = 2;
  F[5] = char(300 & 0xFF);
  F[6] = char(300 >> 8);
  F[7] = 16;
  F[12] = 2;
  F[14] = 1;
  F[16] = 8;
  F[0] = 3;
  F += "abc";  // the ID field
  // Entry 2 is 0x7C00, full red, and entry 3 is 0x001F, full blue; every other entry is zero.
  for (int I = 0; I < 300; ++I) F += (I == 2 ? std::string("\x00\x7C", 2) : I == 3 ? std::string("\x1F\x00", 2) : std::string(2, '\0'));
  // The two pixels, indices 0 and 1.
  F += std::string("\x00\x01", 2);
  TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
  TPixelGraphic Image;
  TGARead(&S, &Image, 0, nullptr);
  EXPECT_EQ(Image.PaletteCount(), 256);
  // Pixel 0 shows stored entry 2 and pixel 1 stored entry 3, so palette index 0 begins at the
  // first entry; a full 5-bit channel, 31, becomes 31 << 3 = 248.
  EXPECT_EQ(Image.GetPixelColor(0, 0), RGB(248, 0, 0));
  EXPECT_EQ(Image.GetPixelColor(1, 0), RGB(0, 0, 248));

  // First entry beyond the length: no entries, the 256 grays.
  std::string G(18, '\0');
  G[1] = 1;
  G[2] = 1;
  // First entry 9 with a length of 4; the 12 bytes of 0x05 are the four 24-bit entries, then comes
  // the one pixel, 7.
  G[3] = 9;
  G[5] = 4;
  G[7] = 24;
  G[12] = 1;
  G[14] = 1;
  G[16] = 8;
  G += std::string(12, '\x05') + "\x07";
  TReadOnlyMemoryStream SG(G.data(), int64_t(G.size()));
  TGARead(&SG, &Image, 0, nullptr);
  EXPECT_EQ(Image.PaletteKind(), pkGray256);
  // With no palette entries taken, the pixel keeps its stored index.
  EXPECT_EQ(Image.GetPixel(0, 0), 7u);
}

TEST(TGAReader, MalformedFiles) {
  // Pixel depth 15, with image type 0 and every other field zero.
  std::string Depth(18, '\0');
  Depth[16] = 15;
  // A 1 x 1 8-bit file with a colour map of two 8-bit entries.
  std::string Entry(18, '\0');
  Entry[1] = 1;
  Entry[5] = 2;
  Entry[7] = 8;
  Entry[16] = 8;
  Entry[12] = Entry[14] = 1;
  // Both 4 x 4 at 24 bits; the cases below cut 5 bytes from their ends, which the raw reader
  // reports as a stream error and the packet reader as an early end.
  std::string Short = MakeTGA(Pattern(4, 4, 1), 0, 24, false);
  std::string ShortRLE = MakeTGA(Pattern(4, 4, 1), 0, 24, true);
  // Width and height 65535 in a header with no pixels behind it.
  std::string Big(18, '\0');
  Big[12] = Big[13] = Big[14] = Big[15] = char(0xFF);
  Big[16] = 24;
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Message;
  } Cases[] = {
      {"depth 15", Depth, "TGA: Not supported subformat"},
      {"entry size 8", Entry + std::string(10, '\0'), "TGA: Not supported subformat"},
      {"short header", std::string(10, '\0'), "Stream read error"},
      {"raw rows cut short", Short.substr(0, Short.size() - 5), "Stream read error"},
      {"packets cut short", ShortRLE.substr(0, ShortRLE.size() - 5), "TGA: Unexpected end of file"},
      {"65535 x 65535 from 18 bytes", Big, "TGA: Invalid size of Image"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TReadOnlyMemoryStream S(C.Bytes.data(), int64_t(C.Bytes.size()));
    TPixelGraphic Image;
    EXPECT_EQ(MessageOf([&] { TGARead(&S, &Image, 0, nullptr); }), C.Message);
  }
  // Short is a whole valid file holding one image, so index 1 is refused by both the reader and
  // TGAGetInfo.
  TReadOnlyMemoryStream S(Short.data(), int64_t(Short.size()));
  TPixelGraphic Image;
  EXPECT_EQ(MessageOf([&] { TGARead(&S, &Image, 1, nullptr); }), "TGA: Index invalid");
  TPGImageInfo Info;
  EXPECT_EQ(MessageOf([&] { TGAGetInfo(&S, 1, Info); }), "TGA: Invalid value for Index");
  std::string Type0 = Short;
  // Image type 0 is refused by TGAGetInfo but still read by TGARead.
  Type0[2] = 0;
  TReadOnlyMemoryStream S0(Type0.data(), int64_t(Type0.size()));
  EXPECT_EQ(MessageOf([&] { TGAGetInfo(&S0, 0, Info); }), "TGA: Invalid value for ImageType");
  S0.SetPosition(0);
  TGARead(&S0, &Image, 0, nullptr);  // read like an uncompressed file
  S0.SetPosition(0);
  // Type 11 at 32 bits: TGAGetInfo still describes the file, and the colour count it gives is
  // marked with a question mark.
  Type0[2] = 11;
  Type0[16] = 32;
  TReadOnlyMemoryStream S11(Type0.data(), int64_t(Type0.size()));
  TGAGetInfo(&S11, 0, Info);
  EXPECT_EQ(Info.Details, "Run-length encoded");
  EXPECT_EQ(Info.Remark, "\"Black-and-white\"");
  EXPECT_EQ(Info.Colors, "16.7M ?");
}

TEST(TGAWriter, TgatoppmReadsWhatWeWrite) {
  auto Color = ToGraphic(Pattern(3, 2, 6));
  TMemoryStream S;
  TGAWrite(&S, Color.get());
  // 18 header bytes plus 3 x 2 x 3 pixel bytes.
  EXPECT_EQ(S.Size(), 36);
  const std::string Path = FmtDir() + "/tgaw24.tga";
  S.SaveToFile(Path);
  EXPECT_TRUE(SamePixels(FromGraphic(*Color), ParsePNM(ShOut("tgatoppm " + Path))));
  EXPECT_TRUE(SamePixels(FromGraphic(*Color), FromGraphic(*ReadFileWith(TGARead, Path))));

  TPixelGraphic Indexed;
  Indexed.SetFormatAndSize(9, 4, pgf8Bit);
  Indexed.SetPaletteCount(256);
  for (int I = 0; I < 256; ++I) Indexed.SetPaletteEntry(I, RGB(I, 255 - I, I / 2));
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 9; ++X) Indexed.SetPixel(X, Y, uint32_t(X * 25 + Y));
  TMemoryStream S8;
  TGAWrite(&S8, &Indexed);
  // Header, 256 palette entries of 3 bytes, then 9 x 4 one-byte pixels.
  EXPECT_EQ(S8.Size(), 18 + 768 + 36);
  const std::string Path8 = FmtDir() + "/tgaw8.tga";
  S8.SaveToFile(Path8);
  EXPECT_TRUE(SamePixels(FromGraphic(Indexed), ParsePNM(ShOut("tgatoppm " + Path8))));
  EXPECT_TRUE(SamePixels(FromGraphic(Indexed), FromGraphic(*ReadFileWith(TGARead, Path8))));

  TPixelGraphic Four;
  Four.SetFormatAndSize(2, 2, pgf4Bit);
  TMemoryStream S4;
  // A 4-bit image is refused before anything reaches the stream.
  EXPECT_EQ(MessageOf([&] { TGAWrite(&S4, &Four); }), "TGA: Invalid color resolution");
  EXPECT_EQ(S4.Size(), 0);
}

}  // namespace
