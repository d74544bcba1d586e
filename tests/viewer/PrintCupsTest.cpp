// Picture printing through a private CUPS server (see support/PrivateCups.h):
// what the server receives is read back from its spool and looked at with
// poppler's tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/CoreTestUtil.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Printers.h"
#include "platform/gui/Dialogs.h"
#include "support/PrivateCups.h"
#include "viewer/ImgPrint.h"
#include "viewer/PrintTestUtil.h"

namespace {

// The pixels of one page of a PDF, rendered by pdftoppm at 10 dpi.
struct TRendered {
  int Width = 0, Height = 0;
  std::vector<unsigned char> Rgb;
  TColor At(int X, int Y) const {
    const size_t I = (size_t(Y) * size_t(Width) + size_t(X)) * 3;
    return RGB(Rgb[I], Rgb[I + 1], Rgb[I + 2]);
  }
};

// The pictures go into the PDF as JPEG: a colour comes back nearly the same.
bool Near(TColor A, TColor B) {
  return std::abs(GetRValue(A) - GetRValue(B)) < 24 && std::abs(GetGValue(A) - GetGValue(B)) < 24 &&
         std::abs(GetBValue(A) - GetBValue(B)) < 24;
}

TRendered Render(const std::string& Pdf, int Page) {
  TRendered R;
  const std::string Ppm =
      CommandOutput("pdftoppm -r 10 -f " + IntToStr(Page) + " -l " + IntToStr(Page) + " '" + Pdf + "'");
  std::istringstream In(Ppm);
  std::string Magic;
  int Max = 0;
  if (!(In >> Magic >> R.Width >> R.Height >> Max) || Magic != "P6") return TRendered{};
  In.get();
  R.Rgb.resize(size_t(R.Width) * size_t(R.Height) * 3);
  In.read(reinterpret_cast<char*>(R.Rgb.data()), std::streamsize(R.Rgb.size()));
  return In ? R : TRendered{};
}

// The "Image Printing" window on the private server's queue "Pdf", with a
// settings file of its own, recorded message boxes and a page-range dialog
// that answers as the test says.
class PrintCups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Cups.Started()) << Cups.Why();
    ASSERT_TRUE(Cups.AddQueue("Pdf"));
    ASSERT_EQ(system("command -v pdfinfo > /dev/null && command -v pdftoppm > /dev/null"), 0)
        << "poppler-utils are not installed (scripts/install-deps.sh installs them)";
    setenv("PIXMIRA_REGISTRY_DIR", Dir.Path.c_str(), 1);
    OldPrinter = SetPrinter(new TPrinter(NewQtPrinterBackend({"Pdf"})));
    PrintSettingsFileOverride = Dir / "Pixmira.ini";
    PrintSettings = TPrintSettings{};
    PrintFileName = "/pics/wide.png";
    DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType,
                                         TMsgDlgButtons) {
      Said.push_back(Text);
      return int(idOK);
    };
    Form = std::make_unique<TPrnForm>(nullptr);
  }
  void TearDown() override {
    Form.reset();
    delete SetPrinter(OldPrinter);
    PrintSettingsFileOverride.clear();
    PrintFileName.clear();
    ResetDialogServices();
    unsetenv("PIXMIRA_REGISTRY_DIR");
  }
  void Hold(TBitmap& B) {
    Form->PictureWidth = B.Width();
    Form->PictureHeight = B.Height();
    Form->PrintBitmapPicture = &B;
    Form->LoadPrintSettings();
    Form->SetPrintBitmap(&B);
  }

  TPrivateCups Cups;
  TTempDir Dir;
  TPrinter* OldPrinter = nullptr;
  std::unique_ptr<TPrnForm> Form;
  std::vector<std::string> Said;
};

// A picture twice as wide as high, printed 16 inches wide: three portrait
// tiles, so the page-range dialog comes; in it Landscape and 2 copies are
// chosen. The server gets one document of four landscape pages, the
// fourth showing the picture's bottom right quarter, asking for 2 copies.
// A one-page picture printed next asks for 1.
TEST_F(PrintCups, LandscapeFromTheRangeDialogAndCopiesOfALaterJob) {
  TBitmap Wide;
  Wide.SetPixelFormat(pf24bit);
  Wide.SetSize(1600, 800);
  const TColor Quarter[4] = {clRed, clLime, clBlue, clYellow};  // top left, top right, bottom left, bottom right
  for (int Q = 0; Q < 4; ++Q) {
    Wide.Canvas()->Brush()->SetColor(Quarter[Q]);
    Wide.Canvas()->FillRect(TRect{Q % 2 * 800, Q / 2 * 400, Q % 2 * 800 + 800, Q / 2 * 400 + 400});
  }
  Hold(Wide);
  int Shown = 0, Landscape = 0;
  DialogServices().Print = [&](TPrintDialog& D) {
    Shown = D.MaxPage();
    Landscape = D.OnPageCount(0, poLandscape);
    D.SetOrientation(poLandscape);
    D.SetCopies(2);
    return true;
  };
  ASSERT_TRUE(Form->PrintBitmapJob(&Wide, 16, 8));
  EXPECT_EQ(Shown, 3);
  EXPECT_EQ(Landscape, 4);
  TBitmap Small;
  Small.SetPixelFormat(pf24bit);
  Small.SetSize(300, 200);
  Small.Fill(clBlue);
  PrintFileName = "/pics/small.png";
  Hold(Small);
  ASSERT_TRUE(Form->PrintBitmapJob(&Small, 3, 2));

  const std::vector<int> Jobs = Cups.Jobs("Pdf");
  ASSERT_EQ(Jobs.size(), 2u);
  EXPECT_EQ(Cups.CopiesOf(Jobs[0]), 2);
  EXPECT_EQ(Cups.CopiesOf(Jobs[1]), 1);
  EXPECT_EQ(Said, (std::vector<std::string>{"The document was sent to Pdf as job " + IntToStr(Jobs[0]) + ".",
                                            "The document was sent to Pdf as job " + IntToStr(Jobs[1]) + "."}));
  const std::string Pdf = Dir / "job.pdf";
  std::ofstream(Pdf, std::ios::binary) << Cups.DocumentOf(Jobs[0]);
  const std::string Info = CommandOutput("pdfinfo '" + Pdf + "'");
  EXPECT_NE(Info.find("Pages:           4"), std::string::npos) << Info;
  // Each page in landscape, and the last one is the bottom right quarter's.
  for (int Page = 1; Page <= 4; ++Page) {
    const TRendered R = Render(Pdf, Page);
    ASSERT_GT(R.Width, R.Height) << "page " << Page;
    int Colours[4] = {0, 0, 0, 0};
    for (int Y = 0; Y < R.Height; ++Y)
      for (int X = 0; X < R.Width; ++X)
        for (int Q = 0; Q < 4; ++Q) Colours[Q] += Near(R.At(X, Y), Quarter[Q]);
    if (Page == 4) {
      EXPECT_GT(Colours[3], 0);
      EXPECT_EQ(Colours[0] + Colours[1] + Colours[2], 0);
    }
  }
}

// Under root the case above runs once more as an ordinary user.
TEST(PrintCupsAsUser, TheCasesRunAsAnOrdinaryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "already an ordinary user: the cases above ran as this user";
  std::string Output;
  EXPECT_TRUE(RunTestsAsOrdinaryUser("PrintCups.*", Output)) << Output;
}

}  // namespace
