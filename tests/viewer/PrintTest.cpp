#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include <QImage>

#include <stdlib.h>

#include "platform/CoreTestUtil.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Services.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Printers.h"
#include "viewer/ImgPrint.h"
#include "viewer/PrintTestUtil.h"
#include "viewer/advprint.h"

namespace {

// A 600 dpi printer (printable area 4800 x 6600, recording what is drawn),
// a settings file of its own, a pinned clock and locale, recorded message
// boxes and a page-range dialog that answers as the test says.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PIXMIRA_REGISTRY_DIR", Dir.Path.c_str(), 1);
    SavedSettings = FormatSettings();
    SetFormatSettings(TFormatSettings{});
    SavedNow = Services().Now;
    Services().Now = [] { return EncodeDate(2026, 3, 7) + EncodeTime(14, 5, 0, 0); };
    auto B = std::make_unique<TRecordingPrinterBackend>(std::vector<std::string>{"Laser", "Office"},
                                                        TPrinterPage{600, 600, 5100, 6600 + 300, 150, 150, 4800, 6600},
                                                        true);
    Rec = B.get();
    OldPrinter = SetPrinter(new TPrinter(std::move(B)));
    PrintSettingsFileOverride = Dir / "Pixmira.ini";
    PrintSettings = TPrintSettings{};
    SizeLink = true;
    PrintFileName = "/pics/photo.jpg";
    DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType,
                                         TMsgDlgButtons) {
      Messages.push_back(Text);
      return int(idOK);
    };
    DialogServices().Print = [this](TPrintDialog& D) {
      ++Dialogs;
      Range = {D.MinPage(), D.MaxPage()};
      if (!Answer) return false;
      if (From > 0) {
        D.SetPrintRange(prPageNums);
        D.SetFromPage(From);
        D.SetToPage(To);
      }
      return true;
    };
    Form = new TPrnForm(nullptr);
  }
  void TearDown() override {
    delete Form;
    delete SetPrinter(OldPrinter);
    PrintSettingsFileOverride.clear();
    PrintFileName.clear();
    Services().Now = SavedNow;
    SetFormatSettings(SavedSettings);
    ResetDialogServices();
    unsetenv("PIXMIRA_REGISTRY_DIR");
  }
  // The window holding a W x H bitmap, as the main window opens it.
  void Hold(int W, int H) {
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(W, H);
    Form->PictureWidth = W;
    Form->PictureHeight = H;
    Form->PrintBitmapPicture = &Picture;
    Form->LoadPrintSettings();
    Form->SetPrintBitmap(&Picture);
  }
  std::vector<std::string> PageTexts(size_t Page) {
    std::vector<std::string> R;
    for (const TPrintedText& T : Rec->Printed()[Page].Texts) R.push_back(T.Text);
    return R;
  }

  TTempDir Dir;
  TFormatSettings SavedSettings;
  std::function<TDateTime()> SavedNow;
  TRecordingPrinterBackend* Rec = nullptr;
  TPrinter* OldPrinter = nullptr;
  TPrnForm* Form = nullptr;
  TBitmap Picture;
  std::vector<std::string> Messages;
  int Dialogs = 0;
  std::pair<int, int> Range;
  bool Answer = true;
  int From = 0, To = 0;
};

TEST_F(PrintTest, FirstUseShowsTheNaturalSize) {
  Hold(300, 200);
  for (TCheckBox* C : {Form->cbAspect, Form->cbFitToPage, Form->cbCenterImage, Form->cbHeader,
                       Form->cbSingleLine, Form->cbFramed})
    EXPECT_FALSE(C->Checked()) << C->Name();
  EXPECT_EQ(Form->WidthUnit, 1);
  EXPECT_TRUE(Form->rbPortrait->Checked());
  // No printer stored: the box shows the current one.
  EXPECT_EQ(Form->PrinterBox->ItemIndex(), Printer()->PrinterIndex());
  EXPECT_GE(Form->PrinterBox->ItemIndex(), 0);
  EXPECT_EQ(PrintSettings.OverlapWidth, 0.25);
  EXPECT_EQ(PrintSettings.HeaderTopMargin, 0.25);
  EXPECT_DOUBLE_EQ(Form->PrintWidth, 3.125);
  EXPECT_NEAR(Form->PrintHeight, 2.083333, 1e-6);
  EXPECT_EQ(Form->edWidth->Text(), "3.125");
  EXPECT_EQ(Form->edHeight->Text(), "2.083333");
  EXPECT_EQ(Form->edScale->Text(), "100");
  EXPECT_EQ(Form->plImgWidth->Caption(), "300 pixels");
  EXPECT_EQ(Form->plPrnRes->Caption(), "600 x 600");
  EXPECT_EQ(Form->lbPrintArea->Caption(), "8 x 11 inches");
}

