// Icons, metafiles, pictures, image lists, the clipboard, the printer and
// the graphics services.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrinter>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "platform/graphics/Clipbrd.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsQt.h"
#include "platform/graphics/GraphicsServices.h"
#include "platform/graphics/ImgList.h"
#include "platform/graphics/Printers.h"
#include "tests/support/WmfBytes.h"

namespace {

using wmfbytes::Bytes;
using wmfbytes::Put16;
using wmfbytes::Put32;

void Fill(TBitmap& B, TColor C) {
  B.Canvas()->Brush()->SetColor(C);
  B.Canvas()->FillRect(Rect(0, 0, B.Width(), B.Height()));
}

// An EMF of 100 x 100 reference pixels: a red brush, no pen, a rectangle
// (10, 10)-(50, 50).
Bytes MakeEmf(bool BrokenRecord = false) {
  Bytes R;
  wmfbytes::EmfRecord(R, 39, {1, 0, 0x0000FF, 0});  // create brush 1: solid red
  wmfbytes::EmfRecord(R, 37, {1});                  // select it
  wmfbytes::EmfRecord(R, 37, {0x80000008});         // null pen
  wmfbytes::EmfRecord(R, 43, {10, 10, 50, 50});     // rectangle
  wmfbytes::EmfRecord(R, 14, {0, 16, 20});          // end of file
  if (BrokenRecord) R[4 + 0] = 200;                 // first record claims more bytes than there are
  return wmfbytes::EnhancedMetafile(R);
}

// A placeable WMF with a 100 x 100 box at 96 units per inch: a red brush and
// a rectangle (10, 10)-(50, 50).
Bytes MakeWmf() {
  Bytes R;
  wmfbytes::WmfRecord(R, 0x02FC, {0, 0x00FF, 0x0000, 0});  // brush: solid, red
  wmfbytes::WmfRecord(R, 0x012D, {0});
  wmfbytes::WmfRecord(R, 0x041B, {50, 50, 10, 10});        // bottom, right, top, left
  wmfbytes::WmfRecord(R, 0x0000, {});
  return wmfbytes::PlaceableWMF(R, 100, 100, 7);
}

Bytes IcoBytes(int Size, QColor Color) {
  QImage Img(Size, Size, QImage::Format_ARGB32);
  Img.fill(Color);
  Img.setPixel(0, 0, 0);  // one transparent pixel
  QByteArray A;
  QBuffer Buf(&A);
  Buf.open(QIODevice::WriteOnly);
  QImageWriter W(&Buf, "ico");
  EXPECT_TRUE(W.write(Img));
  return Bytes(A.begin(), A.end());
}

template <class G>
void LoadGraphic(G& Graphic, const Bytes& Data) {
  TReadOnlyMemoryStream S(Data.data(), std::int64_t(Data.size()));
  Graphic.LoadFromStream(&S);
}

}  // namespace

TEST(GraphicsMetafile, PlaysEnhancedAndPlaceableMetafiles) {
  for (bool Enhanced : {true, false}) {
    SCOPED_TRACE(Enhanced);
    TMetafile M;
    LoadGraphic(M, Enhanced ? MakeEmf() : MakeWmf());
    EXPECT_EQ(M.Enhanced(), Enhanced);
    EXPECT_NEAR(M.MMWidth(), 2646, 1);
    EXPECT_EQ(M.Width(), 100);
    EXPECT_EQ(M.Height(), 100);
    TBitmap B;
    B.SetSize(100, 100);
    Fill(B, clWhite);
    B.Canvas()->StretchDraw(Rect(0, 0, 100, 100), &M);
    EXPECT_EQ(B.Canvas()->Pixels(30, 30), clRed);
    EXPECT_EQ(B.Canvas()->Pixels(5, 5), clWhite);
    EXPECT_EQ(B.Canvas()->Pixels(70, 70), clWhite);
    // Stretched to half size, the rectangle halves too.
    Fill(B, clWhite);
    B.Canvas()->StretchDraw(Rect(0, 0, 50, 50), &M);
    EXPECT_EQ(B.Canvas()->Pixels(15, 15), clRed);
    EXPECT_EQ(B.Canvas()->Pixels(35, 35), clWhite);
    // Saving gives back the same bytes.
    TMemoryStream S;
    M.SaveToStream(&S);
    Bytes Saved(static_cast<Byte*>(S.Memory()), static_cast<Byte*>(S.Memory()) + S.Size());
    EXPECT_EQ(Saved, Enhanced ? MakeEmf() : MakeWmf());
  }
}

