#include <gtest/gtest.h>

#include <memory>

#include <stdlib.h>

#include <QImage>
#include <QTimer>

#include "platform/CoreTestUtil.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Printers.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "viewer/ThumbPrint.h"

namespace {

struct TSheetCase {
  int TnWidth, TnHeight, Margin, PageWidth, PageHeight, Count;
  int PW, Cols, Rows, Pages, W, X0, RectLeft, RectWidth;
};

// A 600 dpi printer and a 96 pixels-per-inch screen: sx = 6.25.
TEST(ContactSheet, PageGeometry) {
  for (const TSheetCase& C : {
           TSheetCase{64, 64, 10, 4800, 6600, 45, 768, 10, 11, 1, 750, 9, 56, 4688},
           TSheetCase{140, 200, 10, 4800, 6600, 45, 768, 5, 4, 3, 760, 4, 25, 4750},
           TSheetCase{64, 64, 10, 4800, 6600, 110, 768, 10, 11, 1, 750, 9, 56, 4688},
           TSheetCase{64, 64, 10, 4800, 6600, 111, 768, 10, 11, 2, 750, 9, 56, 4688},
       }) {
    TThumbGeometry G;
    G.TnWidth = C.TnWidth;
    G.TnHeight = C.TnHeight;
    G.WMargin = G.HMargin = C.Margin;
    G.FontHeight = 11;
    const TContactSheet S = ContactSheetLayout(G, 600, 600, 96, C.PageWidth, C.PageHeight, C.Count);
    ASSERT_TRUE(S.Ok);
    EXPECT_DOUBLE_EQ(S.sx, 6.25);
    EXPECT_EQ(S.PW, C.PW);
    EXPECT_EQ(S.PH, 1056);
    EXPECT_EQ(S.Cols, C.Cols);
    EXPECT_EQ(S.Rows, C.Rows);
    EXPECT_EQ(S.Pages, C.Pages);
    EXPECT_EQ(S.W, C.W);
    EXPECT_EQ(S.X0, C.X0);
    EXPECT_EQ(S.PrinterRect.Left, C.RectLeft);
    EXPECT_EQ(S.PrinterRect.Width(), C.RectWidth);
    EXPECT_EQ(S.PrinterRect.Height(), 6600);
  }
  TThumbGeometry G;
  G.FontHeight = 11;
  EXPECT_EQ(ContactCellRect(G, ContactSheetLayout(G, 600, 600, 96, 4800, 6600, 1), 11),
            (TRect{84, 116, 148, 195}));  // column 1, row 1: (74 + 10, 89 + 10 + 17)
  // Thumbnails larger than the page: no cell fits, the layout says so.
  G.TnWidth = 2000;
  EXPECT_FALSE(ContactSheetLayout(G, 600, 600, 96, 4800, 6600, 5).Ok);
  EXPECT_FALSE(ContactSheetLayout(G, 0, 600, 96, 4800, 6600, 5).Ok);
  EXPECT_EQ(ContactSheetHeader(2, 3, "/p", 21, 40), "Page 2 of 3 \u2022 Directory: /p \u2022 Images 21-40");
}

// 45 pictures on a sheet of 20 cells a page.
class ContactSheetJob : public ::testing::Test {
 protected:
  void SetUp() override {
    auto B = std::make_unique<TRecordingPrinterBackend>(std::vector<std::string>{"Laser"},
                                                        TPrinterPage{600, 600, 5100, 6900, 150, 150, 4800, 6600},
                                                        true);
    Rec = B.get();
    OldPrinter = SetPrinter(new TPrinter(std::move(B)));
    DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType,
                                         TMsgDlgButtons) {
      Messages.push_back(Text);
      return int(idOK);
    };
    Form.SetBounds(0, 0, 600, 400);
    Sheet = new TThumbnail(&Form);
    Sheet->SetParent(&Form);
    Sheet->SetLayout(tlAuto, 3, 3, 140, 200, 10, 10);
    TBitmap Pic;
    Pic.SetPixelFormat(pf24bit);
    Pic.SetSize(30, 20);
    Pic.Fill(clRed);
    for (int I = 1; I <= 45; ++I) {
      const std::string Name = Dir / ("pic" + std::string(I < 10 ? "0" : "") + IntToStr(I) + ".bmp");
      Pic.SaveToFile(Name);
      Sheet->FileList()->Add(Name);
    }
  }
  void TearDown() override {
    delete SetPrinter(OldPrinter);
    ResetDialogServices();
  }
  std::vector<std::string> Headers() {
    std::vector<std::string> R;
    for (const TPrintedPage& P : Rec->Printed())
      for (const TPrintedText& T : P.Texts) R.push_back(T.Text);
    return R;
  }

  TTempDir Dir;
  TForm Form{nullptr};
  TThumbnail* Sheet = nullptr;
  TRecordingPrinterBackend* Rec = nullptr;
  TPrinter* OldPrinter = nullptr;
  std::vector<std::string> Messages;
};

