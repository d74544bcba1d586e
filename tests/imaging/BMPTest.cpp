/*
 * Tests the BMP and DIB reading and writing of TPixelGraphic. It covers round trips for every
 * pixel format and palette kind, the header bytes of written files, files made by netpbm and
 * ImageMagick, hand-built files, messages for malformed headers, GetInfo, the stream, clipboard,
 * bitmap and file exchanges, and progress reporting. Inputs come from Pattern, whose pixels are
 * derived from their coordinates, or from TBuilder, which lays down raw little-endian bytes. They
 * are loaded through Load over a read-only memory stream and compared pixel by pixel with
 * ExpectSamePixels. EnsureLibrary runs before any graphic is made, either directly or through
 * Load.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "imaging/BMPFormat.h"

namespace {

struct TLibrary : ::testing::Environment {};

void EnsureLibrary() {
  // The static local's initializer runs InitPGraphicUnit once per process, the first time any test
  // gets here; later calls only read Ready.
  static const bool Ready = [] {
    InitPGraphicUnit();
    return true;
  }();
  (void)Ready;
}

// A small image of every format with a recognisable pattern.
std::unique_ptr<TPixelGraphic> Pattern(TPGPixelFormat Format, TPGPaletteKind Kind, int W = 13, int H = 7) {
  // Palettized formats get the index (X*3 + Y*5) % Count, so neighbouring pixels differ. For
  // example, X=2, Y=1 with 16 entries gives 11. 24-bit pixels get a colour built from X and Y.
  auto G = std::make_unique<TPixelGraphic>();
  G->SetFormatAndSize(W, H, Format);
  // 24-bit graphics get no palette kind; only the indexed formats take Kind.
  if (Format != pgf24Bit) G->SetPaletteKind(Kind);
  // The floor of 1 keeps the modulo below from dividing by zero when the palette is empty, as with
  // pkNone.
  const int Count = std::max(G->PaletteCount(), 1);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      G->SetPixel(X, Y, Format == pgf24Bit ? uint32_t(RGB(X * 19, Y * 37, (X * Y * 7) & 0xFF)) : uint32_t((X * 3 + Y * 5) % Count));
  return G;
}

void ExpectSamePixels(TPixelGraphic& A, TPixelGraphic& B, const std::string& What) {
  ASSERT_EQ(A.Width(), B.Width()) << What;
  ASSERT_EQ(A.Height(), B.Height()) << What;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X)
      ASSERT_EQ(A.GetPixelColor(X, Y), B.GetPixelColor(X, Y)) << What << " at " << X << "," << Y;
}

// Copies the whole of the stream's memory, whatever its current position.
std::vector<Byte> Bytes(TMemoryStream& S) {
  const Byte* P = static_cast<const Byte*>(S.Memory());
  return std::vector<Byte>(P, P + S.Size());
}

// Builds BMP files byte by byte.
struct TBuilder {
  std::vector<Byte> B;
  // Little-endian, low byte first: U16(0x7C00) appends 00 7C.
  TBuilder& U16(int V) {
    B.push_back(Byte(V)), B.push_back(Byte(V >> 8));
    return *this;
  }
  TBuilder& U32(int64_t V) {
    // Little-endian, low byte first. A negative value is stored as its two's complement, so
    // U32(-2) appends FE FF FF FF; that is how the top-down heights below are written.
    for (int I = 0; I < 4; ++I) B.push_back(Byte(V >> (8 * I)));
    return *this;
  }
  TBuilder& Raw(std::initializer_list<int> L) {
    for (int V : L) B.push_back(Byte(V));
    return *this;
  }
  // 14 bytes: the signature, then file size, reserved and bits offset, all left 0. The bits offset
  // is byte 10, which one crafted case overwrites.
  TBuilder& FileHeader() { return Raw({'B', 'M'}).U32(0).U32(0).U32(0); }
  TBuilder& Info(int64_t W, int64_t H, int Bits, int Compression, int64_t ImageSize = 0, int64_t Used = 0) {
    // A 40-byte info header with fields in this order: size, width, height, planes, bit count,
    // compression, image size, two resolutions, colours used, colours important. "Colours used"
    // therefore starts at byte 32 of the header.
    return U32(40).U32(W).U32(H).U16(1).U16(Bits).U32(Compression).U32(ImageSize).U32(0).U32(0).U32(Used).U32(0);
  }
};

std::unique_ptr<TPixelGraphic> Load(const std::vector<Byte>& Data, const std::string& Hint = "") {
  EnsureLibrary();
  auto G = std::make_unique<TPixelGraphic>();
  // The stream reads Data in place, so Data must outlive the call; the returned graphic is owned
  // by the caller.
  TReadOnlyMemoryStream S(Data.data(), int64_t(Data.size()));
  G->LoadFromStreamHint(&S, Hint);
  return G;
}

std::string LoadError(const std::vector<Byte>& Data) {
  try {
    // Only EPixelGraphic is caught here; any other exception escapes and fails the test. A load
    // that succeeds yields "no error".
    Load(Data);
  } catch (const EPixelGraphic& E) {
    return E.Message();
  }
  return "no error";
}

// Asks the shell whether Tool is on the PATH, discarding its output; system returns 0 only when it
// is found.
bool Have(const char* Tool) { return std::system((std::string("command -v ") + Tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string TempDir() {
  // The process id in the name keeps concurrent runs of the test binary apart.
  const std::string D = std::filesystem::temp_directory_path().string() + "/pixmira_bmp_" + std::to_string(::getpid());
  std::filesystem::create_directories(D);
  return D;
}

}  // namespace

// Every pixel format and palette kind through WriteDIB / ReadDIB and through
// a BMP stream.
TEST(DIB, RoundTrips) {
  EnsureLibrary();
  const std::pair<TPGPixelFormat, std::vector<TPGPaletteKind>> Formats[] = {
      {pgf1Bit, {pkBlackWhite, pkCustom, pkNone}},
      {pgf4Bit, {pkFourGrays, pkSystem16, pkFourLevels, pkGray16, pkNone}},
      {pgf8Bit, {pkGray236, pkGray256, pkCube5, pkCube6, pkStandard252, pkSystem16, pkNone}},
      {pgf24Bit, {pkIdentity}},
  };
  for (const auto& [Format, Kinds] : Formats)
    for (TPGPaletteKind Kind : Kinds)
      for (int Width : {1, 13, 32}) {
        auto A = Pattern(Format, Kind, Width);
        if (Kind == pkCustom) {
          // Replaces the palette with two known colours, so the round trip has to carry custom
          // entries rather than a recognisable built-in set.
          A->SetPaletteCount(2);
          A->SetPaletteEntry(0, RGB(10, 20, 30));
          A->SetPaletteEntry(1, RGB(200, 100, 0));
        }
        const std::string What = "format " + std::to_string(Format) + " kind " + std::to_string(Kind) + " width " +
                                 std::to_string(Width);
        TMemoryStream Dib;
        A->WriteDIB(&Dib);
        // A DIB has no 14-byte file header: 40 header bytes, 4 per palette entry, then the pixel
        // rows.
        EXPECT_EQ(Dib.Size(), 40 + 4 * A->DIBColorCount() + A->ImageBytes()) << What;
        TPixelGraphic B;
        Dib.SetPosition(0);
        B.ReadDIB(&Dib, false);
        // The kind is recovered from the palette entries that were read, so it can be compared
        // with Kind below.
        B.DetectPaletteKind();
        ExpectSamePixels(*A, B, What);
        EXPECT_EQ(B.PixelFormat(), Format) << What;
        if (Kind != pkNone) {
          EXPECT_EQ(B.PaletteKind(), Kind) << What;
        }
        // An empty palette is written as black entries, never as "colours used 0".
        if (Kind == pkNone) {
          EXPECT_EQ(B.PaletteCount(), B.MaxPaletteCount()) << What;
          // Byte 32 is the low byte of "colours used" in the 40-byte header (see TBuilder::Info).
          // For 8 bits this is 256 & 0xFF = 0, while 4 bits give 16.
          EXPECT_EQ(static_cast<const Byte*>(Dib.Memory())[32], Byte(B.MaxPaletteCount() & 0xFF)) << What;
        }

        TMemoryStream Bmp;
        A->SaveToStream(&Bmp);
        // The test expects the BMP stream to be four bytes shorter than GetPackedSize reports.
        EXPECT_EQ(Bmp.Size(), A->GetPackedSize() - 4) << What;
        Bmp.SetPosition(0);
        TPixelGraphic C;
        C.LoadFromStream(&Bmp);
        ExpectSamePixels(*A, C, What + " bmp");
        EXPECT_EQ(Bytes(Bmp).size(), size_t(Bmp.Size()));
      }
}

TEST(BMP, WriterHeader) {
  EnsureLibrary();
  auto G = Pattern(pgf8Bit, pkGray256, 10, 10);
  TMemoryStream S;
  G->SaveToStream(&S);
  const std::vector<Byte> B = Bytes(S);
  ASSERT_GE(B.size(), 54u);
  EXPECT_EQ(B[0], 'B');
  EXPECT_EQ(B[1], 'M');
  // 1078 = 14 file-header bytes + 40 info-header bytes + 256 palette entries × 4. This is the bits
  // offset stored at bytes 10 and 11.
  EXPECT_EQ(B[10] | (B[11] << 8), 1078);
  // The file size field at byte 2 is read from three bytes, which is enough for this 10 x 10
  // image.
  EXPECT_EQ(int64_t(B[2] | (B[3] << 8) | (B[4] << 16)), 1078 + G->ImageBytes());
  EXPECT_EQ(int64_t(B.size()), 1078 + G->ImageBytes());
}

// Files written by netpbm and ImageMagick, compared with the pixels they were
// made from.
TEST(BMP, ToolFixtures) {
  EnsureLibrary();
  if (!Have("ppmtobmp") || !Have("convert")) GTEST_SKIP() << "netpbm or ImageMagick missing";
  const std::string Dir = TempDir();
  // A fixed seed makes the random colours, and so the fixtures, the same on every run.
  std::mt19937 Rng(9);
  const int W = 11, H = 6;
  auto WritePPM = [&](const std::string& Name, const std::vector<TColor>& Px) {
    std::ofstream F(Dir + "/" + Name, std::ios::binary);
    // Binary PPM: a P6 header, then one R, G, B byte triple per pixel, row by row.
    F << "P6\n" << W << " " << H << "\n255\n";
    for (TColor C : Px) F.put(char(GetRValue(C))), F.put(char(GetGValue(C))), F.put(char(GetBValue(C)));
  };
  std::vector<TColor> Two, Twelve, Many;
  std::vector<TColor> Colors12;
  for (int I = 0; I < 12; ++I) Colors12.push_back(TColor(Rng() & 0xFFFFFF));
  for (int I = 0; I < W * H; ++I) {
    Two.push_back((I * 7 + I / 3) % 3 ? clWhite : clBlack);
    // Since 5 and 12 share no factor, I*5 % 12 visits all twelve colours in every twelve pixels,
    // so a 12-colour palette is fully used.
    Twelve.push_back(Colors12[std::size_t(I * 5) % 12]);
    Many.push_back(TColor(Rng() & 0xFFFFFF));
  }
  WritePPM("two.ppm", Two);
  WritePPM("twelve.ppm", Twelve);
  WritePPM("many.ppm", Many);
  struct Case {
    std::string Command, Source;
    const std::vector<TColor>* Pixels;
  } Cases[] = {
      {"ppmtobmp -windows -bpp 1", "two.ppm", &Two},     {"ppmtobmp -os2 -bpp 1", "two.ppm", &Two},
      {"ppmtobmp -windows -bpp 4", "twelve.ppm", &Twelve}, {"ppmtobmp -os2 -bpp 4", "twelve.ppm", &Twelve},
      {"ppmtobmp -windows -bpp 8", "twelve.ppm", &Twelve}, {"ppmtobmp -os2 -bpp 8", "twelve.ppm", &Twelve},
      {"ppmtobmp -windows -bpp 24", "many.ppm", &Many},   {"ppmtobmp -os2 -bpp 24", "many.ppm", &Many},
      {"convert %s BMP3:%o", "many.ppm", &Many},          {"convert %s -type Palette BMP3:%o", "twelve.ppm", &Twelve},
      {"convert %s -type Palette -compress RLE BMP3:%o", "twelve.ppm", &Twelve},
      {"convert %s -type Palette -colors 12 -compress RLE BMP3:%o", "twelve.ppm", &Twelve},
  };
  int N = 0;
  for (const Case& C : Cases) {
    const std::string Out = Dir + "/out" + std::to_string(N++) + ".bmp", Src = Dir + "/" + C.Source;
    std::string Cmd = C.Command;
    // ImageMagick commands carry %s and %o for the source and output. ppmtobmp writes to standard
    // output, which is redirected into Out.
    if (Cmd.find("%s") != std::string::npos) {
      Cmd.replace(Cmd.find("%s"), 2, Src);
      Cmd.replace(Cmd.find("%o"), 2, Out);
    } else {
      Cmd += " " + Src + " > " + Out + " 2>/dev/null";
    }
    ASSERT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
    TPixelGraphic G;
    G.LoadFromFile(Out);
    ASSERT_EQ(G.Width(), W) << Cmd;
    ASSERT_EQ(G.Height(), H) << Cmd;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X)
        ASSERT_EQ(G.GetPixelColor(X, Y), (*C.Pixels)[std::size_t(Y * W + X)]) << Cmd << " at " << X << "," << Y;
  }
  std::filesystem::remove_all(Dir);
}

// Crafted files: bit fields, 32 bits, top-down, RLE4 with deltas.
TEST(BMP, CraftedFiles) {
  {  // top-down 24-bit, 2 x 2: the first stored row is the top
    TBuilder F;
    // Each row is 2 × 3 bytes plus 2 padding bytes. Pixels are stored as blue, green, red, so
    // {1,2,3} becomes RGB(3,2,1). The negative height makes the first stored row Y=0.
    F.FileHeader().Info(2, -2, 24, 0).Raw({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    auto G = Load(F.B);
    EXPECT_EQ(G->GetPixelColor(0, 0), RGB(3, 2, 1));
    EXPECT_EQ(G->GetPixelColor(1, 1), RGB(12, 11, 10));
  }
  {  // top-down, data for 2 of 5 rows: those are the top rows, the rest stays black
    TBuilder F;
    F.FileHeader().Info(2, -5, 24, 0).Raw({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    auto G = Load(F.B);
    EXPECT_EQ(G->GetPixelColor(0, 0), RGB(3, 2, 1));
    EXPECT_EQ(G->GetPixelColor(1, 1), RGB(12, 11, 10));
    for (int Y = 2; Y < 5; ++Y) EXPECT_EQ(G->GetPixelColor(1, Y), RGB(0, 0, 0));
    TBuilder S;  // the same through the 16-bit rows
    // Each row holds one 16-bit pixel plus two padding bytes. In 5-5-5, 0x7C00 is full red and
    // 0x001F is full blue.
    S.FileHeader().Info(1, -5, 16, 0).U16(0x7C00).U16(0).U16(0x001F).U16(0);
    G = Load(S.B);
    EXPECT_EQ(G->GetPixelColor(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(G->GetPixelColor(0, 1), RGB(0, 0, 255));
    for (int Y = 2; Y < 5; ++Y) EXPECT_EQ(G->GetPixelColor(0, Y), RGB(0, 0, 0));
  }
  for (bool Expand : {true, false}) {  // 16-bit 5-5-5 default masks
    // PGDIB16BitExpand is global state, so each pass sets it before loading.
    PGDIB16BitExpand = Expand;
    TBuilder F;
    // 0x0421 sets each 5-bit channel to 1. Without expansion a channel becomes value << 3: 31
    // gives 248 and 1 gives 8. The test expects 255 and 16 with expansion.
    F.FileHeader().Info(3, 1, 16, 0).U16(0x7C00).U16(0x0421).U16(0x0000).U16(0);
    auto G = Load(F.B);
    EXPECT_EQ(G->GetPixelColor(0, 0), RGB(Expand ? 255 : 248, 0, 0));
    EXPECT_EQ(G->GetPixelColor(1, 0), Expand ? RGB(16, 16, 16) : RGB(8, 8, 8));
    EXPECT_EQ(G->GetPixelColor(2, 0), RGB(0, 0, 0));
  }
  // Puts the global back to true so later blocks and tests see the same setting.
  PGDIB16BitExpand = true;
  {  // 16-bit 5-6-5 bit fields
    TBuilder F;
    // Compression 3 takes the three masks that follow the header. 0xFFFF fills all channels, and
    // 0x07E0 is exactly the 6-bit green mask.
    F.FileHeader().Info(2, 1, 16, 3).U32(0xF800).U32(0x07E0).U32(0x001F).U16(0xFFFF).U16(0x07E0);
    auto G = Load(F.B);
    EXPECT_EQ(G->GetPixelColor(0, 0), clWhite);
    EXPECT_EQ(G->GetPixelColor(1, 0), RGB(0, 255, 0));
  }
  {  // 32-bit default and bit fields
    TBuilder F;
    // Without masks, 32-bit pixels are stored as blue, green, red and one unused byte.
    F.FileHeader().Info(1, 1, 32, 0).Raw({0x30, 0x20, 0x10, 0xFF});
    EXPECT_EQ(Load(F.B)->GetPixelColor(0, 0), RGB(0x10, 0x20, 0x30));
    TBuilder B;
    // With these masks red is the lowest byte, so the same bytes now read as RGB(0x30, 0x20,
    // 0x10).
    B.FileHeader().Info(1, 1, 32, 3).U32(0xFF).U32(0xFF00).U32(0xFF0000).Raw({0x30, 0x20, 0x10, 0xFF});
    EXPECT_EQ(Load(B.B)->GetPixelColor(0, 0), RGB(0x30, 0x20, 0x10));
  }
  {  // RLE4: a run, end of line, a delta, a literal, end of bitmap
    TBuilder F;
    // The arguments are width 6, height 3, 4 bits, compression 2 (RLE4), image size 16 and 16
    // colours used. The palette entries are I * 0x111111.
    F.FileHeader().Info(6, 3, 4, 2, 16, 16);
    for (int I = 0; I < 16; ++I) F.U32(I * 0x111111);
    // The bytes read as: a run of 3 alternating 1 and 2; end of line; a delta of 2 right and 1 up;
    // a literal of 3 nibbles 4 5 6, padded to a word; end of bitmap.
    F.Raw({3, 0x12, 0, 0, 0, 2, 2, 1, 0, 3, 0x45, 0x60, 0, 1});
    auto G = Load(F.B);
    std::vector<uint32_t> Got;
    for (int Y = 0; Y < 3; ++Y)
      for (int X = 0; X < 6; ++X) Got.push_back(G->GetPixel(X, Y));
    EXPECT_EQ(Got, (std::vector<uint32_t>{0, 0, 4, 5, 6, 0,    // after the delta (2 right, 1 up): literal 4 5 6
                                          0, 0, 0, 0, 0, 0,    // the row ended at once
                                          1, 2, 1, 0, 0, 0})); // bottom row: run 1 2 1
  }
  {  // RLE8 with an image size below 10: no progress calls
    TBuilder F;
    // RLE8 with 4 bytes of image size and a black-and-white palette: a run of 2 of index 1, then
    // end of bitmap.
    F.FileHeader().Info(2, 1, 8, 1, 4, 2).U32(0).U32(0xFFFFFF).Raw({2, 1, 0, 1});
    EnsureLibrary();
    TPixelGraphic G;
    int Calls = 0;
    G.OnProgress = [&](TObject*, int, int, bool&) { ++Calls; };
    TReadOnlyMemoryStream S(F.B.data(), int64_t(F.B.size()));
    G.LoadFromStream(&S);
    EXPECT_EQ(G.GetPixelColor(1, 0), clWhite);
    EXPECT_EQ(Calls, 0);
  }
  {  // a gap between palette and bits is not consulted: the bits follow at once
    TBuilder F;
    F.FileHeader().Info(1, 1, 24, 0).Raw({9, 8, 7, 0});
    // Sets the bits offset to 200, far past the data, to show the reader ignores it and reads the
    // pixels right after the header.
    F.B[10] = 200;
    EXPECT_EQ(Load(F.B)->GetPixelColor(0, 0), RGB(7, 8, 9));
  }
  {  // truncated pixels: what is there is read, the rest stays 0
    TBuilder F;
    // Rows are 4 bytes wide, but only 3 bytes follow. They fill the bottom row, Y=1, which is
    // stored first; pixel 3 and the whole top row stay 0.
    F.FileHeader().Info(4, 2, 8, 0, 0, 2).U32(0).U32(0xFFFFFF).Raw({1, 1, 1});
    auto G = Load(F.B);
    EXPECT_EQ(G->GetPixel(0, 1), 1u);
    EXPECT_EQ(G->GetPixel(3, 1), 0u);
    EXPECT_EQ(G->GetPixel(0, 0), 0u);
  }
  {  // an RLE8 literal running past the data ends the pixels
    TBuilder F;
    // The literal asks for 200 pixels with only 4 bytes left. Pixel 0 stays 0, so none of the
    // literal is written.
    F.FileHeader().Info(8, 1, 8, 1, 6, 2).U32(0).U32(0xFFFFFF).Raw({0, 200, 1, 1, 1, 1});
    auto G = Load(F.B);
    EXPECT_EQ(G->GetPixel(0, 0), 0u);
  }
  {  // an RLE size beyond the stream reads what there is
    TBuilder F;
    // The header claims 1000000 bytes, but only a run of 2 of index 1 exists; it is still decoded.
    F.FileHeader().Info(2, 1, 8, 1, 1000000, 2).U32(0).U32(0xFFFFFF).Raw({2, 1});
    EXPECT_EQ(Load(F.B)->GetPixel(1, 0), 1u);
  }
}

TEST(BMP, MalformedFilesGiveMessages) {
  // Each case starts with the 14-byte file header, and Body adds the rest.
  auto File = [](std::function<void(TBuilder&)> Body) {
    TBuilder F;
    F.FileHeader();
    Body(F);
    return F.B;
  };
  struct Case {
    const char* Name;
    std::vector<Byte> Data;
    std::string Message;
  } Cases[] = {
      {"header 108", File([](TBuilder& F) { F.U32(108).U32(1).U32(1).U16(1).U16(24); }),
       "BMP: Invalid size of BitmapInfoHeader/BitmapCoreHeader"},
      {"header 124", File([](TBuilder& F) { F.U32(124).U32(1).U32(1).U16(1).U16(24); }),
       "BMP: Invalid size of BitmapInfoHeader/BitmapCoreHeader"},
      {"planes", File([](TBuilder& F) { F.U32(40).U32(1).U32(1).U16(2).U16(24).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0); }),
       "BMP: BitmapInfoHeader.biPlanes invalid"},
      {"bit count", File([](TBuilder& F) { F.Info(1, 1, 2, 0); }), "BMP: BitmapInfoHeader.biBitCount invalid"},
      {"compression", File([](TBuilder& F) { F.Info(1, 1, 24, 1); }), "BMP: BitmapInfoHeader.biCompression invalid"},
      {"top-down RLE", File([](TBuilder& F) { F.Info(1, -1, 8, 1); }), "BMP: BitmapInfoHeader.biCompression invalid"},
      {"core planes", File([](TBuilder& F) { F.U32(12).U16(1).U16(1).U16(0).U16(24); }),
       "BMP: BitmapCoreHeader.bcPlanes invalid"},
      {"core bit count", File([](TBuilder& F) { F.U32(12).U16(1).U16(1).U16(1).U16(16); }),
       "BMP: BitmapCoreHeader.bcBitCount invalid"},
      {"zero mask", File([](TBuilder& F) { F.Info(1, 1, 16, 3).U32(0xF800).U32(0).U32(0x1F).U32(0); }),
       "BMP: BitmapInfoHeader.biCompression invalid"},
      {"width 0", File([](TBuilder& F) { F.Info(0, 5, 24, 0); }), "BMP: Width = 0 or Height = 0"},
      {"height 0", File([](TBuilder& F) { F.Info(5, 0, 24, 0); }), "BMP: Width = 0 or Height = 0"},
      {"negative width", File([](TBuilder& F) { F.Info(-5, 1, 24, 0); }), "BMP: Negative width"},
      {"most negative height", File([](TBuilder& F) { F.Info(1, int32_t(0x80000000u), 24, 0); }),
       "BMP: Invalid size of Image"},
      {"huge", File([](TBuilder& F) { F.Info(0x7FFFFFFF, 0x7FFFFFFF, 24, 0); }), "BMP: Invalid size of Image"},
      {"huge core", File([](TBuilder& F) { F.U32(12).U16(65535).U16(65535).U16(1).U16(24); }),
       "BMP: Invalid size of Image"},
      {"colours used beyond the format", File([](TBuilder& F) { F.Info(1, 1, 4, 0, 0, 17); }),
       "BMP: BitmapInfoHeader.biClrUsed invalid"},
      {"colours used beyond the stream", File([](TBuilder& F) { F.Info(1, 1, 8, 0, 0, 200).U32(0); }),
       "BMP: BitmapInfoHeader.biClrUsed invalid"},
      {"colours used beyond the stream, 24 bits", File([](TBuilder& F) { F.Info(1, 1, 24, 0, 0, 1000000); }),
       "BMP: BitmapInfoHeader.biClrUsed invalid"},
      {"short header", File([](TBuilder& F) { F.U32(40).U32(1); }), "BMP: Unexpected end of file"},
      {"no header", File([](TBuilder&) {}), "BMP: Unexpected end of file"},
      {"not a bitmap", std::vector<Byte>{'X', 'M', 0, 0}, "Unknown file format"},
  };
  // Every case must fail with exactly its message, and the case name is shown on a mismatch.
  for (const Case& C : Cases) EXPECT_EQ(LoadError(C.Data), C.Message) << C.Name;
}

TEST(BMP, GetInfo) {
  EnsureLibrary();
  auto Info = [](const std::vector<Byte>& Data, int Index = 0) {
    TReadOnlyMemoryStream S(Data.data(), int64_t(Data.size()));
    TBMPFileFormatReader R;
    TPGImageInfo I;
    R.GetInfo(&S, Index, I);
    // After GetInfo the stream sits just past the headers: 14 + 12 = 26 for a core header, 14 + 40
    // = 54 otherwise.
    EXPECT_EQ(S.Position(), Data[14] == 12 ? 26 : 54);
    return I;
  };
  TBuilder Top;
  Top.FileHeader().Info(5, -3, 24, 0);
  TPGImageInfo I = Info(Top.B);
  EXPECT_EQ(I.Details, "Windows, RGB, Top-Down");
  // The height is reported as stored, sign included, while Details names the top-down layout.
  EXPECT_EQ(I.Height, -3);
  EXPECT_EQ(I.Width, 5);
  // 24 bits give 2^24 = 16,777,216 colours, shown rounded.
  EXPECT_EQ(I.Colors, "16.7M");
  EXPECT_EQ(I.ImageCount, 1);
  TBuilder Os2;
  Os2.FileHeader().U32(12).U16(300).U16(200).U16(1).U16(8);
  I = Info(Os2.B);
  EXPECT_EQ(I.Details, "OS/2");
  EXPECT_EQ(I.Width, 300);
  EXPECT_EQ(I.BitsPerPixel, 8);
  EXPECT_EQ(I.Colors, "256");
  TBuilder Rle;
  Rle.FileHeader().Info(5, 3, 4, 2);
  EXPECT_EQ(Info(Rle.B).Details, "Windows, RLE4");
  try {
    // Only index 0 exists. GetInfo and Read reject index 1 with different messages.
    Info(Rle.B, 1);
    FAIL();
  } catch (const EPGBMPFileFormatReader& E) {
    EXPECT_EQ(E.Message(), "BMP: Invalid value for Index");
  }
  try {
    TReadOnlyMemoryStream S(Rle.B.data(), int64_t(Rle.B.size()));
    TPixelGraphic G;
    TBMPFileFormatReader().Read(&S, &G, 1);
    FAIL();
  } catch (const EPGBMPFileFormatReader& E) {
    EXPECT_EQ(E.Message(), "BMP: Index invalid");
  }
}

TEST(Exchange, DataPropertyClipboardAndBitmaps) {
  EnsureLibrary();
  auto A = Pattern(pgf4Bit, pkSystem16);
  // ReadData positions the stream by the stored length, not by the BMP.
  TMemoryStream S;
  A->WriteData(&S);
  // WriteData puts a 4-byte length before the BMP, so the BMP itself is the rest of the stream.
  const int64_t BmpSize = S.Size() - 4;
  const Byte Junk[300] = {};
  S.WriteBuffer(Junk, 300);
  S.SetPosition(0);
  const uint32_t Longer = uint32_t(BmpSize + 200);
  // Overwrites the stored length with one 200 bytes too long, in host byte order; ReadData must
  // then land inside the appended zeros.
  S.WriteBuffer(&Longer, 4);
  S.SetPosition(0);
  TPixelGraphic B;
  B.ReadData(&S);
  EXPECT_EQ(S.Position(), 4 + BmpSize + 200);
  ExpectSamePixels(*A, B, "data");

  Word Format = 0;
  std::vector<Byte> Data;
  // Starts at 1, so the test also checks that the call sets the palette handle to 0.
  HPALETTE Pal = 1;
  A->SaveToClipboardFormat(Format, Data, Pal);
  EXPECT_EQ(Format, 8);
  EXPECT_EQ(Pal, HPALETTE(0));
  TPixelGraphic C;
  C.LoadFromClipboardFormat(8, Data, 0);
  ExpectSamePixels(*A, C, "clipboard");
  EXPECT_EQ(C.PaletteKind(), pkSystem16);
  EXPECT_THROW(C.LoadFromClipboardFormat(3, Data, 0), EPGUnknownClipboardFormat);
  try {
    // Empty data with a known format is rejected with the same exception type as an unknown
    // format.
    C.LoadFromClipboardFormat(8, {}, 0);
    FAIL();
  } catch (const EPGUnknownClipboardFormat& E) {
    EXPECT_EQ(E.Message(), "Unknown clipboard format");
  }

  for (TPGPixelFormat F : {pgf1Bit, pgf4Bit, pgf8Bit, pgf24Bit}) {
    auto P = Pattern(F, F == pgf1Bit ? pkBlackWhite : F == pgf4Bit ? pkGray16 : pkCube6);
    TBitmap Bitmap;
    P->SaveToBitmap(&Bitmap);
    EXPECT_EQ(Bitmap.Width(), P->Width());
    TPixelGraphic Q;
    Q.LoadFromBitmap(&Bitmap);
    ExpectSamePixels(*P, Q, "bitmap " + std::to_string(F));
  }
}

TEST(Exchange, FilesAndExtensions) {
  EnsureLibrary();
  // The hint is lower-cased and comes from the file name only, so the dot in the "a.b" folder is
  // ignored; no extension gives "".
  EXPECT_EQ(TPixelGraphic::GetExtensionHint("/a.b/Picture.BMP"), "bmp");
  EXPECT_EQ(TPixelGraphic::GetExtensionHint("/a.b/Picture"), "");
  const std::string Dir = TempDir();
  auto A = Pattern(pgf24Bit, pkIdentity);
  A->SaveToFile(Dir + "/x.DIB");
  std::ifstream F(Dir + "/x.DIB", std::ios::binary);
  // Even with a .DIB extension the file is written with the BMP signature.
  EXPECT_EQ(F.get(), 'B');
  TPixelGraphic B;
  B.LoadFromFile(Dir + "/x.DIB");
  ExpectSamePixels(*A, B, "dib file");
  try {
    A->SaveToFile(Dir + "/x.xyz");
    FAIL();
  } catch (const EPGUnknownExtension& E) {
    EXPECT_EQ(E.Message(), "Unknown file extension \"xyz\"");
  }
  // An unknown extension throws before any file is created.
  EXPECT_FALSE(std::filesystem::exists(Dir + "/x.xyz"));
  std::filesystem::remove_all(Dir);
}

// Uncompressed pixels are read in ten pieces with progress between them; an
// abort leaves the rest unread.
TEST(BMP, ProgressInTenPieces) {
  EnsureLibrary();
  auto A = Pattern(pgf8Bit, pkGray256, 100, 10);
  for (int Y = 0; Y < 10; ++Y)
    for (int X = 0; X < 100; ++X) A->SetPixel(X, Y, 1 + Y);
  TMemoryStream S;
  A->SaveToStream(&S);
  for (bool Abort : {false, true}) {
    S.SetPosition(0);
    TPixelGraphic G;
    std::vector<std::pair<int, int>> Calls;
    int Begins = 0, Ends = 0;
    G.OnProgressBegin = [&](TObject*) { ++Begins; };
    G.OnProgressEnd = [&](TObject*) { ++Ends; };
    G.OnProgress = [&](TObject*, int Position, int Total, bool& Stop) {
      Calls.emplace_back(Position, Total);
      // Setting Stop on the first call aborts the load after one piece.
      Stop = Abort;
    };
    G.LoadFromStream(&S);
    // Begin and end are each reported once, even when the load is aborted.
    EXPECT_EQ(Begins, 1);
    EXPECT_EQ(Ends, 1);
    if (Abort) {
      EXPECT_EQ(Calls, (std::vector<std::pair<int, int>>{{1, 10}}));
      // Only the first piece has been read, and it holds the bottom row, whose value is 1 + 9 =
      // 10.
      EXPECT_EQ(G.GetPixel(0, 9), 10u);  // the bottom row is stored first
      EXPECT_EQ(G.GetPixel(0, 0), 0u);
    } else {
      ASSERT_EQ(Calls.size(), 10u);
      // The last call reports 10 of 10 pieces.
      EXPECT_EQ(Calls.back(), std::make_pair(10, 10));
      ExpectSamePixels(*A, G, "pieces");
    }
  }
}
