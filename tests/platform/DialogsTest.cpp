/*
 * Drives the dialog functions with the DialogServices hooks replaced by scripted lambdas, so no
 * window opens. The fixture's MessageBox hook records the caption, text, type and buttons of each
 * question and returns Answer. TearDown calls ResetDialogServices, so a hook a test installs never
 * reaches the next test. The cases show how message flags, custom colours, the overwrite prompt,
 * the default extension, printing choices and uncaught exceptions turn into calls on those hooks.
 */
#include "platform/gui/Dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "platform/core/Classes.h"

namespace {

// Records every question and answers from a script.
class DialogsTest : public ::testing::Test {
 protected:
  struct TAsked {
    std::string Caption, Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
  };
  void SetUp() override {
    DialogServices().MessageBox = [this](const std::string& Caption, const std::string& Text,
                                         TMsgDlgType Type, TMsgDlgButtons Buttons) {
      Asked.push_back({Caption, Text, Type, Buttons});
      // Answer is read when the box is asked, not when the hook is installed, so a test sets it
      // before the call it wants answered.
      return Answer;
    };
  }
  void TearDown() override { ResetDialogServices(); }
  std::vector<TAsked> Asked;
  int Answer = idOK;
};

TEST_F(DialogsTest, MessageDlgPassesTypeAndButtons) {
  Answer = idNo;
  EXPECT_EQ(MessageDlg("Replace?", mtConfirmation, mbYesNoCancel), idNo);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Text, "Replace?");
  // MessageDlg is given no caption, so "Confirm" is the caption it chooses for mtConfirmation.
  EXPECT_EQ(Asked[0].Caption, "Confirm");
  EXPECT_EQ(Asked[0].Type, mtConfirmation);
  EXPECT_EQ(Asked[0].Buttons, mbYesNoCancel);
}

// Each case pairs a flags word (a button set OR'd with an optional icon) with the type and buttons
// it should become; without an icon flag the type is mtCustom, and retry-cancel has no named set,
// so it is built from two buttons.
TEST_F(DialogsTest, MessageBoxFlagsTable) {
  struct Case {
    unsigned Flags;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
  } Cases[] = {
      {MB_OK, mtCustom, mbOKOnly},
      {MB_OKCANCEL | MB_ICONWARNING, mtWarning, mbOKCancel},
      {MB_YESNO | MB_ICONQUESTION, mtConfirmation, mbYesNo},
      {MB_YESNOCANCEL | MB_ICONINFORMATION, mtInformation, mbYesNoCancel},
      {MB_ABORTRETRYIGNORE | MB_ICONERROR, mtError, mbAbortRetryIgnore},
      {MB_RETRYCANCEL, mtCustom, MsgDlgButton(mbRetry) | MsgDlgButton(mbCancel)},
  };
  for (const Case& C : Cases) {
    // Cleared on every round so that Asked[0] is always this case's question.
    Asked.clear();
    Answer = idRetry;
    EXPECT_EQ(MessageBox("text", "Cap", C.Flags), idRetry);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Caption, "Cap");
    EXPECT_EQ(Asked[0].Type, C.Type) << C.Flags;
    EXPECT_EQ(Asked[0].Buttons, C.Buttons) << C.Flags;
  }
}

TEST_F(DialogsTest, InputBoxAndQuery) {
  DialogServices().InputQuery = [](const std::string& Caption, const std::string& Prompt,
                                   std::string& Value) {
    EXPECT_EQ(Caption, "Rename File");
    EXPECT_EQ(Prompt, "Enter new name:");
    // Returning false leaves Value as passed, so InputBox gives back its default text unchanged
    // and InputQuery returns false with V untouched.
    if (Value == "cancel.gif") return false;
    Value = "new.gif";
    return true;
  };
  EXPECT_EQ(InputBox("Rename File", "Enter new name:", "old.gif"), "new.gif");
  EXPECT_EQ(InputBox("Rename File", "Enter new name:", "cancel.gif"), "cancel.gif");
  std::string V = "cancel.gif";
  EXPECT_FALSE(InputQuery("Rename File", "Enter new name:", V));
  EXPECT_EQ(V, "cancel.gif");
}

