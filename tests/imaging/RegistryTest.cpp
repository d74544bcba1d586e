/*
 * Tests the global registry of file-format readers and writers. It covers finding a reader by
 * stream signature or name hint, and choosing a written colour resolution, with a warning dialog,
 * when a writer cannot take the image's own. It also covers the error messages, file handling on
 * failed saves, list sorting, gamma correction after loading and the startup tables. The fixture
 * resets the registry with InitPGraphicUnit before adding fake writers, and replaces the message
 * box with a recorder. TearDown restores both, because every test changes this shared global
 * state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "imaging/BMPFormat.h"
#include "platform/gui/Dialogs.h"

namespace {

// Writers standing for formats with few resolutions; they record what they
// were given.
struct TRecord {
  int Writes = 0;
  TPGPixelFormat Format = pgf24Bit;
  TPGPaletteKind Kind = pkNone;
  int PaletteCount = 0;
};

// A writer that records the format, palette kind and palette count of the image it is handed,
// which may be a converted copy rather than the caller's image. It writes 4 bytes before
// optionally throwing, so a failed save has partial data to discard.
class TFakeWriter : public TFileFormatWriter {
 public:
  TFakeWriter(std::string Ext, TPGColorResolutions Can, TRecord* Rec, bool Throws = false)
      : FRecord(Rec), FThrows(Throws) {
    Extension = std::move(Ext);
    Description = "Fake " + Extension;
    CanWriteResolutions = Can;
  }
  std::string ClassName() const override { return "TFakeWriter"; }
  void Write(TStream* Stream, TPixelGraphic* Image) override {
    ++FRecord->Writes;
    FRecord->Format = Image->PixelFormat();
    FRecord->Kind = Image->PaletteKind();
    FRecord->PaletteCount = Image->PaletteCount();
    Stream->WriteBuffer("data", 4);
    if (FThrows) throw EWriteError("disk full");
  }

 private:
  TRecord* FRecord;
  bool FThrows;
};

// A reader without signature that makes a 1 x 1 image of a given gamma.
class TGammaReader : public TFileFormatReader {
 public:
  // It has no signature, so it can be chosen only by name hint. It ignores the stream, and pixel
  // (1, 0) stays black so that gamma correction can be seen leaving black alone.
  explicit TGammaReader(long double Gamma) : FGamma(Gamma) {
    Extension = "gam";
    Description = "Gamma";
  }
  std::string ClassName() const override { return "TGammaReader"; }
  void Read(TStream*, TPixelGraphic* Image, int) override {
    Image->SetFormatAndSize(2, 1, pgf24Bit);
    Image->SetPixel(0, 0, uint32_t(RGB(128, 64, 255)));
    Image->SetImageGamma(FGamma);
  }

 private:
  long double FGamma;
};

class Registry : public ::testing::Test {
 protected:
  // The fake writers cover black-and-white only, gray or true colour, 256 colours or true colour,
  // an empty resolution set, and every resolution with a failing write.
  void SetUp() override {
    InitPGraphicUnit();
    RegisterFileFormatWriter(std::make_unique<TFakeWriter>("fpbm", PGResolution(crBlackWhite), &Pbm));
    RegisterFileFormatWriter(
        std::make_unique<TFakeWriter>("fjpg", PGResolution(crGray256) | PGResolution(crTrueColor), &Jpg));
    RegisterFileFormatWriter(
        std::make_unique<TFakeWriter>("ftga", PGResolution(crColors256) | PGResolution(crTrueColor), &Tga));
    RegisterFileFormatWriter(std::make_unique<TFakeWriter>("fnone", 0, &None));
    RegisterFileFormatWriter(std::make_unique<TFakeWriter>("fbad", PGAllResolutions, &Bad, true));
    // The recorder keeps each question and its buttons, requires a warning, and answers with
    // whatever the current case put in Answer.
    DialogServices().MessageBox = [this](const std::string& Caption, const std::string& Text, TMsgDlgType Type,
                                         TMsgDlgButtons Buttons) {
      Asked.push_back(Text);
      LastButtons = Buttons;
      EXPECT_EQ(Type, mtWarning);
      return Answer;
    };
  }
  // Restoring the dialogs and rebuilding the registry keeps these fakes and cleared lists out of
  // later tests.
  void TearDown() override {
    ResetDialogServices();
    InitPGraphicUnit();
  }
  TRecord Pbm, Jpg, Tga, None, Bad;
  std::vector<std::string> Asked;
  TMsgDlgButtons LastButtons = 0;
  int Answer = idOK;
};

std::unique_ptr<TPixelGraphic> Image(TPGPixelFormat F, TPGPaletteKind K) {
  auto G = std::make_unique<TPixelGraphic>();
  G->SetFormatAndSize(4, 3, F);
  if (F != pgf24Bit) G->SetPaletteKind(K);
  return G;
}

}  // namespace

TEST_F(Registry, ReaderForStream) {
  RegisterFileFormatReader(std::make_unique<TGammaReader>(1.8L));
  struct Case {
    std::vector<Byte> Bytes;
    std::string Hint;
    std::string Expected;  // extension of the reader, "" for none
  } Cases[] = {
      {{'B', 'M', 1, 2}, "", "bmp"},
      {{'B', 'M'}, "gam", "bmp"},  // signatures first
      {{'B', 'M'}, ".TGA", "bmp"},
      {{'X', 'M'}, "bmp", ""},     // a name is no signature
      {{'X', 'M'}, "gam", "gam"},
      {{'X', 'M'}, ".GAM", "gam"},
      {{'X'}, "", ""},
      {{}, "", ""},
      {{}, "gam", "gam"},
  };
  // Signatures win over hints, so BM bytes pick bmp even when the hint names another reader. A
  // hint matches regardless of case and of a leading dot, but only selects readers without a
  // signature: "bmp" on X bytes finds nothing. Every lookup must leave the stream at position 0
  // for the reader that follows.
  for (const Case& C : Cases) {
    TReadOnlyMemoryStream S(C.Bytes.data(), int64_t(C.Bytes.size()));
    TFileFormatReader* R = FindReaderForStream(&S, C.Hint);
    EXPECT_EQ(R ? R->Extension : "", C.Expected) << C.Hint;
    EXPECT_EQ(S.Position(), 0);
  }
}

// (kind, format, extension, confirmation, answer) -> dialog, written
// resolution or refusal.
TEST_F(Registry, WriterResolution) {
  // SaveConfirmation decides what happens when the writer cannot take the image's resolution. 0
  // converts silently, 1 asks but converts whatever the answer, 2 asks and a Cancel refuses with
  // EPGCannotWriteColorRes, and 3 refuses without asking. No question is asked when the writer can
  // take the image as it is.
  struct Case {
    const char* Name;
    TPGPixelFormat Format;
    TPGPaletteKind Kind;
    std::string Ext;
    Byte Confirmation;
    int Answer;
    TRecord* Expect;
    TPGPixelFormat WrittenFormat;
    TPGPaletteKind WrittenKind;
    bool Asks;
    std::string Refusal;  // message when refused
  } Cases[] = {
      {"24 bits as pbm asks, then black and white", pgf24Bit, pkIdentity, "fpbm", 2, idOK, &Pbm, pgf1Bit,
       pkBlackWhite, true, ""},
      {"24 bits as pbm, cancelled", pgf24Bit, pkIdentity, "fpbm", 2, idCancel, &Pbm, pgf1Bit, pkBlackWhite, true,
       "The graphic cannot be saved with to a Fake fpbm file with the current color resolution (16.7 million "
       "colors)"},
      {"confirmation 1 only informs", pgf24Bit, pkIdentity, "fpbm", 1, idCancel, &Pbm, pgf1Bit, pkBlackWhite, true,
       ""},
      {"confirmation 3 refuses", pgf24Bit, pkIdentity, ".FPBM", 3, idOK, &Pbm, pgf1Bit, pkBlackWhite, false,
       "The graphic cannot be saved with to a Fake fpbm file with the current color resolution (16.7 million "
       "colors)"},
      {"confirmation 0 goes on", pgf24Bit, pkIdentity, "fpbm", 0, idCancel, &Pbm, pgf1Bit, pkBlackWhite, false, ""},
      {"256 colours as jpg: true colour", pgf8Bit, pkCube6, "fjpg", 2, idOK, &Jpg, pgf24Bit, pkIdentity, true, ""},
      {"256 grays as jpg: itself", pgf8Bit, pkGray256, "fjpg", 2, idCancel, &Jpg, pgf8Bit, pkGray256, false, ""},
      {"16 grays as tga: 256 colours", pgf4Bit, pkGray16, "ftga", 2, idOK, &Tga, pgf8Bit, pkCustom, true, ""},
      {"true colour as tga: itself", pgf24Bit, pkIdentity, "ftga", 2, idCancel, &Tga, pgf24Bit, pkIdentity, false,
       ""},
  };
  for (const Case& C : Cases) {
    *C.Expect = TRecord{};
    Asked.clear();
    Answer = C.Answer;
    auto G = Image(C.Format, C.Kind);
    G->SetSaveConfirmation(C.Confirmation);
    TMemoryStream S;
    std::string Refused;
    try {
      G->SaveToStreamAs(&S, C.Ext);
    } catch (const EPGCannotWriteColorRes& E) {
      Refused = E.Message();
    }
    EXPECT_EQ(Refused, C.Refusal) << C.Name;
    EXPECT_EQ(Asked.size(), C.Asks ? 1u : 0u) << C.Name;
    if (!C.Refusal.empty()) {
      EXPECT_EQ(C.Expect->Writes, 0) << C.Name;
      EXPECT_EQ(S.Size(), 0) << C.Name;
      continue;
    }
    EXPECT_EQ(C.Expect->Writes, 1) << C.Name;
    EXPECT_EQ(C.Expect->Format, C.WrittenFormat) << C.Name;
    EXPECT_EQ(C.Expect->Kind, C.WrittenKind) << C.Name;
    EXPECT_EQ(G->PixelFormat(), C.Format) << C.Name;  // the image itself is untouched
  }
  // The question names the format and both resolutions.
  Asked.clear();
  Answer = idOK;
  auto G = Image(pgf8Bit, pkCube6);
  TMemoryStream S;
  G->SaveToStreamAs(&S, "fjpg");
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0],
            "The graphic cannot be saved to a Fake fjpg file with the current color resolution (256 colors).\r\r"
            "The graphic will be saved with a different color resolution (16.7 million colors).");
  EXPECT_EQ(LastButtons, mbOKCancel);
  // 256 colours chosen: reduction to 252 plus the 16 fixed colours at most.
  auto T = Image(pgf4Bit, pkGray16);
  G->SetSaveConfirmation(0);
  T->SaveToStreamAs(&S, "ftga");
  // A 16-gray image saved as 256 colours is reduced to at most 252 palette entries.
  EXPECT_LE(Tga.PaletteCount, 252);
}

TEST_F(Registry, WriterErrors) {
  auto G = Image(pgf24Bit, pkIdentity);
  TMemoryStream S;
  try {
    G->SaveToStreamAs(&S, "xyz");
    FAIL();
  } catch (const EPGUnknownExtension& E) {
    EXPECT_EQ(E.Message(), "Unknown file extension \"xyz\"");
  }
  try {
    G->SaveToStreamAs(&S, "fnone");
    FAIL();
  } catch (const EPGCanWriteResolutionsEmpty& E) {
    EXPECT_EQ(E.Message(), "TFakeWriter.CanWriteResolutions is empty");
  }
  // Emptying the writer list is undone by TearDown's InitPGraphicUnit.
  FileFormatWriters.clear();
  try {
    G->SaveToStreamAs(&S, "bmp");
    FAIL();
  } catch (const EPGFileFormatWritersEmpty& E) {
    EXPECT_EQ(E.Message(), "FileFormatWriters is empty");
  }
}

// A failed save leaves no new file and never touches an old one.
TEST_F(Registry, FailedSavesLeaveFilesAlone) {
  // The process id in the folder name keeps concurrent runs from sharing files.
  const std::string Dir = std::filesystem::temp_directory_path().string() + "/pixmira_reg_" + std::to_string(::getpid());
  std::filesystem::create_directories(Dir);
  auto G = Image(pgf24Bit, pkIdentity);
  // The failing writer has already written 4 bytes. The save must raise the writer's own
  // EWriteError and leave neither the new file nor a half-written one.
  EXPECT_THROW(G->SaveToFile(Dir + "/new.fbad"), EWriteError);
  EXPECT_FALSE(std::filesystem::exists(Dir + "/new.fbad"));
  { std::ofstream(Dir + "/old.fbad") << "old"; }
  EXPECT_THROW(G->SaveToFile(Dir + "/old.fbad"), EWriteError);
  std::ifstream F(Dir + "/old.fbad");
  std::string Text;
  F >> Text;
  EXPECT_EQ(Text, "old");
  // A single entry in the folder shows that no temporary file was left behind by either failed
  // save.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(Dir);
}

TEST_F(Registry, SortedLists) {
  RegisterFileFormatReader(std::make_unique<TGammaReader>(1.8L));
  SortFileFormatReaders();
  std::vector<std::string> Order;
  for (auto& R : FileFormatReaders) Order.push_back(R->Extension);
  EXPECT_TRUE(std::is_sorted(Order.begin(), Order.end()));
  EXPECT_EQ(Order.front(), "bmp");
  EXPECT_NE(std::find(Order.begin(), Order.end(), "rle"), Order.end());
  TBMPFileFormatReader A;
  TDIBFileFormatReader B;
  // CompareReaderWriters orders by extension, returning -1, 1 or 0 like a three-way comparison, so
  // bmp sorts before dib.
  EXPECT_EQ(CompareReaderWriters(&A, &B), -1);
  EXPECT_EQ(CompareReaderWriters(&B, &A), 1);
  EXPECT_EQ(CompareReaderWriters(&A, &A), 0);
}

TEST_F(Registry, GammaCorrectionAfterLoading) {
  // A gamma equal to the display gamma, or within 5 percent of it, is left alone, as are zero,
  // negative, NaN and infinite values. For 1.0 and 2.2 the pixels are corrected and the image
  // gamma becomes the display gamma.
  struct Case {
    long double Gamma;
    bool Corrected;
  } Cases[] = {{1.8L, false}, {1.8L * 1.05L, false}, {1.0L, true}, {2.2L, true},
               {0.0L, false}, {-1.0L, false},        {NAN, false}, {INFINITY, false}};
  for (const Case& C : Cases) {
    // Emptying the readers first means the gamma reader alone can match the one-byte stream
    // through its hint.
    FileFormatReaders.clear();
    RegisterFileFormatReader(std::make_unique<TGammaReader>(C.Gamma));
    TPixelGraphic G;
    const Byte Empty[1] = {0};
    TReadOnlyMemoryStream S(Empty, 1);
    G.LoadFromStreamHint(&S, "gam");
    // The expected channel is 255 * (V / 255)^(Gamma / display gamma), rounded and clamped. For
    // gamma 1.0, V 64 gives 255 * 0.251^0.556 = 118.3, so 118, while 255 stays 255.
    auto T = [&](int V) {
      const long double E = C.Gamma / PGDisplayGamma;
      return int(std::clamp<int64_t>(Round(double(255 * PGPower(V / 255.0L, E))), 0, 255));
    };
    const TColor Want = C.Corrected ? RGB(T(128), T(64), T(255)) : RGB(128, 64, 255);
    EXPECT_EQ(G.GetPixelColor(0, 0), Want) << double(C.Gamma);
    EXPECT_EQ(G.GetPixelColor(1, 0), clBlack);
    if (C.Corrected) {
      EXPECT_EQ(double(G.ImageGamma()), double(PGDisplayGamma));
    }
  }
}

TEST(Startup, PowerAndClampTable) {
  EXPECT_EQ(double(PGPower(0, 0)), 1.0);
  EXPECT_EQ(double(PGPower(0, 2)), 0.0);
  EXPECT_EQ(double(PGPower(1, 7)), 1.0);
  EXPECT_NEAR(double(PGPower(4, 0.5L)), 2.0, 1e-12);
  try {
    PGPower(-1, 2);
    FAIL();
  } catch (const EPixelGraphic& E) {
    EXPECT_EQ(E.Message(), "Invalid Argument");
  }
  // The clamp table fits index minus 510, limited to 0..255: 0 and 510 give 0, 600 gives 90, and
  // 765 and 1020 give 255.
  EXPECT_EQ(PGClampTable[0], 0);
  EXPECT_EQ(PGClampTable[510], 0);
  EXPECT_EQ(PGClampTable[765], 255);
  EXPECT_EQ(PGClampTable[1020], 255);
  EXPECT_EQ(PGClampTable[600], 90);
  EXPECT_NO_THROW(InitPGraphicUnit());
  EXPECT_EQ(PGLanguage, 0);
  EXPECT_EQ(double(PGDisplayGamma), double(1.8L));
  EXPECT_TRUE(PGGammaCorrection);
  EXPECT_TRUE(PGDIB16BitExpand);
  EXPECT_EQ(PGBMPWriter()->Extension, "bmp");
  SortFileFormatReaders();
  std::vector<std::string> Readers;
  for (auto& R : FileFormatReaders) Readers.push_back(R->Extension);
  // pcx and rle can be read but not written, so the writer list lacks them.
  EXPECT_EQ(Readers, (std::vector<std::string>{"bmp", "dib", "jif", "jpeg", "jpg", "pbm", "pcx", "pgm", "png", "ppm",
                                               "rle", "tga", "tif", "tiff"}));
  SortFileFormatWriters();
  std::vector<std::string> Writers;
  for (auto& W : FileFormatWriters) Writers.push_back(W->Extension);
  EXPECT_EQ(Writers, (std::vector<std::string>{"bmp", "dib", "jif", "jpeg", "jpg", "pbm", "pgm", "png", "ppm", "tga",
                                               "tif", "tiff"}));
  // DonePGraphicUnit empties the registry. Starting the unit again afterwards restores it for the
  // tests that follow.
  DonePGraphicUnit();
  EXPECT_TRUE(FileFormatReaders.empty());
  InitPGraphicUnit();
}