TEST_F(PrintTest, UnitsAndTheAspectChain) {
  Hold(300, 200);
  Form->cbAspect->SetChecked(true);
  Form->SetWidthUnit(0);
  EXPECT_EQ(Form->edWidth->Text(), "1875");
  EXPECT_EQ(Form->lbPrintArea->Caption(), "4800 x 6600 pixels");
  Form->edWidth->SetText("1200");
  EXPECT_DOUBLE_EQ(Form->PrintWidth, 2);
  EXPECT_EQ(Form->edScale->Text(), "64");
  EXPECT_NEAR(Form->PrintHeight, 1.333333, 1e-6);
  EXPECT_EQ(Form->edHeight->Text(), "1.333333");
  // The height's unit leaves the print area alone; the width's changes it.
  Form->SetHeightUnit(2);
  EXPECT_EQ(Form->lbPrintArea->Caption(), "4800 x 6600 pixels");
  EXPECT_EQ(Form->edHeight->Text(), "33.866658");
  Form->SetWidthUnit(2);
  EXPECT_EQ(Form->lbPrintArea->Caption(), "203.2 x 279.4 mm");
  // A scale sets both sizes; a field that is no number changes nothing.
  Form->edScale->SetText("200");
  EXPECT_DOUBLE_EQ(Form->PrintWidth, 6.25);
  Form->edWidth->Edit()->SetText("");
  EXPECT_DOUBLE_EQ(Form->PrintWidth, 6.25);
}

TEST_F(PrintTest, FitToPageLeavesRoomForTheHeader) {
  Hold(200, 600);  // taller than the page's proportions
  Form->cbAspect->SetChecked(true);
  Form->cbFitToPage->SetChecked(true);
  EXPECT_LE(Form->PrintHeight, 11.0 + 1e-6);
  EXPECT_GT(Form->PrintHeight, 11.0 - 3.0 / 600);
  EXPECT_FALSE(Form->edWidth->Enabled());
  Form->cbHeader->SetChecked(true);
  ASSERT_GT(Form->HeaderHeight, 0);
  const double Room = double(6600 - Form->HeaderHeight) / 600;
  EXPECT_LE(Form->PrintHeight, Room + 1e-6);
  EXPECT_TRUE(Form->PrintBitmapJob(&Picture, Form->PrintWidth, Form->PrintHeight));
  EXPECT_EQ(Dialogs, 0);
  EXPECT_EQ(Rec->Printed().size(), 1u);
  // With fit and without the aspect ratio the picture takes the room left.
  Form->cbAspect->SetChecked(false);
  Form->cbFitToPageClick(Form->cbFitToPage);
  EXPECT_NEAR(Form->PrintHeight, Room, 1e-6);
}

TEST_F(PrintTest, SettingsFileGoldenText) {
  Hold(300, 200);
  Form->cbAspect->SetChecked(true);
  Form->cbHeader->SetChecked(true);
  Form->cbFramed->SetChecked(true);
  PrintSettings.OverlapWidth = 0.5;
  PrintSettings.DefaultWidth = 1.0 / 3;
  PrintSettings.DefaultScale = 0;
  PrintSettings.DefaultUnit = 2;
  Form->PrinterBox->SetItemIndex(1);
  Form->rbLandscapeClick(Form->rbLandscape);
  Form->SavePrintSettings();
  EXPECT_EQ(Dir.Read("Pixmira.ini"),
            "[PRINTSETTINGS]\n"
            "OverlapWidth=0.5\n"
            "OverlapHeight=0.25\n"
            "KeepAsPectRatio=True\n"
            "FitToPage=False\n"
            "CenterImage=False\n"
            "PrintHeader=True\n"
            "SingleLine=False\n"
            "FrameHeader=True\n"
            "HeaderLeftMargin=0.25\n"
            "HeaderTopMargin=0.25\n"
            "DefaultUnit=2\n"
            "DefaultWidth=0.333333\n"
            "DefaultHeight=0\n"
            "DefaultScale=0\n"
            "PrinterIndex=1\n"
            "Orientation=Landscape\n");
  // Read back into a fresh window: the printer named is the one in use.
  PrintSettings = TPrintSettings{};
  Form->rbPortraitClick(Form->rbPortrait);
  Form->LoadPrintSettings();
  EXPECT_TRUE(Form->cbFramed->Checked());
  EXPECT_TRUE(Form->rbLandscape->Checked());
  EXPECT_EQ(Printer()->Orientation(), poLandscape);
  EXPECT_EQ(Printer()->PrinterIndex(), 1);
  EXPECT_NEAR(PrintSettings.DefaultWidth, 0.333333, 1e-9);
  EXPECT_EQ(PrintSettings.DefaultUnit, 2);
  EXPECT_EQ(Form->ExpandHeaderMacros("%printername%"), "Office");
}