TEST_F(ContactSheetJob, FortyFivePicturesOnThreePages) {
  std::vector<int> Progress;
  Sheet->OnLoad = [&](TObject*, int PerCent) { Progress.push_back(PerCent); };
  EXPECT_TRUE(Sheet->PrintThumbnails());
  EXPECT_FALSE(Sheet->Loading());
  EXPECT_EQ(Rec->Calls, (std::vector<std::string>{"BeginDoc Contact sheet", "NewPage", "NewPage", "EndDoc"}));
  const std::string D = Dir.Path;
  EXPECT_EQ(Headers(), (std::vector<std::string>{
                           "Page 1 of 3 \u2022 Directory: " + D + " \u2022 Images 1-20",
                           "Page 2 of 3 \u2022 Directory: " + D + " \u2022 Images 21-40",
                           "Page 3 of 3 \u2022 Directory: " + D + " \u2022 Images 41-45",
                       }));
  ASSERT_EQ(Progress.size(), 45u);
  EXPECT_EQ(Progress.back(), 100);
  // One page bitmap per page, placed as the layout says.
  for (const TPrintedPage& P : Rec->Printed()) {
    ASSERT_EQ(P.Images.size(), 1u);
    EXPECT_EQ(P.Images[0].Target.Left, Round(4 * 6.25));
  }
  EXPECT_TRUE(Messages.empty());
}

// The sheet's colour is the screen's: on paper the captions lie on white.
TEST_F(ContactSheetJob, CaptionsPrintOnThePagesWhite) {
  auto B = std::make_unique<TRecordingPrinterBackend>();  // drawn into page images, 100 dpi
  TRecordingPrinterBackend* Raster = B.get();
  delete SetPrinter(new TPrinter(std::move(B)));
  Sheet->SetColor(clAqua);
  ASSERT_TRUE(Sheet->PrintThumbnails());
  ASSERT_EQ(Raster->Pages().size(), 3u);
  const QRgb Aqua = qRgb(0, 255, 255), Black = qRgb(0, 0, 0);
  int OnAqua = 0, Ink = 0;
  for (const QImage& Page : Raster->Pages())
    for (int Y = 0; Y < Page.height(); ++Y)
      for (int X = 0; X < Page.width(); ++X) {
        const QRgb C = Page.pixel(X, Y) & 0xFFFFFF;
        OnAqua += C == (Aqua & 0xFFFFFF);
        Ink += C == (Black & 0xFFFFFF);
      }
  EXPECT_EQ(OnAqua, 0);
  EXPECT_GT(Ink, 0);  // the captions and frames are there
}

// Stopped on the second page after its third picture: that page is sent
// with the pictures drawn, and its header names just those.
TEST_F(ContactSheetJob, StopLoadingEndsTheJobAfterThePage) {
  Sheet->OnLoad = [&](TObject*, int PerCent) {
    if (PerCent >= 50) Sheet->StopLoading();
  };
  EXPECT_TRUE(Sheet->PrintThumbnails());
  EXPECT_EQ(Rec->Calls, (std::vector<std::string>{"BeginDoc Contact sheet", "NewPage", "EndDoc"}));
  const std::string D = Dir.Path;
  EXPECT_EQ(Headers(), (std::vector<std::string>{
                           "Page 1 of 3 \u2022 Directory: " + D + " \u2022 Images 1-20",
                           "Page 2 of 3 \u2022 Directory: " + D + " \u2022 Images 21-23",
                       }));
}

// Stopped before the first picture is drawn: nothing is sent.
TEST_F(ContactSheetJob, StoppedBeforeAnyPictureSendsNothing) {
  QTimer::singleShot(0, [&] { Sheet->StopLoading(); });
  EXPECT_FALSE(Sheet->PrintThumbnails());
  EXPECT_EQ(Rec->Calls, (std::vector<std::string>{"BeginDoc Contact sheet", "Abort"}));
  EXPECT_FALSE(Sheet->Loading());
}

// A contact sheet printed after a job whose dialog chose two copies in
// landscape is one copy in the printer's orientation: the dialog's
// choices were that job's.
TEST_F(ContactSheetJob, ADialogsChoicesStayWithItsJob) {
  DialogServices().Print = [](TPrintDialog& D) {
    D.SetCopies(2);
    D.SetOrientation(poLandscape);
    return true;
  };
  TPrintDialog Dialog(nullptr);
  ASSERT_TRUE(Dialog.Execute());
  Printer()->BeginDoc(TDocumentSettings{Dialog.Copies(), Dialog.Orientation()});
  Printer()->EndDoc();
  EXPECT_EQ(Rec->Copies, 2);
  EXPECT_TRUE(Sheet->PrintThumbnails());
  EXPECT_EQ(Rec->Copies, 1);
  EXPECT_EQ(Rec->Orientation, poPortrait);
}

TEST_F(ContactSheetJob, AnEmptyListPrintsNothingAndSaysSo) {
  Sheet->FileList()->Clear();
  EXPECT_FALSE(Sheet->PrintThumbnails());
  EXPECT_TRUE(Rec->Calls.empty());
  EXPECT_EQ(Messages, std::vector<std::string>{"There are no pictures to print."});
}

TEST_F(ContactSheetJob, AFailingPrinterAbortsTheDocument) {
  Rec->FailAtPage = 2;
  EXPECT_THROW(Sheet->PrintThumbnails(), EPrinter);
  EXPECT_EQ(Rec->Calls.back(), "Abort");
  EXPECT_FALSE(Sheet->Loading());
}

// A printer that refuses the document at once: its error reaches the
// caller, and the sheet and the cursor are as they were.
TEST_F(ContactSheetJob, APrinterThatRefusesTheJobRaisesAndLeavesNoHourglass) {
  Rec->FailBeginDoc = true;
  EXPECT_THROW(Sheet->PrintThumbnails(), EPrinter);
  EXPECT_TRUE(Rec->Calls.empty());
  EXPECT_FALSE(Sheet->Loading());
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

}  // namespace