// Files with mapping modes, pens, brushes, saved states, polygons, text and
// a stretched DIB (made by make-metafiles.py).
TEST(GraphicsMetafile, PlaysTheCommonRecords) {
  for (const char* Name : {"rich.emf", "rich.wmf"}) {
    SCOPED_TRACE(Name);
    TMetafile M;
    M.LoadFromFile(std::string(PIXMIRA_TEST_DATA) + "/platform/graphics/" + Name);
    EXPECT_EQ(M.Width(), 100);
    TBitmap B;
    B.SetSize(100, 100);
    Fill(B, clWhite);
    B.Canvas()->StretchDraw(Rect(0, 0, 100, 100), &M);
    EXPECT_EQ(B.Canvas()->Pixels(10, 10), clLime);   // rectangle at half scale
    EXPECT_EQ(B.Canvas()->Pixels(0, 0), clBlack);    // its outline
    EXPECT_EQ(B.Canvas()->Pixels(30, 30), clWhite);
    EXPECT_EQ(B.Canvas()->Pixels(65, 65), clRed);    // polygon
    EXPECT_EQ(B.Canvas()->Pixels(80, 5), clLime);    // top row of the DIB
    EXPECT_EQ(B.Canvas()->Pixels(80, 15), clBlue);   // its bottom row
    bool Enhanced = std::string(Name) == "rich.emf";
    EXPECT_EQ(B.Canvas()->Pixels(10, 90), Enhanced ? clLime : clRed);  // ellipse
    if (Enhanced) {  // square moved by the world transform
      EXPECT_EQ(B.Canvas()->Pixels(85, 55), clBlue);
    }
    int Maroon = 0;
    for (int Y = 55; Y < 80; ++Y)
      for (int X = 0; X < 50; ++X) Maroon += B.Canvas()->Pixels(X, Y) == clMaroon;
    EXPECT_GT(Maroon, 10);  // the text
  }
}

// Only records that put something on the page make a metafile draw: one of
// its header and settings alone shows nothing.
TEST(GraphicsMetafile, DrawsOnlyWithRecordsThatDraw) {
  using wmfbytes::EmfRecord;
  using wmfbytes::WmfRecord;
  struct TCase {
    const char* Name;
    Bytes Data;
    bool Draws;
  };
  std::vector<TCase> Cases = {{"emf rectangle", MakeEmf(), true}, {"wmf rectangle", MakeWmf(), true}};
  Cases.push_back({"emf header only", wmfbytes::HeaderOnlyMetafile(true), false});
  Cases.push_back({"wmf header only", wmfbytes::HeaderOnlyMetafile(false), false});
  Bytes R;
  EmfRecord(R, 25, {0x00FF00});  // background colour
  EmfRecord(R, 27, {5, 5});      // move to
  EmfRecord(R, 14, {0, 16, 20});
  Cases.push_back({"emf settings only", wmfbytes::EnhancedMetafile(R), false});
  R.clear();
  EmfRecord(R, 54, {40, 40});  // line to
  EmfRecord(R, 14, {0, 16, 20});
  Cases.push_back({"emf line", wmfbytes::EnhancedMetafile(R), true});
  R.clear();
  WmfRecord(R, 0x0201, {0x00FF, 0});  // background colour
  WmfRecord(R, 0x0000, {});
  Cases.push_back({"wmf settings only", wmfbytes::PlaceableWMF(R, 100, 100, 5), false});
  R.clear();
  WmfRecord(R, 0x0213, {40, 40});  // line to
  WmfRecord(R, 0x0000, {});
  Cases.push_back({"wmf line", wmfbytes::PlaceableWMF(R, 100, 100, 5), true});
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMetafile M;
    LoadGraphic(M, C.Data);
    EXPECT_FALSE(M.Empty());
    EXPECT_EQ(M.HasDrawing(), C.Draws);
  }
}

TEST(GraphicsMetafile, CorruptMetafilesAreRejected) {
  Bytes Truncated = MakeEmf();
  Truncated.resize(100);
  std::vector<Bytes> Cases = {MakeEmf(true), Bytes(10, 0), Bytes{'h', 'e', 'l', 'l', 'o'}, Truncated};
  Bytes Wmf = MakeWmf();
  Wmf[22 + 18] = 0xFF;  // first record's size beyond the data
  Cases.push_back(Wmf);
  for (const Bytes& C : Cases) {
    TMetafile M;
    EXPECT_THROW(LoadGraphic(M, C), EInvalidGraphic);
    EXPECT_TRUE(M.Empty());
  }
}