struct TBadValue {
  const char* Key;
  const char* Text;
};

TEST_F(PrintTest, BadValuesInTheSettingsFileKeepTheValuesInMemory) {
  for (const TBadValue& B : {TBadValue{"OverlapWidth", "abc"}, TBadValue{"OverlapWidth", "-1"},
                             TBadValue{"OverlapWidth", "1e400"}, TBadValue{"OverlapHeight", "nan"},
                             TBadValue{"HeaderLeftMargin", "1e9"}, TBadValue{"DefaultUnit", "7"},
                             TBadValue{"DefaultUnit", "x"}, TBadValue{"DefaultWidth", "-3"},
                             TBadValue{"DefaultHeight", "inf"}, TBadValue{"DefaultScale", "-5"},
                             TBadValue{"DefaultScale", "99999999"}, TBadValue{"PrinterIndex", "12"},
                             TBadValue{"FitToPage", "yes"}}) {
    Dir.Write("Pixmira.ini", std::string("[PRINTSETTINGS]\n") + B.Key + "=" + B.Text + "\n");
    PrintSettings = TPrintSettings{};
    Form->LoadPrintSettings();
    const TPrintSettings D;
    EXPECT_EQ(PrintSettings.OverlapWidth, D.OverlapWidth) << B.Key << "=" << B.Text;
    EXPECT_EQ(PrintSettings.OverlapHeight, D.OverlapHeight) << B.Key << "=" << B.Text;
    EXPECT_EQ(PrintSettings.HeaderLeftMargin, D.HeaderLeftMargin) << B.Key << "=" << B.Text;
    EXPECT_EQ(PrintSettings.DefaultUnit, D.DefaultUnit) << B.Key << "=" << B.Text;
    EXPECT_EQ(PrintSettings.DefaultWidth, D.DefaultWidth) << B.Key << "=" << B.Text;
    EXPECT_EQ(PrintSettings.DefaultHeight, D.DefaultHeight) << B.Key << "=" << B.Text;
    EXPECT_EQ(PrintSettings.DefaultScale, D.DefaultScale) << B.Key << "=" << B.Text;
    EXPECT_EQ(Form->PrinterBox->ItemIndex(), Printer()->PrinterIndex()) << B.Key << "=" << B.Text;
    EXPECT_TRUE(Form->rbPortrait->Checked()) << B.Key << "=" << B.Text;
    EXPECT_FALSE(Form->cbFitToPage->Checked()) << B.Key << "=" << B.Text;
  }
}

TEST_F(PrintTest, TilesOfTheSixHundredDpiCase) {
  const TPrinterMetrics M{600, 600, 4800, 6600};
  TTilePlan P = PlanTiles(10, 8, M, TPrintSettings{}, 0, false);
  ASSERT_TRUE(P.Ok);
  EXPECT_EQ(P.AreaW, 4650);
  EXPECT_EQ(P.AreaH, 6450);
  EXPECT_EQ(P.StepX, 4650);
  EXPECT_EQ(P.StepY, 6450);
  EXPECT_EQ(P.Cols, 2);
  EXPECT_EQ(P.Rows, 1);
  EXPECT_EQ(TileTarget(P, 0, 0, 0), (TRect{0, 0, 6000, 4800}));
  EXPECT_EQ(TileTarget(P, 1, 0, 0), (TRect{-4650, 0, 1350, 4800}));
  // Fit to page: no overlap, one page. Exactly as wide as the area: two columns.
  EXPECT_EQ(PlanTiles(8, 8, M, TPrintSettings{}, 0, true).Pages, 1);
  EXPECT_EQ(PlanTiles(8, 8, M, TPrintSettings{}, 0, false).Cols, 2);

  // The job: two pages, each picture rectangle as planned, and the second
  // page carries only the columns of the picture it shows.
  Hold(600, 480);
  EXPECT_TRUE(Form->PrintBitmapJob(&Picture, 10, 8));
  EXPECT_EQ(Range, (std::pair<int, int>{1, 2}));
  EXPECT_EQ(Rec->Calls, (std::vector<std::string>{"BeginDoc photo.jpg", "NewPage", "EndDoc"}));
  ASSERT_EQ(Rec->Printed().size(), 2u);
  ASSERT_EQ(Rec->Printed()[0].Images.size(), 1u);
  ASSERT_EQ(Rec->Printed()[1].Images.size(), 1u);
  EXPECT_EQ(Rec->Printed()[0].Images[0].Width, 480);  // the first 4800 of 6000 printer pixels
  const TPrintedImage& Second = Rec->Printed()[1].Images[0];
  EXPECT_EQ(Second.Width, 135);  // 1350 of 6000 printer pixels of a 600-pixel picture
  EXPECT_EQ(Second.Height, 480);
  EXPECT_EQ(Second.Target, (TRect{0, 0, 1350, 4800}));
}

