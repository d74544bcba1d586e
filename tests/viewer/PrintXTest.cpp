// The "Image Printing" window and the real page-range dialog under a real X
// server with a window manager, driven by real clicks and keys (xdotool):
// the outer test starts Xvfb and openbox and runs the PrintXChild tests in a
// child process on that display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Printers.h"
#include "support/XDrive.h"
#include "support/XSession.h"
#include "viewer/ImgPrint.h"

namespace {

namespace fs = std::filesystem;

TEST(PrintX, PrintWindowUnderARealXServer) {
  RunChildTestsUnderX("PrintXChild.*");
}

std::string N(int V) { return std::to_string(V); }

TPoint Centre(QWidget* W) {
  const QPoint P = W->mapToGlobal(W->rect().center());
  return TPoint{P.x(), P.y()};
}

TPoint Centre(TControl* C) { return C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2}); }

// A click at P, waiting for what it does (no modal loop may start from it).
void Click(TPoint P) { XDo({"mousemove", N(P.X), N(P.Y), "click", "1"}); }

// A click at P whose handling opens a modal loop: it is only sent, and the
// steps that follow run inside that loop.
pid_t ClickIntoModal(TPoint P) {
  return Spawn({"xdotool", "mousemove", N(P.X), N(P.Y), "click", "1"});
}

// Runs the steps one after another from the event loops that are running
// (the windows are modal), each once its condition holds; Done() when the
// last has run.
class TScript {
 public:
  struct TStep {
    std::function<bool()> Ready;
    std::function<void()> Run;
  };
  explicit TScript(std::vector<TStep> Steps) : FSteps(std::move(Steps)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (FNext < FSteps.size() && FSteps[FNext].Ready()) FSteps[FNext++].Run();
    });
    FTimer.start(50);
  }
  bool Done() const { return FNext == FSteps.size(); }

 private:
  std::vector<TStep> FSteps;
  size_t FNext = 0;
  QTimer FTimer;
};

// The page-range dialog, once it is up and placed.
QDialog* PrintDialogShown() {
  auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  return D && D->windowTitle() == "Print" && WaitForShown(D, 100) ? D : nullptr;
}

QRadioButton* Radio(QDialog* D, const QString& Text) {
  for (QRadioButton* B : D->findChildren<QRadioButton*>())
    if (B->text() == Text) return B;
  return nullptr;
}

QSpinBox* Field(QDialog* D, const QString& Label) {
  auto* Form = qobject_cast<QFormLayout*>(D->layout());
  for (QSpinBox* S : D->findChildren<QSpinBox*>())
    if (auto* L = qobject_cast<QLabel*>(Form->labelForField(S)); L && L->text() == Label) return S;
  return nullptr;
}

void TypeInto(QSpinBox* S, const std::string& Text) {
  const TPoint P = Centre(S);
  XDo({"mousemove", N(P.X), N(P.Y), "click", "1", "key", "ctrl+a", "type", Text});
}

class PrintXChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run by PrintX under its own X server";
    Root = fs::temp_directory_path() / ("pixmira-printx-" + std::to_string(::getpid()));
    fs::create_directories(Root);
    setenv("PIXMIRA_REGISTRY_DIR", Root.c_str(), 1);
    PrintSettingsFileOverride = (Root / "Pixmira.ini").string();
    auto B = std::make_unique<TRecordingPrinterBackend>(std::vector<std::string>{"Laser"},
                                                        TPrinterPage{600, 600, 5100, 6900, 150, 150, 4800, 6600},
                                                        true);
    Rec = B.get();
    OldPrinter = SetPrinter(new TPrinter(std::move(B)));
    ResetDialogServices();
    DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType,
                                         TMsgDlgButtons) {
      Messages.push_back(Text);
      return int(idOK);
    };
    Picture.SetPixelFormat(pf24bit);
  }
  void TearDown() override {
    if (Root.empty()) return;
    delete SetPrinter(OldPrinter);
    PrintSettingsFileOverride.clear();
    ResetDialogServices();
    fs::remove_all(Root);
  }
  bool WindowShown() { return PrnForm && PrnForm->Visible() && WaitForShown(PrnForm->Widget(), 100); }

  fs::path Root;
  TRecordingPrinterBackend* Rec = nullptr;
  TPrinter* OldPrinter = nullptr;
  TBitmap Picture;
  std::vector<std::string> Messages;
};