TEST(GraphicsIcon, LoadsIcoFilesAndRejectsBrokenOnes) {
  TIcon I;
  LoadGraphic(I, IcoBytes(16, Qt::red));
  EXPECT_EQ(I.Width(), 16);
  EXPECT_EQ(I.Height(), 16);
  EXPECT_THROW(I.SetWidth(32), EInvalidGraphicOperation);
  TBitmap B;
  B.SetSize(20, 20);
  Fill(B, clBlue);
  B.Canvas()->Draw(2, 2, &I);
  EXPECT_EQ(B.Canvas()->Pixels(2, 2), clBlue);  // transparent corner
  EXPECT_EQ(B.Canvas()->Pixels(5, 5), clRed);
  // A bitmap takes an icon as its picture on white.
  TBitmap FromIcon;
  FromIcon.Assign(&I);
  EXPECT_EQ(FromIcon.Width(), 16);
  EXPECT_EQ(FromIcon.Canvas()->Pixels(5, 5), clRed);
  EXPECT_EQ(FromIcon.Canvas()->Pixels(0, 0), clWhite);
  // Saved and loaded again.
  TMemoryStream S;
  I.SaveToStream(&S);
  S.SetPosition(0);
  TIcon J;
  J.LoadFromStream(&S);
  EXPECT_EQ(J.Width(), 16);

  Bytes Bad = IcoBytes(16, Qt::red);
  Bad[6 + 12] = 0xFF;  // image offset far beyond the file
  Bad[6 + 13] = 0xFF;
  std::vector<Bytes> Broken = {Bytes{}, Bytes{0, 0, 1, 0, 0, 0}, Bytes{0, 0, 1, 0, 5, 0, 1, 2}, Bad};
  for (const Bytes& D : Broken) {
    TIcon K;
    EXPECT_THROW(LoadGraphic(K, D), EInvalidGraphic);
  }
}

TEST(GraphicsPicture, ChoosesTheClassByExtension) {
  QTemporaryDir Dir;
  std::string Folder = Dir.path().toStdString();
  TBitmap B;
  B.SetSize(7, 3);
  B.SaveToFile(Folder + "/a.BMP");
  QFile Ico(QString::fromStdString(Folder + "/b.ico"));
  ASSERT_TRUE(Ico.open(QIODevice::WriteOnly));
  Bytes IcoData = IcoBytes(32, Qt::green);
  Ico.write(reinterpret_cast<const char*>(IcoData.data()), qint64(IcoData.size()));
  Ico.close();

  TPicture P;
  int Changes = 0;
  P.OnChange = [&](TObject*) { ++Changes; };
  P.LoadFromFile(Folder + "/a.BMP");
  EXPECT_NE(dynamic_cast<TBitmap*>(P.Graphic()), nullptr);
  EXPECT_EQ(P.Width(), 7);
  EXPECT_GE(Changes, 1);
  P.LoadFromFile(Folder + "/b.ico");
  EXPECT_NE(dynamic_cast<TIcon*>(P.Graphic()), nullptr);
  EXPECT_EQ(P.Height(), 32);
  // Asking for the bitmap of an icon picture replaces it with an empty bitmap.
  EXPECT_TRUE(P.Bitmap()->Empty());

  try {
    P.LoadFromFile(Folder + "/c.xyz");
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Unknown picture file extension (.xyz)");
  }
  // A registered format loads through its class.
  B.SaveToFile(Folder + "/c.xyz");
  TPicture::RegisterFileFormat("XYZ", "Test", [] { return static_cast<TGraphic*>(new TBitmap); });
  P.LoadFromFile(Folder + "/c.xyz");
  EXPECT_EQ(P.Width(), 7);
  EXPECT_NE(TPicture::GraphicFilter().find("*.xyz"), std::string::npos);
  TPicture::UnregisterFileFormat("xyz");

  // Assign copies the graphic.
  TPicture Q;
  Q.Assign(&P);
  EXPECT_NE(Q.Graphic(), P.Graphic());
  EXPECT_EQ(Q.Width(), 7);
}