TEST_F(PrintTest, PageRangeTwoToThreeOfFourWithHeaders) {
  Hold(600, 960);
  Form->cbHeader->SetChecked(true);
  Form->Head->Lines()->Clear();
  Form->Head->Lines()->Add("Page: %PageNum% of %PageCount%");
  From = 2;
  To = 3;
  EXPECT_TRUE(Form->PrintBitmapJob(&Picture, 10, 16));
  EXPECT_EQ(Range, (std::pair<int, int>{1, 4}));
  EXPECT_EQ(Rec->Calls, (std::vector<std::string>{"BeginDoc photo.jpg", "NewPage", "EndDoc"}));
  ASSERT_EQ(Rec->Printed().size(), 2u);
  EXPECT_EQ(PageTexts(0), std::vector<std::string>{"Page: 2 of 4"});
  EXPECT_EQ(PageTexts(1), std::vector<std::string>{"Page: 3 of 4"});
  // Header text: Arial 8 at the margins, below the picture in drawing order.
  const TPrintedText& T = Rec->Printed()[0].Texts[0];
  EXPECT_EQ(T.PixelSize, 67);  // 8 points at 600 dpi
  EXPECT_EQ(T.FontName, "Arial");
  EXPECT_EQ(T.X, 150);
  // Cancelling the range prints nothing and says the job was not printed.
  Answer = false;
  Rec->Calls.clear();
  EXPECT_FALSE(Form->PrintBitmapJob(&Picture, 10, 16));
  EXPECT_TRUE(Rec->Calls.empty());
}

struct TRefusal {
  double W, H, Overlap;
  const char* Message;
};

TEST_F(PrintTest, JobsWithoutRoomOrSizeAreRefused) {
  Hold(300, 200);
  for (const TRefusal& R :
       {TRefusal{0, 2, 0.25, "The printing size is too small: there is nothing to print."},
        TRefusal{-3, 2, 0.25, "The printing size is too small: there is nothing to print."},
        TRefusal{1e300, 2, 0.25, "The printing size is too large."},
        TRefusal{NAN, 2, 0.25, "The printing size is too large."},
        TRefusal{20, 2, 8, "There is no room on the page for the picture: the tile overlap is as large as the page."},
        TRefusal{10000, 10000, 0.25,
                 "The picture would need 1201921 pages; at most 1000 pages are printed at once. Choose a smaller "
                 "printing size."}}) {
    Messages.clear();
    Rec->Calls.clear();
    PrintSettings.OverlapWidth = R.Overlap;
    EXPECT_FALSE(Form->PrintBitmapJob(&Picture, R.W, R.H));
    EXPECT_EQ(Messages, std::vector<std::string>{R.Message});
    EXPECT_TRUE(Rec->Calls.empty());
  }
  Messages.clear();
  EXPECT_FALSE(Form->PrintBitmapJob(nullptr, 1, 1));
  EXPECT_EQ(Messages, std::vector<std::string>{"There is no picture to print."});
}

TEST_F(PrintTest, AFailingPrinterAbortsTheDocument) {
  Hold(600, 960);
  Rec->FailAtPage = 2;
  EXPECT_THROW(Form->PrintBitmapJob(&Picture, 10, 16), EPrinter);
  EXPECT_EQ(Rec->Calls.back(), "Abort");
  EXPECT_FALSE(Printer()->Printing());
}

struct TMacroCase {
  const char* Line;
  const char* Expanded;
};