// Landscape in the window, then pages 1 to 2 and 2 copies in the real
// page-range dialog: the job is landscape, two pages, two copies.
TEST_F(PrintXChild, LandscapeAndAPageRangeAreKeptApart) {
  Picture.SetSize(1200, 1600);  // 12.5 x 16.7 inches: several pages
  pid_t Pending = 0;
  bool Checked = false;
  TScript Script({
      {[&] { return WindowShown(); },
       [&] {
         Click(Centre(PrnForm->rbLandscape));
         Checked = PrnForm->rbLandscape->Checked();
         Pending = ClickIntoModal(Centre(PrnForm->btnPrint));
       }},
      {[&] { return PrintDialogShown() != nullptr; },
       [&] {
         QDialog* D = PrintDialogShown();
         ASSERT_TRUE(Radio(D, "Landscape")->isChecked());
         Click(Centre(Radio(D, "Pages")));
         TypeInto(Field(D, "to:"), "2");
         TypeInto(Field(D, "Copies:"), "2");
         EXPECT_TRUE(Radio(D, "Pages")->isChecked());
         EXPECT_TRUE(Radio(D, "Landscape")->isChecked());
         for (QPushButton* B : D->findChildren<QPushButton*>())
           if (B->text().remove('&') == "OK") Click(Centre(B));
       }},
  });
  const bool Printed = PrintBitmap(&Picture);
  ::waitpid(Pending, nullptr, 0);
  EXPECT_TRUE(Script.Done());
  EXPECT_TRUE(Checked);
  EXPECT_TRUE(Printed);
  EXPECT_EQ(Printer()->Orientation(), poLandscape);
  EXPECT_EQ(Rec->Printed().size(), 2u);
  EXPECT_EQ(Rec->Copies, 2);
  EXPECT_TRUE(Messages.empty());
}

// Portrait, "Keep aspect ratio" and 16 inches wide: the page-range dialog
// offers pages 1 to 3. Landscape clicked in it makes that 1 to 4 with "All
// pages" kept, and OK prints all four tiles, in two copies as typed. A
// one-page picture printed next goes without a dialog: one copy, portrait.
TEST_F(PrintXChild, LandscapeInTheDialogPrintsEveryTileAndItsCopiesStayWithIt) {
  std::ofstream(PrintSettingsFileOverride) << "[PRINTSETTINGS]\nKeepAsPectRatio=True\nDefaultWidth=16\n"
                                              "Orientation=Portrait\n";
  PrintFileName = "/pics/wide.png";
  Picture.SetSize(1600, 800);
  pid_t Pending = 0;
  int MaxBefore = 0, MaxAfter = 0, ToAfter = 0;
  bool AllKept = false;
  TScript Script({
      {[&] { return WindowShown(); }, [&] { Pending = ClickIntoModal(Centre(PrnForm->btnPrint)); }},
      {[&] { return PrintDialogShown() != nullptr; },
       [&] {
         QDialog* D = PrintDialogShown();
         MaxBefore = Field(D, "to:")->maximum();
         Click(Centre(Radio(D, "Landscape")));
         MaxAfter = Field(D, "to:")->maximum();
         ToAfter = Field(D, "to:")->value();
         AllKept = Radio(D, "All pages")->isChecked();
         TypeInto(Field(D, "Copies:"), "2");
         for (QPushButton* B : D->findChildren<QPushButton*>())
           if (B->text().remove('&') == "OK") Click(Centre(B));
       }},
  });
  EXPECT_TRUE(PrintBitmap(&Picture));
  ::waitpid(Pending, nullptr, 0);
  EXPECT_TRUE(Script.Done());
  EXPECT_EQ(MaxBefore, 3);
  EXPECT_EQ(MaxAfter, 4);
  EXPECT_EQ(ToAfter, 4);
  EXPECT_TRUE(AllKept);
  EXPECT_EQ(Rec->Printed().size(), 4u);
  EXPECT_EQ(Rec->Copies, 2);
  EXPECT_EQ(Rec->Orientation, poLandscape);
  EXPECT_TRUE(PrnForm->rbPortrait->Checked());

  PrintSettings.DefaultWidth = 0;
  std::ofstream(PrintSettingsFileOverride) << "[PRINTSETTINGS]\nDefaultWidth=0\n";
  PrintFileName = "/pics/small.png";
  Picture.SetSize(300, 200);
  TScript Next({{[&] { return WindowShown(); }, [&] { Click(Centre(PrnForm->btnPrint)); }}});
  EXPECT_TRUE(PrintBitmap(&Picture));
  EXPECT_TRUE(Next.Done());
  EXPECT_EQ(Rec->Printed().size(), 1u);
  EXPECT_EQ(Rec->Copies, 1);
  EXPECT_EQ(Rec->Orientation, poPortrait);
  EXPECT_TRUE(Messages.empty());
}

// A printer that refuses the job: its error is shown and the window stays
// open to try again (or cancel).
TEST_F(PrintXChild, AFailedJobIsShownAndTheWindowStaysOpen) {
  Picture.SetSize(300, 200);  // one page: no page-range dialog
  Rec->FailBeginDoc = true;
  bool OpenAfterPrint = false;
  TScript Script({
      {[&] { return WindowShown(); }, [&] { Click(Centre(PrnForm->btnPrint)); }},
      // The window's own loop has had its turn since: it would have closed.
      {[&] { return !Messages.empty(); },
       [&] {
         OpenAfterPrint = WindowShown();
         Click(Centre(PrnForm->BitBtn2));
       }},
  });
  EXPECT_FALSE(PrintBitmap(&Picture));
  EXPECT_TRUE(Script.Done());
  EXPECT_TRUE(OpenAfterPrint);
  EXPECT_EQ(Messages, std::vector<std::string>{"Printing could not be started."});
  EXPECT_EQ(Rec->Calls, std::vector<std::string>{});
}

}  // namespace