TEST(GraphicsImageList, AddsSplitsDrawsAndReplaces) {
  TImageList L;
  EXPECT_EQ(L.Width(), 16);
  TBitmap Strip;
  Strip.SetSize(48, 16);
  Fill(Strip, clFuchsia);
  Strip.Canvas()->Brush()->SetColor(clRed);
  Strip.Canvas()->FillRect(Rect(4, 4, 12, 12));
  EXPECT_EQ(L.AddMasked(&Strip, clFuchsia), 0);
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.Add(nullptr, nullptr), -1);

  TBitmap Small;
  Small.SetSize(8, 8);
  try {
    L.Add(&Small, nullptr);
    ADD_FAILURE();
  } catch (const EInvalidOperation& E) {
    EXPECT_EQ(E.Message(), "Invalid image size");
  }
  EXPECT_THROW(L.Replace(7, &Strip, nullptr), EInvalidOperation);

  TBitmap Target;
  Target.SetSize(20, 20);
  Fill(Target, clWhite);
  L.Draw(Target.Canvas(), 2, 2, 0);
  EXPECT_EQ(Target.Canvas()->Pixels(3, 3), clWhite);  // the mask colour is transparent
  EXPECT_EQ(Target.Canvas()->Pixels(8, 8), clRed);

  // A mask bitmap: white = transparent.
  TBitmap Img, Mask;
  Img.SetSize(16, 16);
  Fill(Img, clBlue);
  Mask.SetMonochrome(true);
  Mask.SetSize(16, 16);
  Fill(Mask, clBlack);
  Mask.Canvas()->SetPixels(0, 0, clWhite);
  int I = L.Add(&Img, &Mask);
  EXPECT_EQ(I, 3);
  Fill(Target, clWhite);
  L.Draw(Target.Canvas(), 0, 0, I);
  EXPECT_EQ(Target.Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(Target.Canvas()->Pixels(1, 0), clBlue);

  TIcon Icon;
  LoadGraphic(Icon, IcoBytes(16, Qt::green));
  EXPECT_EQ(L.AddIcon(&Icon), 4);
  TBitmap Out;
  L.GetBitmap(4, &Out);
  EXPECT_EQ(Out.Width(), 16);
  EXPECT_EQ(Out.Canvas()->Pixels(5, 5), clLime);
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

TEST(GraphicsClipboard, BitmapsAndTextRoundTrip) {
  Clipboard()->SetAsText("Pixmira");
  EXPECT_EQ(Clipboard()->AsText(), "Pixmira");
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));

  TBitmap B;
  B.SetPixelFormat(pf8bit);
  B.SetSize(5, 3);
  Fill(B, clRed);
  B.Canvas()->SetPixels(4, 2, clBlue);
  Clipboard()->Assign(&B);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_DIB));
  EXPECT_FALSE(Clipboard()->HasFormat(CF_PALETTE));

  // The packed DIB is the bitmap's own.
  EXPECT_EQ(Clipboard()->GetAsHandle(CF_DIB), B.SaveToDIB());
  TBitmap C;
  C.Assign(Clipboard());
  EXPECT_EQ(C.PixelFormat(), pf8bit);
  EXPECT_EQ(C.Canvas()->Pixels(4, 2), clBlue);
  EXPECT_EQ(C.Canvas()->Pixels(0, 0), clRed);

  TPicture P;
  P.Assign(Clipboard());
  EXPECT_EQ(P.Width(), 5);

  // Other programs get PNG as well.
  QImage Png;
  ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
  EXPECT_TRUE(Png.loadFromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG"));
  EXPECT_EQ(Png.width(), 5);

  // An image from another program reads as a bitmap.
  QImage Other(3, 2, QImage::Format_RGB32);
  Other.fill(QColor(0, 255, 0));
  QGuiApplication::clipboard()->setImage(Other);
  TBitmap D;
  D.Assign(Clipboard());
  EXPECT_EQ(D.Width(), 3);
  EXPECT_EQ(D.Canvas()->Pixels(1, 1), clLime);

  Clipboard()->Clear();
  EXPECT_FALSE(Clipboard()->HasFormat(CF_DIB));
  TBitmap E;
  EXPECT_THROW(E.Assign(Clipboard()), EInvalidGraphic);
}