TEST_F(PrintTest, HeaderMacros) {
  Hold(300, 200);
  PrintFileName = "/pics/R&B ä.jpg";
  PrintPageNumber = 2;
  Form->PrintDialog1->SetMaxPage(4);
  for (const TMacroCase& C : {
           TMacroCase{"Date: %Date% @ %Time%", "Date: Mar 7, 2026 @ 2:05 PM"},
           TMacroCase{"%date% and %date%", "Mar 7, 2026 and %date%"},
           TMacroCase{"%DATE%%IMGSIZE%", "Mar 7, 2026300 x 200"},
           TMacroCase{"Ä %FileName% Ö", "Ä /pics/R&B ä.jpg Ö"},
           TMacroCase{"Page: %PageNum% of %PageCount%", "Page: 2 of 4"},
           TMacroCase{"Printer: %PrinterName%", "Printer: Laser"},
           TMacroCase{"%pagenum", "%pagenum"},
           TMacroCase{"", ""},
       })
    EXPECT_EQ(Form->ExpandHeaderMacros(C.Line), C.Expanded) << C.Line;
  EXPECT_EQ(Form->HeaderLines().size(), 6u);
  Form->cbSingleLine->SetChecked(true);
  EXPECT_EQ(Form->HeaderLines(),
            std::vector<std::string>{"Date: %Date% @ %Time% User: %UserName% Printer: %PrinterName% File: "
                                     "%FileName% Size: %ImgSize% Page: %PageNum% of %PageCount%"});
  Form->Head->Lines()->Clear();
  EXPECT_EQ(Form->HeaderLines(), std::vector<std::string>{""});
  Form->cbHeader->SetChecked(true);
  EXPECT_GT(Form->HeaderHeight, 0);
}

// The copies and the orientation chosen in the page-range dialog are the
// job's that dialog started: a later job that shows no dialog prints one
// copy in the window's orientation, and the next dialog starts from them.
TEST_F(PrintTest, CopiesAndOrientationBelongToTheirJob) {
  Hold(600, 960);
  std::vector<std::pair<int, TPrinterOrientation>> Shown;
  DialogServices().Print = [&](TPrintDialog& D) {
    Shown.emplace_back(D.Copies(), D.Orientation());
    D.SetCopies(2);
    D.SetOrientation(poLandscape);
    return true;
  };
  ASSERT_TRUE(Form->PrintBitmapJob(&Picture, 10, 16));
  EXPECT_EQ(Rec->Copies, 2);
  EXPECT_EQ(Rec->Orientation, poLandscape);
  EXPECT_EQ(Printer()->Copies(), 1);
  EXPECT_EQ(Printer()->Orientation(), poPortrait);
  EXPECT_TRUE(Form->rbPortrait->Checked());
  // One page: no dialog, and nothing of the last one.
  ASSERT_TRUE(Form->PrintBitmapJob(&Picture, 2, 3));
  EXPECT_EQ(Rec->Copies, 1);
  EXPECT_EQ(Rec->Orientation, poPortrait);
  ASSERT_TRUE(Form->PrintBitmapJob(&Picture, 10, 16));
  EXPECT_EQ(Shown, (std::vector<std::pair<int, TPrinterOrientation>>{{1, poPortrait}, {1, poPortrait}}));
  // A dialog cancelled after its choices leaves none behind either.
  DialogServices().Print = [&](TPrintDialog& D) {
    D.SetCopies(3);
    D.SetOrientation(poLandscape);
    return false;
  };
  EXPECT_FALSE(Form->PrintBitmapJob(&Picture, 10, 16));
  ASSERT_TRUE(Form->PrintBitmapJob(&Picture, 2, 3));
  EXPECT_EQ(Rec->Copies, 1);
  EXPECT_EQ(Rec->Orientation, poPortrait);
}

