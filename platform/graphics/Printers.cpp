// TPrinter and its back ends.
#include "platform/graphics/Printers.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <map>

#include "platform/graphics/GraphicsQt.h"
#include "platform/graphics/GraphicsServices.h"

// ---------------------------------------------------------------------------
// Back ends over QPrinter

namespace {

TPrinterPage PageOf(QPrinter& P) {
  TPrinterPage G;
  G.DpiX = G.DpiY = P.resolution();
  QRect Paper = P.paperRect(QPrinter::DevicePixel).toRect();
  QRect Page = P.pageRect(QPrinter::DevicePixel).toRect();
  G.PhysicalWidth = Paper.width();
  G.PhysicalHeight = Paper.height();
  G.OffsetX = Page.left() - Paper.left();
  G.OffsetY = Page.top() - Paper.top();
  G.PageWidth = Page.width();
  G.PageHeight = Page.height();
  return G;
}

QPageLayout::Orientation QtOrientation(TPrinterOrientation O) {
  return O == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

class TQPrinterBackend : public TPrinterBackend {
 public:
  TPrinterPage Page(int Index, TPrinterOrientation Orientation) override {
    auto Key = std::make_pair(Index, int(Orientation));
    auto It = FPages.find(Key);
    if (It != FPages.end()) return It->second;
    std::unique_ptr<QPrinter> P = Make(Index);
    P->setPageOrientation(QtOrientation(Orientation));
    return FPages[Key] = PageOf(*P);
  }
  QPainter* BeginDoc(int Index, TPrinterOrientation Orientation, const std::string& Title) override {
    FPrinter = Make(Index);
    FPrinter->setPageOrientation(QtOrientation(Orientation));
    FPrinter->setDocName(QString::fromStdString(Title));
    Prepare(*FPrinter, Title);
    FPainter = std::make_unique<QPainter>();
    if (!FPainter->begin(FPrinter.get())) {
      FPainter.reset();
      FPrinter.reset();
      throw EPrinter("Printing could not be started");
    }
    return FPainter.get();
  }
  void NewPage() override {
    if (FPrinter) FPrinter->newPage();
  }
  void EndDoc() override {
    if (FPainter) FPainter->end();
    FPainter.reset();
    FPrinter.reset();
  }
  void Abort() override {
    if (FPrinter) FPrinter->abort();
    if (FPainter && FPainter->isActive()) FPainter->end();
    FPainter.reset();
    FPrinter.reset();
  }

 protected:
  virtual std::unique_ptr<QPrinter> Make(int Index) = 0;
  virtual void Prepare(QPrinter&, const std::string&) {}

 private:
  std::map<std::pair<int, int>, TPrinterPage> FPages;
  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<QPainter> FPainter;
};

class TQtBackend : public TQPrinterBackend {
 public:
  TQtBackend() : FInfos(QPrinterInfo::availablePrinters()) {}
  std::vector<std::string> PrinterNames() override {
    std::vector<std::string> R;
    for (const QPrinterInfo& I : FInfos) R.push_back(I.printerName().toStdString());
    return R;
  }
  int DefaultIndex() override {
    QString D = QPrinterInfo::defaultPrinterName();
    for (int I = 0; I < FInfos.size(); ++I)
      if (FInfos[I].printerName() == D) return I;
    return 0;
  }

 protected:
  std::unique_ptr<QPrinter> Make(int Index) override {
    if (Index < 0 || Index >= FInfos.size()) throw EPrinter("Printer selected is not valid");
    return std::make_unique<QPrinter>(FInfos[Index], QPrinter::HighResolution);
  }

 private:
  QList<QPrinterInfo> FInfos;
};

class TPdfBackend : public TQPrinterBackend {
 public:
  explicit TPdfBackend(std::function<std::string(const std::string&)> FileName) : FFileName(std::move(FileName)) {}
  std::vector<std::string> PrinterNames() override { return {"PDF file"}; }

 protected:
  std::unique_ptr<QPrinter> Make(int) override {
    auto P = std::make_unique<QPrinter>(QPrinter::HighResolution);
    P->setOutputFormat(QPrinter::PdfFormat);
    P->setResolution(600);
    return P;
  }
  void Prepare(QPrinter& P, const std::string& Title) override {
    std::string Name;
    if (FFileName) {
      Name = FFileName(Title);
    } else {
      QString Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      QString Base = QString::fromStdString(Title.empty() ? std::string("Document") : Title);
      Base.replace('/', '_');
      Name = (Folder + "/" + Base + ".pdf").toStdString();
    }
    P.setOutputFileName(QString::fromStdString(Name));
  }

 private:
  std::function<std::string(const std::string&)> FFileName;
};

}  // namespace

std::unique_ptr<TPrinterBackend> NewQtPrinterBackend() { return std::make_unique<TQtBackend>(); }

std::unique_ptr<TPrinterBackend> NewPdfPrinterBackend(std::function<std::string(const std::string&)> FileName) {
  return std::make_unique<TPdfBackend>(std::move(FileName));
}

// ---------------------------------------------------------------------------
// Recording back end

TRecordingPrinterBackend::TRecordingPrinterBackend(std::vector<std::string> Names, TPrinterPage Page)
    : FNames(std::move(Names)), FPage(Page) {
  if (FPage.PhysicalWidth == 0) {
    // A small letter-sized sheet at 100 pixels per inch, quarter-inch margins.
    FPage = TPrinterPage{100, 100, 850, 1100, 25, 25, 800, 1050};
  }
}

TRecordingPrinterBackend::~TRecordingPrinterBackend() = default;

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

QPainter* TRecordingPrinterBackend::BeginDoc(int Index, TPrinterOrientation Orientation, const std::string& Title) {
  Calls.push_back("BeginDoc " + Title);
  FOrientation = Orientation;
  FPages.clear();
  FPrinting = true;
  NewPage();
  Calls.pop_back();  // the first page is part of BeginDoc
  (void)Index;
  return nullptr;
}

void TRecordingPrinterBackend::NewPage() {
  Calls.push_back("NewPage");
  TPrinterPage P = Page(0, FOrientation);
  FPages.emplace_back(P.PageWidth, P.PageHeight, QImage::Format_RGB32);
  FPages.back().fill(0xFFFFFFFFu);
}

void TRecordingPrinterBackend::EndDoc() {
  Calls.push_back("EndDoc");
  FPrinting = false;
}

void TRecordingPrinterBackend::Abort() {
  Calls.push_back("Abort");
  FPrinting = false;
}

QImage* TRecordingPrinterBackend::PageImage() { return FPrinting && !FPages.empty() ? &FPages.back() : nullptr; }

// ---------------------------------------------------------------------------
// The printer's canvas

class TPrinterCanvas : public TCanvas {
 public:
  explicit TPrinterCanvas(TPrinter* Printer) : FPrinter(Printer) {}
  QImage* GetSurface() override {
    return FPrinter->FPrinting && FPrinter->FBackend ? FPrinter->FBackend->PageImage() : nullptr;
  }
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
    int Size = Font()->Size();
    Font()->SetPixelsPerInch(FPrinter->PageInfo().DpiY);
    Font()->SetSize(Size);
  }