TEST(GraphicsPrinter, RecordingBackendRecordsAndDraws) {
  auto Backend = std::make_unique<TRecordingPrinterBackend>(std::vector<std::string>{"One", "Two"});
  TRecordingPrinterBackend* Rec = Backend.get();
  TPrinter P(std::move(Backend));
  EXPECT_EQ(P.Printers(), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(P.PrinterIndex(), 0);
  EXPECT_EQ(P.PageWidth(), 800);
  EXPECT_EQ(P.PageHeight(), 1050);
  EXPECT_EQ(GetDeviceCaps(P.Canvas(), LOGPIXELSX), 100);
  EXPECT_EQ(GetDeviceCaps(P.Canvas(), PHYSICALOFFSETX), 25);
  EXPECT_EQ(GetDeviceCaps(P.Canvas(), PHYSICALWIDTH), 850);
  P.SetOrientation(poLandscape);
  EXPECT_EQ(P.PageWidth(), 1050);
  P.SetOrientation(poPortrait);
  EXPECT_THROW(P.SetPrinterIndex(2), EPrinter);
  P.SetPrinterIndex(1);
  EXPECT_THROW(P.NewPage(), EPrinter);
  EXPECT_THROW(P.EndDoc(), EPrinter);

  P.SetTitle("Job");
  P.BeginDoc();
  EXPECT_TRUE(P.Printing());
  EXPECT_EQ(P.PageNumber(), 1);
  EXPECT_THROW(P.BeginDoc(), EPrinter);
  EXPECT_THROW(P.SetPrinterIndex(0), EPrinter);
  // The font keeps its point size at the printer's resolution.
  P.Canvas()->Font()->SetSize(8);
  EXPECT_EQ(P.Canvas()->Font()->Height(), -11);
  P.Canvas()->Brush()->SetColor(clRed);
  P.Canvas()->FillRect(Rect(10, 10, 20, 20));
  P.NewPage();
  EXPECT_EQ(P.PageNumber(), 2);
  TBitmap B;
  B.SetSize(2, 2);
  Fill(B, clBlue);
  StretchDIBits(P.Canvas(), 0, 0, 40, 40, 0, 0, 2, 2, &B, SRCCOPY);
  P.EndDoc();
  EXPECT_FALSE(P.Printing());
  EXPECT_EQ(Rec->Calls, (std::vector<std::string>{"BeginDoc Job", "NewPage", "EndDoc"}));
  ASSERT_EQ(Rec->Pages().size(), 2u);
  EXPECT_EQ(Rec->Pages()[0].pixel(15, 15) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Rec->Pages()[0].pixel(25, 25) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Rec->Pages()[1].pixel(39, 39) & 0xFFFFFF, 0x0000FFu);

  P.BeginDoc();
  P.Abort();
  EXPECT_TRUE(P.Aborted());
  EXPECT_FALSE(P.Printing());
  EXPECT_EQ(Rec->Calls.back(), "Abort");
}

// A printer given a way to make its back end asks the print system only
// when a printer is needed: a title is kept without it, and what was set
// before (paper size, title) holds once it is made.
TEST(GraphicsPrinter, BackEndIsMadeOnFirstNeed) {
  int Made = 0;
  TRecordingPrinterBackend* Rec = nullptr;
  TPrinter P([&] {
    ++Made;
    auto B = std::make_unique<TRecordingPrinterBackend>(std::vector<std::string>{"One", "Two"});
    Rec = B.get();
    return std::unique_ptr<TPrinterBackend>(std::move(B));
  });
  P.SetTitle("Pixmira 2.01 - a.jpg");
  P.SetOrientation(poLandscape);
  EXPECT_EQ(Made, 0);
  EXPECT_EQ(P.Printers(), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(Made, 1);
  EXPECT_EQ(P.PrinterIndex(), 0);
  EXPECT_EQ(P.PageWidth(), 1050);  // landscape
  P.Refresh();
  P.BeginDoc();
  P.EndDoc();
  EXPECT_EQ(Made, 1);
  ASSERT_NE(Rec, nullptr);
  EXPECT_EQ(Rec->Calls.front(), "BeginDoc Pixmira 2.01 - a.jpg");

  // Each way in makes it: the index, a page, a document.
  for (int Way = 0; Way < 3; ++Way) {
    int N = 0;
    TPrinter Q([&] {
      ++N;
      return std::unique_ptr<TPrinterBackend>(std::make_unique<TRecordingPrinterBackend>());
    });
    if (Way == 0) {
      EXPECT_THROW(Q.SetPrinterIndex(3), EPrinter);
    }
    if (Way == 1) {
      EXPECT_EQ(Q.PageInfo().DpiX, 100);
    }
    if (Way == 2) {
      Q.BeginDoc();
      Q.EndDoc();
    }
    EXPECT_EQ(N, 1) << Way;
  }
}

TEST(GraphicsPrinter, PdfBackendWritesAFile) {
  QTemporaryDir Dir;
  std::string File = Dir.path().toStdString() + "/out.pdf";
  TPrinter P(NewPdfPrinterBackend([&](const std::string&) { return File; }));
  EXPECT_EQ(P.Printers(), std::vector<std::string>{"PDF file"});
  EXPECT_EQ(GetDeviceCaps(P.Canvas(), LOGPIXELSY), 600);
  P.BeginDoc();
  P.Canvas()->Rectangle(100, 100, 1000, 1000);
  P.Canvas()->TextOut(200, 200, "Printed");
  TBitmap B;
  B.SetSize(3, 3);
  EXPECT_TRUE(StretchDIBits(P.Canvas(), 0, 0, 600, 600, 0, 0, 3, 3, &B, SRCCOPY));
  EXPECT_TRUE(StretchDIBits(P.Canvas(), 0, 0, 60, 60, 0, 0, 3, 3, &B, SRCAND));
  P.EndDoc();
  QFile F(QString::fromStdString(File));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_TRUE(F.read(5).startsWith("%PDF"));
}

// The "PDF file" printer's page (also the plain sheet of a queue the server
// does not answer for) is laid out without a QPrinter, which would ask the
// print server for its default queue: it is the page Qt's own PDF printer
// gives, on every paper and in both orientations.
TEST(GraphicsPrinter, ThePdfFilePageIsQtsPdfPrinterPage) {
  TPrinter P(NewPdfPrinterBackend([](const std::string&) { return std::string("/dev/null"); }));
  const struct {
    const char* Name;
    QPageSize::PageSizeId Id;
  } Papers[] = {{"A4", QPageSize::A4}, {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}, {"A5", QPageSize::A5}};
  for (const auto& Paper : Papers)
    for (TPrinterOrientation O : {poPortrait, poLandscape}) {
      SCOPED_TRACE(std::string(Paper.Name) + (O == poLandscape ? " landscape" : " portrait"));
      P.SetPaperSize(Paper.Name);
      const TPrinterPage Ours = P.PageInfo(0, O);
      QPrinter Qt(QPrinter::HighResolution);
      Qt.setOutputFormat(QPrinter::PdfFormat);
      Qt.setResolution(600);
      Qt.setPageSize(QPageSize(Paper.Id));
      Qt.setPageOrientation(O == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
      const QRect Sheet = Qt.paperRect(QPrinter::DevicePixel).toRect(), Area = Qt.pageRect(QPrinter::DevicePixel).toRect();
      EXPECT_EQ(Ours.DpiX, Qt.resolution());
      EXPECT_EQ(Ours.PhysicalWidth, Sheet.width());
      EXPECT_EQ(Ours.PhysicalHeight, Sheet.height());
      EXPECT_EQ(Ours.OffsetX, Area.left() - Sheet.left());
      EXPECT_EQ(Ours.OffsetY, Area.top() - Sheet.top());
      EXPECT_EQ(Ours.PageWidth, Area.width());
      EXPECT_EQ(Ours.PageHeight, Area.height());
    }
}

TEST(GraphicsServices, FileIconsAndDisplayDepthAreReplaceable) {
  EXPECT_EQ(DisplayDepth(), 24);
  TIcon Icon;
  EXPECT_TRUE(GetSmallFileIcon("/nonexistent/picture.png", &Icon));
  EXPECT_EQ(Icon.Width(), 16);
  EXPECT_EQ(Icon.Height(), 16);

  int Queries = 0;
  GraphicsServices().SmallFileIcon = [&](const std::string&, TIcon*) {
    ++Queries;
    return false;
  };
  GraphicsServices().DisplayDepth = [] { return 8; };
  EXPECT_FALSE(GetSmallFileIcon("x.bmp", &Icon));
  EXPECT_EQ(Queries, 1);
  EXPECT_EQ(DisplayDepth(), 8);
  // Screen-compatible canvases report the display.
  TBitmap B;
  B.SetSize(4, 4);
  EXPECT_EQ(GetDeviceCaps(B.Canvas(), BITSPIXEL), 8);
  EXPECT_TRUE(GetDeviceCaps(B.Canvas(), RASTERCAPS) & RC_PALETTE);
  GraphicsServices().ScreenPixelsPerInch = [] { return 120; };
  EXPECT_EQ(GetDeviceCaps(B.Canvas(), LOGPIXELSY), 120);
  ResetGraphicsServices();
  EXPECT_EQ(GetDeviceCaps(B.Canvas(), BITSPIXEL), 24);
  EXPECT_EQ(GetDeviceCaps(B.Canvas(), LOGPIXELSX), 96);
  EXPECT_EQ(DisplayDepth(), 24);
}