// Landscape chosen in the page-range dialog is another page: a picture 16
// inches wide and 8 high is 3 tiles in portrait and 4 in landscape. The
// dialog's range follows the orientation, and "All pages" prints all 4, the
// fourth holding the bottom right of the picture.
TEST_F(PrintTest, LandscapeChosenInTheRangeDialogPrintsEveryTile) {
  Hold(1600, 800);
  int Landscape = 0, Portrait = 0;
  DialogServices().Print = [&](TPrintDialog& D) {
    Range = {D.MinPage(), D.MaxPage()};
    Landscape = D.OnPageCount ? D.OnPageCount(Printer()->PrinterIndex(), poLandscape) : 0;
    Portrait = D.OnPageCount ? D.OnPageCount(Printer()->PrinterIndex(), poPortrait) : 0;
    D.SetOrientation(poLandscape);
    return true;
  };
  ASSERT_TRUE(Form->PrintBitmapJob(&Picture, 16, 8));
  EXPECT_EQ(Range, (std::pair<int, int>{1, 3}));
  EXPECT_EQ(Landscape, 4);
  EXPECT_EQ(Portrait, 3);
  EXPECT_EQ(Rec->Orientation, poLandscape);
  EXPECT_EQ(Form->PrintDialog1->MaxPage(), 4);
  ASSERT_EQ(Rec->Printed().size(), 4u);
  // Landscape: 6600 x 4800, less the overlap 6450 x 4650 a tile; the
  // picture is 9600 x 4800, so the fourth tile shows its last 3150 x 150.
  ASSERT_EQ(Rec->Printed()[3].Images.size(), 1u);
  EXPECT_EQ(Rec->Printed()[3].Images[0].Target, (TRect{0, 0, 3150, 150}));
  // The window keeps its own orientation and page.
  EXPECT_TRUE(Form->rbPortrait->Checked());
  EXPECT_EQ(Form->lbPrintArea->Caption(), "8 x 11 inches");

  // A range chosen on the portrait page is kept where the landscape one has it.
  From = 2;
  To = 3;
  DialogServices().Print = [&](TPrintDialog& D) {
    D.SetPrintRange(prPageNums);
    D.SetFromPage(From);
    D.SetToPage(To);
    D.SetOrientation(poLandscape);
    return true;
  };
  ASSERT_TRUE(Form->PrintBitmapJob(&Picture, 16, 8));
  EXPECT_EQ(Rec->Printed().size(), 2u);
}

// The header's lines printed at 500 dpi, each one whole: the rows of ink of
// every line are as tall as those of the same text printed alone (a line
// written over the one above it would cut that one's bottom off).
TEST_F(PrintTest, HeaderLinesArePrintedWhole) {
  auto B = std::make_unique<TRecordingPrinterBackend>(std::vector<std::string>{"Laser"},
                                                      TPrinterPage{500, 500, 4250, 5500, 125, 125, 4000, 5250});
  TRecordingPrinterBackend* Raster = B.get();
  delete SetPrinter(new TPrinter(std::move(B)));
  Picture.SetPixelFormat(pf24bit);
  Picture.SetSize(300, 200);
  Picture.Fill(clWhite);
  Hold(300, 200);
  Form->cbHeader->SetChecked(true);
  // The runs of rows with ink in the header band, top to bottom.
  auto InkRuns = [&](const std::vector<std::string>& Lines) {
    Form->Head->Lines()->Clear();
    for (const std::string& L : Lines) Form->Head->Lines()->Add(L);
    EXPECT_TRUE(Form->PrintBitmapJob(&Picture, 3, 2));
    const QImage& Page = Raster->Pages().at(0);
    std::vector<int> Runs;
    bool In = false;
    for (int Y = 0; Y < Form->HeaderHeight && Y < Page.height(); ++Y) {
      bool Ink = false;
      for (int X = 0; X < Page.width() && !Ink; ++X) Ink = qGray(Page.pixel(X, Y)) < 128;
      if (Ink && !In) Runs.push_back(0);
      if (Ink) ++Runs.back();
      In = Ink;
    }
    return Runs;
  };
  const std::string Text = "HEADER gjpqy";
  const std::vector<int> Alone = InkRuns({Text});
  ASSERT_EQ(Alone.size(), 1u);
  EXPECT_GT(Alone[0], 41);  // capitals of 8 points at 500 dpi, and descenders
  EXPECT_EQ(InkRuns({Text, Text, Text}), (std::vector<int>{Alone[0], Alone[0], Alone[0]}));
}

// The "PDF file" printer's folder is kept in the print settings file, where
// the next run of the program finds it.
TEST_F(PrintTest, ThePdfFolderIsKeptWithThePrintSettings) {
  ForceDirectories(Dir / "out");
  std::vector<std::string> Proposed;
  DialogServices().ChooseFile = [&](TOpenDialog& D) {
    Proposed.push_back(IncludeTrailingPathDelimiter(D.InitialDir()) + D.FileName());
    D.SetFileName(Dir / ("out/run" + IntToStr(int(Proposed.size())) + ".pdf"));
    return true;
  };
  for (int Run = 0; Run < 2; ++Run) {
    TPrinter P(NewPdfPrinterBackend());
    P.SetTitle("photo.jpg");
    P.BeginDoc();
    P.EndDoc();
  }
  ASSERT_EQ(Proposed.size(), 2u);
  EXPECT_EQ(Proposed[1], Dir / "out/photo.pdf");
  TIniFile Ini(PrintSettingsFile());
  EXPECT_EQ(Ini.ReadString("PRINTSETTINGS", "PdfFolder", ""), Dir / "out");
}

