// TPrinter and its back ends.
#include "platform/graphics/Printers.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <algorithm>

#include "platform/graphics/GraphicsQt.h"
#include "platform/graphics/GraphicsServices.h"

// ---------------------------------------------------------------------------
// Recording back end

// A paint device whose engine records what is drawn on it, in device pixels.
class TRecordingPrinterBackend::TDevice : public QPaintDevice {
 public:
  // The engine reports every feature, so QPainter passes shapes, images and text items to it
  // rather than emulating them. It keeps only the latest transform and pen, maps each primitive
  // into device pixels and appends it to the page being printed.
  class TEngine : public QPaintEngine {
   public:
    explicit TEngine(TDevice* D) : QPaintEngine(QPaintEngine::AllFeatures), FDevice(D) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& State) override {
      // Brush, clip and font changes are ignored, so recorded items are neither clipped nor
      // filled.
      if (State.state() & QPaintEngine::DirtyTransform) FTransform = State.transform();
      if (State.state() & QPaintEngine::DirtyPen) FPen = State.pen();
    }
    void drawPixmap(const QRectF& R, const QPixmap& Pm, const QRectF&) override {
      // A pixmap records its full size as the pixels sent, whatever source rectangle was asked
      // for.
      Image(R, Pm.width(), Pm.height());
    }
    void drawImage(const QRectF& R, const QImage& Img, const QRectF& Sr, Qt::ImageConversionFlags) override {
      // An image records its source rectangle rounded: a 200.4 x 99.6 source gives 200 x 100.
      Image(R, int(std::lround(Sr.width())), int(std::lround(Sr.height())));
      (void)Img;
    }
    void drawRects(const QRect* Rects, int Count) override {
      for (int I = 0; I < Count; ++I) Rect(QRectF(Rects[I]));
    }
    void drawRects(const QRectF* Rects, int Count) override {
      for (int I = 0; I < Count; ++I) Rect(Rects[I]);
    }
    // Paths and polygons are recorded only as their bounding rectangles.
    void drawPath(const QPainterPath& Path) override { Rect(Path.boundingRect()); }
    void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode) override {
      Rect(QPolygonF(QList<QPointF>(Points, Points + Count)).boundingRect());
    }
    void drawTextItem(const QPointF& P, const QTextItem& Item) override {
      // The position is the text item's baseline origin under the current transform, and the
      // colour comes from the pen.
      QPointF At = FTransform.map(P);
      FDevice->Page().Texts.push_back(TPrintedText{int(std::lround(At.x())), int(std::lround(At.y())),
                                                   Item.text().toStdString(), Item.font().family().toStdString(),
                                                   FontPixels(Item.font()), FromPixel(FPen.color().rgb())});
    }

   private:
    int FontPixels(const QFont& F) const {
      // Without a pixel size, points are converted at the device's vertical DPI: 12 pt at 100 dpi
      // gives lround(16.67) = 17.
      if (F.pixelSize() > 0) return F.pixelSize();
      return int(std::lround(F.pointSizeF() * FDevice->logicalDpiY() / 72.0));
    }
    void Image(const QRectF& R, int W, int H) {
      // toAlignedRect grows the target to whole pixels that cover it, and +1 turns QRect's
      // inclusive right and bottom into exclusive edges.
      QRect T = FTransform.mapRect(R).toAlignedRect();
      FDevice->Page().Images.push_back(TPrintedImage{TRect{T.left(), T.top(), T.right() + 1, T.bottom() + 1}, W, H});
    }
    void Rect(const QRectF& R) {
      // Rectangles are rounded with toRect, and left plus width gives the exclusive right edge.
      QRect T = FTransform.mapRect(R).toRect();
      FDevice->Page().Rects.push_back(TRect{T.left(), T.top(), T.left() + T.width(), T.top() + T.height()});
    }
    TDevice* FDevice;
    QTransform FTransform;
    QPen FPen;
  };

  TDevice(TRecordingPrinterBackend* Owner, TPrinterPage Page) : FOwner(Owner), FPage(Page), FEngine(this) {}
  QPaintEngine* paintEngine() const override { return const_cast<TEngine*>(&FEngine); }
  // Drawing always goes to the last recorded page, so NewPage's new entry becomes the vector
  // painter's target without a new device.
  TPrintedPage& Page() { return FOwner->FPrinted.back(); }

 protected:
  int metric(PaintDeviceMetric M) const override {
    switch (M) {
      case PdmWidth: return FPage.PageWidth;
      case PdmHeight: return FPage.PageHeight;
      // Millimetres are truncated: 800 pixels at 100 dpi give int(203.2) = 203.
      case PdmWidthMM: return int(FPage.PageWidth * 25.4 / FPage.DpiX);
      case PdmHeightMM: return int(FPage.PageHeight * 25.4 / FPage.DpiY);
      case PdmNumColors: return 1 << 24;
      case PdmDepth: return 32;
      case PdmDpiX: case PdmPhysicalDpiX: return FPage.DpiX;
      case PdmDpiY: case PdmPhysicalDpiY: return FPage.DpiY;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  TRecordingPrinterBackend* FOwner;
  TPrinterPage FPage;
  TEngine FEngine;
};

TRecordingPrinterBackend::TRecordingPrinterBackend(std::vector<std::string> Names, TPrinterPage Page, bool Vector)
    : FVector(Vector), FNames(std::move(Names)), FNamesLater(FNames), FPage(Page) {
  // A zero physical width means the default, empty geometry was passed.
  if (FPage.PhysicalWidth == 0) {
    // A small letter-sized sheet at 100 pixels per inch, quarter-inch margins.
    FPage = TPrinterPage{100, 100, 850, 1100, 25, 25, 800, 1050};
  }
}

TRecordingPrinterBackend::~TRecordingPrinterBackend() {
  // Ends a painter still active from a job that reached neither EndDoc nor Abort.
  if (FPainter && FPainter->isActive()) FPainter->end();
}

// The printer index is ignored, so every printer shares one geometry. Landscape swaps each pair of
// axes, so 850 x 1100 becomes 1100 x 850.
TPrinterPage TRecordingPrinterBackend::Page(int, TPrinterOrientation Orientation) {
  TPrinterPage P = FPage;
  if (Orientation == poLandscape) {
    std::swap(P.DpiX, P.DpiY);
    std::swap(P.PhysicalWidth, P.PhysicalHeight);
    std::swap(P.OffsetX, P.OffsetY);
    std::swap(P.PageWidth, P.PageHeight);
  }
  return P;
}

QPainter* TRecordingPrinterBackend::BeginDoc(const TPrintJob& Job) {
  // A forced failure throws before anything is recorded or reset.
  if (FailBeginDoc) throw EPrinter("Printing could not be started");
  Calls.push_back("BeginDoc " + Job.Title);
  Copies = Job.Copies;
  Orientation = FOrientation = Job.Orientation;
  FPages.clear();
  FPrinted.clear();
  FPrinting = true;
  // Every job starts with one page record, even in raster mode. In raster mode no painter is made,
  // so nullptr is returned and the canvas draws into PageImage instead.
  FPrinted.emplace_back();
  if (FVector) {
    FDevice = std::make_unique<TDevice>(this, Page(Job.Index, Job.Orientation));
    FPainter = std::make_unique<QPainter>(FDevice.get());
  } else {
    TPrinterPage P = Page(0, FOrientation);
    FPages.emplace_back(P.PageWidth, P.PageHeight, QImage::Format_RGB32);
    FPages.back().fill(0xFFFFFFFFu);
  }
  return FPainter.get();
}

void TRecordingPrinterBackend::NewPage() {
  // FPrinted holds the pages so far, so the new page's number is its size plus 1. With FailAtPage
  // 3, the first NewPage passes and the second throws before "NewPage" is recorded.
  if (FailAtPage > 0 && int(FPrinted.size()) + 1 >= FailAtPage) throw EPrinter("The printer could not start a new page");
  Calls.push_back("NewPage");
  FPrinted.emplace_back();
  // Vector pages need only the new record, which the device's Page() picks up.
  if (FVector) return;
  TPrinterPage P = Page(0, FOrientation);
  FPages.emplace_back(P.PageWidth, P.PageHeight, QImage::Format_RGB32);
  FPages.back().fill(0xFFFFFFFFu);
}

// The pages and records stay available after EndDoc and Abort until the next BeginDoc.
void TRecordingPrinterBackend::EndDoc() {
  Calls.push_back("EndDoc");
  FPrinting = false;
  if (FPainter) FPainter->end();
  FPainter.reset();
}

void TRecordingPrinterBackend::Abort() {
  Calls.push_back("Abort");
  FPrinting = false;
  if (FPainter) FPainter->end();
  FPainter.reset();
}

QImage* TRecordingPrinterBackend::PageImage() {
  // An image exists only in raster mode between BeginDoc and EndDoc or Abort, and it is always the
  // current page.
  return !FVector && FPrinting && !FPages.empty() ? &FPages.back() : nullptr;
}

// ---------------------------------------------------------------------------
// The printer's canvas

class TPrinterCanvas : public TCanvas {
 public:
  explicit TPrinterCanvas(TPrinter* Printer) : FPrinter(Printer) {}
  QImage* GetSurface() override {
    // A surface exists only while printing on a back end that draws into images.
    return FPrinter->FPrinting && FPrinter->FBackend ? FPrinter->FBackend->PageImage() : nullptr;
  }
  // A raster page is drawn with the base canvas's own painter. Otherwise the job's shared painter
  // is saved before the clip is set, so the restore in ReleasePainter undoes the clip and whatever
  // the caller changed. Outside a job there is no painter.
  QPainter* AcquirePainter() override {
    if (GetSurface()) return TCanvas::AcquirePainter();
    QPainter* P = FPrinter->FPainter;
    if (!P || !FPrinter->FPrinting) return nullptr;
    P->save();
    if (Clipping()) P->setClipRect(ToQRect(ClipArea()));
    return P;
  }
  void ReleasePainter(QPainter* P) override {
    if (P == FPrinter->FPainter) P->restore();
    else TCanvas::ReleasePainter(P);
  }
  // Answers GetDeviceCaps-style queries from the selected printer's page, and 0 for each of them
  // when there are no printers.
  int DeviceCaps(int Index) override {
    if (FPrinter->Printers().empty()) return 0;
    TPrinterPage G = FPrinter->PageInfo();
    switch (Index) {
      case LOGPIXELSX: return G.DpiX;
      case LOGPIXELSY: return G.DpiY;
      case HORZRES: return G.PageWidth;
      case VERTRES: return G.PageHeight;
      case PHYSICALWIDTH: return G.PhysicalWidth;
      case PHYSICALHEIGHT: return G.PhysicalHeight;
      case PHYSICALOFFSETX: return G.OffsetX;
      case PHYSICALOFFSETY: return G.OffsetY;
      case HORZSIZE: return G.DpiX ? int(G.PageWidth * 25.4 / G.DpiX) : 0;
      case VERTSIZE: return G.DpiY ? int(G.PageHeight * 25.4 / G.DpiY) : 0;
      case BITSPIXEL: return 24;
      case PLANES: return 1;
      case NUMCOLORS: return -1;
      case RASTERCAPS: return RC_BITBLT | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
      default: return 0;
    }
  }
  // The font keeps its point size at the printer's resolution.
  void UpdateFont() {
    if (FPrinter->Printers().empty()) return;
    // The size is read before the resolution changes and set again after it, so the font is
    // measured again at the printer's DPI.
    int Size = Font()->Size();
    Font()->SetPixelsPerInch(FPrinter->PageInfo().DpiY);
    Font()->SetSize(Size);
  }

 private:
  TPrinter* FPrinter;
};

// ---------------------------------------------------------------------------
// TPrinter

TPrinter::TPrinter(std::unique_ptr<TPrinterBackend> Backend) : FBackend(std::move(Backend)) { ReadPrinters(); }

// Nothing is made or read here; FRead stays false until Ensure runs.
TPrinter::TPrinter(std::function<std::unique_ptr<TPrinterBackend>()> MakeBackend)
    : FMakeBackend(std::move(MakeBackend)) {}

TPrinter::~TPrinter() {
  if (FPrinting && FBackend) FBackend->Abort();
}

// Ensure runs in const accessors, hence the mutable fields. The factory is moved out and cleared
// before it is called, so it runs at most once, and ReadPrinters sets FRead.
void TPrinter::Ensure() const {
  if (FRead) return;
  if (FMakeBackend) {
    auto Make = std::move(FMakeBackend);
    FMakeBackend = nullptr;
    FBackend = Make();
  }
  const_cast<TPrinter*>(this)->ReadPrinters();
}

void TPrinter::SetBackend(std::unique_ptr<TPrinterBackend> Backend) {
  CheckPrinting(false);
  FMakeBackend = nullptr;
  FBackend = std::move(Backend);
  // With FRead cleared, ReadPrinters does not keep the old selection by name, so the new back
  // end's default is selected.
  FRead = false;
  ReadPrinters();
}

void TPrinter::Refresh() {
  CheckPrinting(false);
  // A printer whose back end was never made is only made and read; calling the back end's Refresh
  // is left for later refreshes.
  if (!FRead) {
    Ensure();
    return;
  }
  if (FBackend) FBackend->Refresh();
  ReadPrinters();
}

void TPrinter::ReadPrinters() {
  const bool Known = FRead && FIndex >= 0 && FIndex < int(FPrinters.size());
  // The selected name is captured before the list is replaced, so the selection can be found again
  // by name.
  const std::string Current = Known ? FPrinters[size_t(FIndex)] : std::string();
  FRead = true;
  FPrinters = FBackend ? FBackend->PrinterNames() : std::vector<std::string>{};
  // The paper size is handed over at each read, which is how a back end made later receives a size
  // set earlier.
  if (FBackend) FBackend->SetPaperSize(FPaperSize);
  const auto Kept = std::find(FPrinters.begin(), FPrinters.end(), Current);
  // With A, B, C and B selected, a new list of B, C selects index 0. When B is gone, or nothing
  // was read, the default index is used, 0 if it is out of range, and -1 when the list is empty.
  if (Known && Kept != FPrinters.end()) FIndex = int(Kept - FPrinters.begin());
  else FIndex = FPrinters.empty() ? -1 : (FBackend->DefaultIndex() < int(FPrinters.size()) ? FBackend->DefaultIndex() : 0);
  if (FCanvas) FCanvas->UpdateFont();
}

void TPrinter::CheckPrinting(bool Value) {
  // The message names the state the printer was found in.
  if (FPrinting != Value) {
    if (Value) throw EPrinter("Printer is not currently printing");
    throw EPrinter("Printing in progress");
  }
}

void TPrinter::SetPrinterIndex(int Value) {
  CheckPrinting(false);
  Ensure();
  // -1 takes the back end's default index as it is, without a range check.
  if (Value == -1) Value = FPrinters.empty() ? -1 : FBackend->DefaultIndex();
  else if (Value < 0 || Value >= int(FPrinters.size())) throw EPrinter("Printer selected is not valid");
  FIndex = Value;
  if (FCanvas) FCanvas->UpdateFont();
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
  CheckPrinting(false);
  // Only later documents see it; the running document keeps the orientation held in FDocument.
  FOrientation = Value;
}

void TPrinter::SetPaperSize(const std::string& Value) {
  CheckPrinting(false);
  FPaperSize = Value;
  // An unread back end takes the size when it is made.
  if (FRead && FBackend) FBackend->SetPaperSize(Value);
}

TPrinterPage TPrinter::PageInfo() {
  Ensure();
  // While printing, the document's resolved orientation is used, which differs from FOrientation
  // when the settings chose one.
  return PageInfo(FIndex, FPrinting ? FDocument.Orientation : FOrientation);
}

TPrinterPage TPrinter::PageInfo(int Index, TPrinterOrientation Orientation) {
  Ensure();
  if (Index < 0 || !FBackend) throw EPrinter("There is no default printer currently selected");
  if (Index >= int(FPrinters.size())) throw EPrinter("Printer selected is not valid");
  return FBackend->Page(Index, Orientation);
}

int TPrinter::PageWidth() { return PageInfo().PageWidth; }
int TPrinter::PageHeight() { return PageInfo().PageHeight; }

TCanvas* TPrinter::Canvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TPrinterCanvas>(this);
    FCanvas->UpdateFont();
  }
  return FCanvas.get();
}