 private:
  TPrinter* FPrinter;
};

// ---------------------------------------------------------------------------
// TPrinter

TPrinter::TPrinter(std::unique_ptr<TPrinterBackend> Backend) : FBackend(std::move(Backend)) { Refresh(); }

TPrinter::~TPrinter() {
  if (FPrinting && FBackend) FBackend->Abort();
}

void TPrinter::SetBackend(std::unique_ptr<TPrinterBackend> Backend) {
  CheckPrinting(false);
  FBackend = std::move(Backend);
  Refresh();
}

void TPrinter::Refresh() {
  FPrinters = FBackend ? FBackend->PrinterNames() : std::vector<std::string>{};
  FIndex = FPrinters.empty() ? -1 : (FBackend->DefaultIndex() < int(FPrinters.size()) ? FBackend->DefaultIndex() : 0);
  if (FCanvas) FCanvas->UpdateFont();
}

void TPrinter::CheckPrinting(bool Value) {
  if (FPrinting != Value) {
    if (Value) throw EPrinter("Printer is not currently printing");
    throw EPrinter("Printing in progress");
  }
}

void TPrinter::SetPrinterIndex(int Value) {
  CheckPrinting(false);
  if (Value == -1) Value = FPrinters.empty() ? -1 : FBackend->DefaultIndex();
  else if (Value < 0 || Value >= int(FPrinters.size())) throw EPrinter("Printer selected is not valid");
  FIndex = Value;
  if (FCanvas) FCanvas->UpdateFont();
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
  CheckPrinting(false);
  FOrientation = Value;
}

TPrinterPage TPrinter::PageInfo() {
  if (FIndex < 0 || !FBackend) throw EPrinter("There is no default printer currently selected");
  return FBackend->Page(FIndex, FOrientation);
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

void TPrinter::BeginDoc() {
  CheckPrinting(false);
  if (FIndex < 0 || !FBackend) throw EPrinter("There is no default printer currently selected");
  Canvas();
  FPainter = FBackend->BeginDoc(FIndex, FOrientation, FTitle);
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
  FCanvas->UpdateFont();
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  FBackend->NewPage();
  ++FPageNumber;
}

void TPrinter::EndDoc() {
  CheckPrinting(true);
  FPrinting = false;
  FPainter = nullptr;
  FPageNumber = 0;
  FBackend->EndDoc();
  FAborted = false;
}

void TPrinter::Abort() {
  CheckPrinting(true);
  FPrinting = false;
  FPainter = nullptr;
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
std::unique_ptr<TPrinterBackend> DefaultPrinterBackend() {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) return NewQtPrinterBackend();
  return NewPdfPrinterBackend();
}

TPrinter* Printer() {
  TPrinter*& P = ThePrinter();
  if (!P) {
    const auto& Choose = GraphicsServices().PrinterBackend;
    P = new TPrinter(Choose ? Choose() : DefaultPrinterBackend());
  }
  return P;
}

TPrinter* SetPrinter(TPrinter* NewPrinter) {
  TPrinter* Old = ThePrinter();
  ThePrinter() = NewPrinter;
  return Old;
}