TEST_F(DialogsTest, ColorDialogCustomColours) {
  std::vector<TColor> Seen;
  DialogServices().ChooseColor = [&](TColor& Color, std::vector<TColor>& Custom) {
    Seen = Custom;
    EXPECT_EQ(Color, TColor(0x123456));
    Color = 0x00FF00;
    return true;
  };
  TColorDialog D(nullptr);
  D.SetColor(0x123456);
  // Slots named ColorA and ColorB land at Custom[0] and Custom[1] as clBtnFace and clBtnShadow; a
  // letter with no slot and a line without '=' are skipped, and Seen[2] shows that an unset slot
  // reads as clWhite among the 16 passed.
  D.CustomColors()->Add("ColorA=" + IntToHex(0x8000000F, 6));
  D.CustomColors()->Add("ColorB=" + IntToHex(0x80000010, 6));
  D.CustomColors()->Add("ColorZ=FF");  // no such slot
  D.CustomColors()->Add("nonsense");
  ASSERT_TRUE(D.Execute());
  EXPECT_EQ(D.Color(), TColor(0x00FF00));
  ASSERT_EQ(Seen.size(), 16u);
  EXPECT_EQ(Seen[0], clBtnFace);
  EXPECT_EQ(Seen[1], clBtnShadow);
  EXPECT_EQ(Seen[2], clWhite);

  // A cancelled chooser makes Execute false and keeps the colour accepted last.
  DialogServices().ChooseColor = [](TColor&, std::vector<TColor>&) { return false; };
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(D.Color(), TColor(0x00FF00));
}

TEST_F(DialogsTest, SaveDialogOverwritePromptAndDefaultExt) {
  namespace fs = std::filesystem;
  const fs::path Dir = fs::temp_directory_path() / ("pixmira-dlg-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  std::ofstream((Dir / "old.bmp").string()) << "x";

  // The chooser hands out one name per call from Names; both names are the existing file, so the
  // overwrite question comes twice.
  std::vector<std::string> Names = {(Dir / "old.bmp").string(), (Dir / "old.bmp").string()};
  size_t Next = 0;
  DialogServices().ChooseFile = [&](TOpenDialog& D) {
    EXPECT_TRUE(D.IsSaveDialog());
    EXPECT_EQ(D.Filter(), "BMP|*.BMP");
    if (Next >= Names.size()) return false;
    D.SetFileName(Names[Next++]);
    return true;
  };
  TSaveDialog D(nullptr);
  D.SetFilter("BMP|*.BMP");
  D.SetDefaultExt("BMP");
  D.SetOptions(D.Options() | ofOverwritePrompt);

  // An existing file: asked, answered No, so the dialog comes back; refused
  // again, then the user cancels.
  Answer = idNo;
  // Trace: the chooser gives old.bmp, the user is asked and says No, and the dialog reopens; the
  // same happens again; the third call has no name left and returns false, so Execute fails after
  // exactly two questions.
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Asked[0].Type, mtWarning);
  EXPECT_NE(Asked[0].Text.find("old.bmp"), std::string::npos);

  // Next = 1 offers old.bmp once more, and answering Yes accepts it as FileName.
  Next = 1;
  Asked.clear();
  Answer = idYes;
  EXPECT_TRUE(D.Execute());
  EXPECT_EQ(D.FileName(), (Dir / "old.bmp").string());

  // Without an extension the default one is added; names differ by case
  // here, so "old.BMP" is a new file and nobody is asked.
  Names = {(Dir / "old").string()};
  Next = 0;
  Asked.clear();
  EXPECT_TRUE(D.Execute());
  EXPECT_EQ(D.FileName(), (Dir / "old.BMP").string());
  EXPECT_TRUE(Asked.empty());

  // A new file is not asked about.
  Names = {(Dir / "fresh.bmp").string()};
  Next = 0;
  Asked.clear();
  EXPECT_TRUE(D.Execute());
  EXPECT_TRUE(Asked.empty());
  fs::remove_all(Dir);
}