void TPrinter::BeginDoc(const TDocumentSettings& Settings) {
  CheckPrinting(false);
  Ensure();
  if (FIndex < 0 || !FBackend) throw EPrinter("There is no default printer currently selected");
  // The canvas exists before the job starts, so UpdateFont below can fit it to the job.
  Canvas();
  const TDocument Document{std::max(1, Settings.Copies), Settings.Orientation.value_or(FOrientation)};
  // Printing is marked only after the back end's BeginDoc returns, so a throw leaves the printer
  // idle and its document untouched. FPainter is null for raster back ends.
  FPainter = FBackend->BeginDoc(TPrintJob{FIndex, Document.Orientation, FTitle, Document.Copies});
  FDocument = Document;
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
  FCanvas->UpdateFont();
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  // The back end runs first, so a failed new page leaves PageNumber unchanged.
  FBackend->NewPage();
  ++FPageNumber;
}

void TPrinter::EndDoc() {
  CheckPrinting(true);
  // The state is cleared before the back end's EndDoc, so an EPrinter from it still leaves the
  // printer idle.
  FPrinting = false;
  FPainter = nullptr;
  FPageNumber = 0;
  FDocument = TDocument{};
  FBackend->EndDoc();
  FAborted = false;
}

void TPrinter::Abort() {
  CheckPrinting(true);
  // PageNumber is not reset, so it still gives the page reached; Aborted stays true until the next
  // document begins or ends.
  FPrinting = false;
  FPainter = nullptr;
  FDocument = TDocument{};
  FBackend->Abort();
  FAborted = true;
}

namespace {
TPrinter*& ThePrinter() {
  static TPrinter* P = nullptr;
  return P;
}
}  // namespace

// The real back end: CUPS through Qt when there is a printer, else a PDF
// file. It is chosen here rather than in the graphics services, so that
// programs that never print do not bring in Qt's print support.
std::unique_ptr<TPrinterBackend> DefaultPrinterBackend() { return NewSystemPrinterBackend(); }

TPrinter* Printer() {
  TPrinter*& P = ThePrinter();
  if (!P) {
    const auto& Choose = GraphicsServices().PrinterBackend;
    // The printer is made once and never deleted here. The factory of the graphics services is
    // used when set, else the default, and it runs only when the printer is first needed.
    P = new TPrinter(Choose ? Choose : std::function<std::unique_ptr<TPrinterBackend>()>(DefaultPrinterBackend));
  }
  return P;
}

TPrinter* SetPrinter(TPrinter* NewPrinter) {
  TPrinter* Old = ThePrinter();
  // The old printer is not deleted; it passes to the caller.
  ThePrinter() = NewPrinter;
  return Old;
}