// "..." shows the printers there are now, the chosen one still chosen.
TEST_F(PrintTest, PrinterSetupReadsThePrintersAgain) {
  Hold(300, 200);
  Form->PrinterBox->SetItemIndex(1);
  Form->PrinterBoxChange(Form->PrinterBox);
  Rec->SetPrinterNames({"Plotter", "Laser", "Office"});
  DialogServices().ChoosePrinter = [](bool, int&) { return false; };
  Form->Button1Click(Form->Button1);
  ASSERT_EQ(Form->PrinterBox->Items()->Count(), 3);
  EXPECT_EQ(Form->PrinterBox->Items()->Strings(0), "Plotter");
  EXPECT_EQ(Form->PrinterBox->ItemIndex(), 2);
  EXPECT_EQ(Printer()->PrinterIndex(), 2);
}

// A new profile has no settings folder: the first print makes it and keeps
// the settings for the next start.
TEST_F(PrintTest, TheFirstPrintInANewProfileKeepsItsSettings) {
  PrintSettingsFileOverride = Dir / "config/pixmira/Pixmira.ini";
  Hold(300, 200);
  Form->rbLandscape->SetChecked(true);
  Form->cbFitToPage->SetChecked(true);
  Form->PrintClick(Form->btnPrint);
  EXPECT_TRUE(Form->Printed);
  TPrnForm Next(nullptr);
  Next.LoadPrintSettings();
  EXPECT_TRUE(Next.rbLandscape->Checked());
  EXPECT_TRUE(Next.cbFitToPage->Checked());
}

// The preview of the page: where the page, the header and the picture lie
// in the 92 x 56 box, and the picture's colour (aqua inside the page, red
// when it runs over). The page of 4800 x 6600 printer pixels is drawn at
// scale 0.0081667, 39 x 54 at (26, 1).
struct TPreviewCase {
  const char* Name;
  double Width, Height;  // inches
  bool Fit, Centre, Header;
  TRect Picture, HeaderBand;  // HeaderBand empty: none drawn
  TColor Hatch;
};

TEST_F(PrintTest, PreviewRectanglesAndColours) {
  Hold(300, 200);
  const TColor Aqua = TColor(0xFFFF00), Red = TColor(0x0000FF), Lime = TColor(0x00FF00);
  for (const TPreviewCase& C : {
           TPreviewCase{"natural size, top left", 3.125, 2.0833333, false, false, false, {26, 1, 41, 11}, {}, Aqua},
           TPreviewCase{"centred", 3.125, 2.0833333, false, true, false, {38, 23, 53, 33}, {}, Aqua},
           TPreviewCase{"below the header", 3.125, 2.0833333, false, false, true, {26, 11, 41, 21}, {26, 1, 46, 11},
                        Aqua},
           TPreviewCase{"centred over the header", 3.125, 2.0833333, false, true, true, {38, 23, 53, 33},
                        {26, 1, 46, 11}, Aqua},
           TPreviewCase{"oversize, not centred", 10, 16, false, true, false, {26, 1, 75, 79}, {}, Red},
           TPreviewCase{"fitted to the page", 8, 11, true, true, false, {26, 1, 65, 55}, {}, Aqua},
       }) {
    Form->cbFitToPage->SetChecked(C.Fit);
    Form->cbCenterImage->SetChecked(C.Centre);
    Form->cbHeader->SetChecked(C.Header);
    // A header of 4 x 2 inches, whatever the fonts measure.
    Form->HeaderWidth = C.Header ? 2400 : 0;
    Form->HeaderHeight = C.Header ? 1200 : 0;
    Form->PrintWidth = C.Width;
    Form->PrintHeight = C.Height;
    Form->PreviewPaint(Form->Preview);
    TCanvas* Box = Form->Preview->Canvas();
    // The bounding box of the pixels of one colour, clipped to the box.
    auto Bounds = [&](TColor Colour) {
      TRect B{1000, 1000, -1, -1};
      for (int Y = 0; Y < 56; ++Y)
        for (int X = 0; X < 92; ++X)
          if (Box->Pixels(X, Y) == Colour) B = TRect{std::min(B.Left, X), std::min(B.Top, Y),
                                                     std::max(B.Right, X + 1), std::max(B.Bottom, Y + 1)};
      return B.Right < 0 ? TRect{} : B;
    };
    auto Inside = [](const TRect& In, const TRect& Out) {
      return In.Left >= Out.Left && In.Top >= Out.Top && In.Right <= Out.Right && In.Bottom <= Out.Bottom;
    };
    SCOPED_TRACE(C.Name);
    // The page's frame, in black.
    EXPECT_EQ(Box->Pixels(26, 1), clBlack);
    EXPECT_EQ(Box->Pixels(64, 54), clBlack);
    EXPECT_EQ(Box->Pixels(25, 30), ColorToRGB(clBtnFace));
    EXPECT_EQ(Box->Pixels(90, 30), ColorToRGB(clBtnFace));
    // The header: lime inside its frame.
    const TRect Band = Bounds(Lime);
    if (C.HeaderBand.Right == 0) {
      EXPECT_EQ(Band, TRect{});
    } else {
      EXPECT_EQ(Band, (TRect{C.HeaderBand.Left + 1, C.HeaderBand.Top + 1, C.HeaderBand.Right - 1,
                             C.HeaderBand.Bottom - 1}));
    }
    // The picture: hatched in its colour within its rectangle, none of the other colour.
    const TRect Clipped{C.Picture.Left, C.Picture.Top, std::min(C.Picture.Right, 92), std::min(C.Picture.Bottom, 56)};
    const TRect Hatch = Bounds(C.Hatch);
    EXPECT_GT(Hatch.Width(), Clipped.Width() / 2);
    EXPECT_GT(Hatch.Height(), Clipped.Height() / 2);
    EXPECT_TRUE(Inside(Hatch, Clipped));
    EXPECT_EQ(Bounds(C.Hatch == Aqua ? Red : Aqua), TRect{});
  }
}