TEST_F(DialogsTest, PrintDialogsAskTheService) {
  // Setup tells printer setup (true) from the print dialog (false); refusing setup makes only
  // TPrinterSetupDialog::Execute return false.
  DialogServices().ChoosePrinter = [](bool Setup, int& Copies) {
    if (Setup) return false;
    Copies = 3;
    return true;
  };
  TPrintDialog P(nullptr);
  EXPECT_TRUE(P.Execute());
  EXPECT_EQ(P.Copies(), 3);
  TPrinterSetupDialog S(nullptr);
  EXPECT_FALSE(S.Execute());
}

}  // namespace

#include "platform/gui/Forms.h"

namespace {

TEST_F(DialogsTest, UncaughtExceptionsUseTheMessageBoxService) {
  Application->ShowException(Exception("Disk full"));
  ASSERT_EQ(Asked.size(), 1u);
  // ShowException adds a full stop to the message and asks through the same MessageBox hook with
  // mtError.
  EXPECT_EQ(Asked[0].Text, "Disk full.");
  EXPECT_EQ(Asked[0].Type, mtError);
}

}  // namespace

#include <QFile>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Printers.h"

namespace {

// The "PDF file" printer asks for its file with the save dialog, proposing
// the document's name with ".pdf" for its extension in the documents folder
// when there is one (else the home folder; none is made for a dialog that
// may be cancelled), and then in the folder chosen last; it says where it
// wrote, and a cancelled dialog prints nothing.
TEST_F(DialogsTest, PdfFilePrinterAsksWhereAndSaysWhereItWrote) {
  const std::filesystem::path Home = std::filesystem::temp_directory_path() / ("pixmira-pdf-" + std::to_string(getpid()));
  std::filesystem::create_directories(Home / "out");
  // HOME and XDG_CONFIG_HOME point into a folder of this process, so the home and Documents
  // folders the printer proposes, and anything it keeps under the config home, belong to this test
  // alone.
  setenv("HOME", Home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (Home / "config").c_str(), 1);
  std::vector<std::string> Proposed;
  std::string Chosen;
  DialogServices().ChooseFile = [&](TOpenDialog& D) {
    EXPECT_TRUE(D.IsSaveDialog());
    // Records the folder and name proposed on each call; an empty Chosen answers as a cancel.
    Proposed.push_back(IncludeTrailingPathDelimiter(D.InitialDir()) + D.FileName());
    if (Chosen.empty()) return false;
    D.SetFileName(Chosen);
    return true;
  };
  TPrinter P(NewPdfPrinterBackend());
  P.SetTitle("photo.jpg");
  EXPECT_THROW(P.BeginDoc(), EAbort);
  EXPECT_FALSE(P.Printing());
  EXPECT_FALSE(std::filesystem::exists(Home / "Documents"));
  std::filesystem::create_directories(Home / "Documents");
  Chosen = (Home / "out" / "first.pdf").string();
  P.BeginDoc();
  P.Canvas()->Rectangle(100, 100, 1000, 1000);
  P.EndDoc();
  // Two proposals so far: the home folder before Documents existed and Documents after, each with
  // photo.jpg turned into photo.pdf.
  ASSERT_EQ(Proposed.size(), 2u);
  EXPECT_EQ(Proposed[0], (Home / "photo.pdf").string());
  EXPECT_EQ(Proposed[1], (Home / "Documents" / "photo.pdf").string());
  QFile F(QString::fromStdString(Chosen));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_TRUE(F.read(5).startsWith("%PDF"));
  ASSERT_EQ(Asked.size(), 1u);
  // The only question asked is the notice naming the file written.
  EXPECT_EQ(Asked[0].Text, "The document was written to " + Chosen + ".");

  Chosen.clear();
  P.SetTitle("scan.tar.gz");
  EXPECT_THROW(P.BeginDoc(), EAbort);
  EXPECT_FALSE(P.Printing());
  ASSERT_EQ(Proposed.size(), 3u);
  // Only the last extension is replaced, so scan.tar.gz becomes scan.tar.pdf, and the folder
  // proposed is out, the one chosen last.
  EXPECT_EQ(Proposed[2], (Home / "out" / "scan.tar.pdf").string());
  EXPECT_FALSE(std::filesystem::exists(Home / "out" / "scan.tar.pdf"));
  // Still one question: a cancelled print reports nothing.
  EXPECT_EQ(Asked.size(), 1u);
  std::filesystem::remove_all(Home);
}

}  // namespace