TEST_F(PrintTest, AdvancedSettingsDefaults) {
  Hold(300, 200);
  TAdvPrnForm A(nullptr);
  A.FormShow(&A);
  A.dWidth->SetText("2");
  EXPECT_EQ(A.Copy.DefaultWidth, 2);
  EXPECT_EQ(A.dScale->Value(), 0);
  A.dScale->SetText("50");
  EXPECT_EQ(A.Copy.DefaultScale, 50);
  EXPECT_EQ(A.dWidth->Value(), 0);
  A.dUnit->SetItemIndex(0);
  A.dUnitChange(A.dUnit);
  EXPECT_EQ(A.dOverlapX->Text(), "150");
  A.dOverlapX->SetText("300");
  EXPECT_EQ(A.Copy.OverlapWidth, 0.5);
  EXPECT_EQ(PrintSettings.OverlapWidth, 0.25);  // only OK stores the copy
  A.btnPrintClick(&A);
  EXPECT_EQ(PrintSettings.OverlapWidth, 0.5);
  // A default scale applies to the next picture.
  Form->SetPrintBitmap(&Picture);
  EXPECT_DOUBLE_EQ(Form->PrintWidth, 3.125 * 0.5);
}

}  // namespace

namespace {

// The PDF printer, checked by poppler: four A4 pages for a picture tiled
// 2 x 2, and no page carries the whole picture.
TEST_F(PrintTest, PdfPrinterWritesTheTilesOnly) {
  if (system("command -v pdfinfo > /dev/null && command -v pdfimages > /dev/null") != 0)
    GTEST_SKIP() << "poppler-utils are not installed";
  const std::string File = Dir / "tiles.pdf";
  delete SetPrinter(new TPrinter(NewPdfPrinterBackend([&](const std::string&) { return File; })));
  Printer()->SetPaperSize("A4");
  Picture.SetPixelFormat(pf24bit);
  Picture.SetSize(1200, 1600);
  Picture.Fill(clNavy);
  Form->cbHeader->SetChecked(true);
  Hold(1200, 1600);
  EXPECT_TRUE(Form->PrintBitmapJob(&Picture, 10, 16));
  EXPECT_EQ(Range.second, 4);
  const std::string Info = CommandOutput("pdfinfo '" + File + "'");
  EXPECT_NE(Info.find("Pages:           4"), std::string::npos) << Info;
  EXPECT_NE(Info.find("(A4)"), std::string::npos) << Info;
  // "page num type width height ...": four images, each a part of the 1200 x 1600 picture.
  const std::string List = CommandOutput("pdfimages -list '" + File + "'");
  int Images = 0;
  std::istringstream In(List);
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream L(Line);
    int Page, Num, W, H;
    std::string Type;
    if (!(L >> Page >> Num >> Type >> W >> H)) continue;
    ++Images;
    EXPECT_LT(W * H, 1200 * 1600 * 3 / 4) << Line;
  }
  EXPECT_EQ(Images, 4) << List;
}

}  // namespace
