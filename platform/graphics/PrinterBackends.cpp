// The real printer back ends: CUPS queues and the "PDF file" printer, both
// drawing through Qt print support.
#include <cups/cups.h>

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <map>

#include "platform/core/MessageService.h"
#include "platform/graphics/Printers.h"

const std::vector<std::string>& PaperSizeNames() {
  static const std::vector<std::string> Names{"A4", "Letter", "Legal", "A3", "A5", "Executive"};
  return Names;
}

TPdfFileNameService& PdfFileNameService() {
  static TPdfFileNameService Service;
  return Service;
}

namespace {

QPageSize::PageSizeId PaperId(const std::string& Name) {
  static const std::map<std::string, QPageSize::PageSizeId> Ids{
      {"A4", QPageSize::A4}, {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal},
      {"A3", QPageSize::A3}, {"A5", QPageSize::A5},         {"Executive", QPageSize::Executive}};
  auto It = Ids.find(Name);
  return It == Ids.end() ? QPageSize::Custom : It->second;
}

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

// A QPrinter set up for one printer, paper and orientation; the pages the
// back ends report and the documents they draw come from it.
class TQPrinterBackend : public TPrinterBackend {
 public:
  void SetPaperSize(const std::string& Name) override { FPaper = Name; }
  TPrinterPage Page(int Index, TPrinterOrientation Orientation) override {
    auto Key = std::make_tuple(Name(Index), int(Orientation), FPaper);
    auto It = FPages.find(Key);
    if (It != FPages.end()) return It->second;
    std::unique_ptr<QPrinter> P = Configured(Index, Orientation);
    return FPages[Key] = PageOf(*P);
  }
  QPainter* BeginDoc(const TPrintJob& Job) override {
    FPrinter = Configured(Job.Index, Job.Orientation);
    FPrinter->setDocName(QString::fromStdString(Job.Title));
    try {
      Prepare(FPrinter, Job);
      FPainter = std::make_unique<QPainter>();
      if (!FPainter->begin(FPrinter.get())) throw EPrinter(NotStarted());
    } catch (...) {
      FPainter.reset();
      FPrinter.reset();
      Discard();
      throw;
    }
    return FPainter.get();
  }
  void NewPage() override {
    if (FPrinter && !FPrinter->newPage()) throw EPrinter("The printer could not start a new page");
  }
  void EndDoc() override {
    const bool Drawn = !FPainter || FPainter->end();
    FPainter.reset();
    FPrinter.reset();
    if (!Drawn) {
      Discard();
      throw EPrinter(NotCompleted());
    }
    Finish();
  }
  void Abort() override {
    if (FPrinter) FPrinter->abort();
    if (FPainter && FPainter->isActive()) FPainter->end();
    FPainter.reset();
    FPrinter.reset();
    Discard();
  }

 protected:
  virtual std::string Name(int Index) = 0;
  // A printer for the printer Index (its own resolution and margins).
  virtual std::unique_ptr<QPrinter> Make(int Index) = 0;
  // Sets where the document goes; may put another QPrinter in place.
  virtual void Prepare(std::unique_ptr<QPrinter>& P, const TPrintJob& Job) = 0;
  // The document is complete: hand it on (raising when that fails).
  virtual void Finish() = 0;
  // The document is abandoned: drop what was written of it.
  virtual void Discard() = 0;
  virtual std::string NotStarted() { return "Printing could not be started"; }
  virtual std::string NotCompleted() { return "The document could not be completed"; }
  void ForgetPages() { FPages.clear(); }

 private:
  std::unique_ptr<QPrinter> Configured(int Index, TPrinterOrientation Orientation) {
    std::unique_ptr<QPrinter> P = Make(Index);
    QPageSize::PageSizeId Id = PaperId(FPaper);
    if (Id != QPageSize::Custom) P->setPageSize(QPageSize(Id));
    P->setPageOrientation(QtOrientation(Orientation));
    return P;
  }
  std::string FPaper;
  std::map<std::tuple<std::string, int, std::string>, TPrinterPage> FPages;
  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<QPainter> FPainter;
};

// The CUPS queues. Qt's own CUPS engine sends the job but keeps to itself
// whether the server took it, so the pages are drawn into a PDF file laid
// out as the queue's pages, and that file goes to CUPS here, which answers.
class TCupsBackend : public TQPrinterBackend {
 public:
  explicit TCupsBackend(std::vector<std::string> Queues) : FFixed(!Queues.empty()), FNames(std::move(Queues)) {
    if (!FFixed) Refresh();
  }
  std::vector<std::string> PrinterNames() override { return FNames; }
  int DefaultIndex() override {
    const std::string D = QPrinterInfo::defaultPrinterName().toStdString();
    for (size_t I = 0; I < FNames.size(); ++I)
      if (FNames[I] == D) return int(I);
    return 0;
  }
  void Refresh() override {
    if (FFixed) return;
    FNames.clear();
    for (const QString& N : QPrinterInfo::availablePrinterNames()) FNames.push_back(N.toStdString());
    // A queue of the same name may be another printer now.
    ForgetPages();
  }

 protected:
  std::string Name(int Index) override {
    if (Index < 0 || Index >= int(FNames.size())) throw EPrinter("Printer selected is not valid");
    return FNames[size_t(Index)];
  }
  std::unique_ptr<QPrinter> Make(int Index) override {
    const std::string N = Name(Index);
    QPrinterInfo Info = QPrinterInfo::printerInfo(QString::fromStdString(N));
    if (Info.isNull()) {
      // Unknown to the server (or no server): the layout of a plain sheet,
      // so that the window still shows sizes; the job is refused in BeginDoc.
      auto P = std::make_unique<QPrinter>(QPrinter::HighResolution);
      P->setOutputFormat(QPrinter::PdfFormat);
      P->setResolution(600);
      return P;
    }
    return std::make_unique<QPrinter>(Info, QPrinter::HighResolution);
  }
  void Prepare(std::unique_ptr<QPrinter>& P, const TPrintJob& Job) override {
    FQueue = Name(Job.Index);
    FTitle = Job.Title;
    FCopies = std::max(1, Job.Copies);
    // The server is asked first, so that a queue it cannot reach fails the
    // job before anything is drawn.
    if (!ServerAnswers())
      throw EPrinter("The printer \"" + FQueue + "\" cannot be reached: the print server " + cupsServer() +
                     " does not answer.");
    Destination Dest(FQueue);
    if (!Dest) throw EPrinter(Refused("cannot be reached"));
    FOptions.clear();
    for (int I = 0; I < Dest->num_options; ++I) FOptions.emplace_back(Dest->options[I].name, Dest->options[I].value);
    FMedia = P->pageLayout().pageSize().key().toStdString();
    FFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/pixmira-print-XXXXXX.pdf");
    if (!FFile->open()) throw EPrinter("The print job could not be written: " + FFile->errorString().toStdString());
    auto Pdf = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Pdf->setOutputFormat(QPrinter::PdfFormat);
    Pdf->setResolution(P->resolution());
    Pdf->setPageLayout(P->pageLayout());
    Pdf->setDocName(P->docName());
    Pdf->setOutputFileName(FFile->fileName());
    P = std::move(Pdf);
  }
  void Finish() override {
    int Count = 0;
    cups_option_t* List = nullptr;
    for (const auto& [Key, Value] : FOptions) Count = cupsAddOption(Key.c_str(), Value.c_str(), Count, &List);
    if (!FMedia.empty()) Count = cupsAddOption("media", FMedia.c_str(), Count, &List);
    // One copy leaves the queue's own default (lpoptions) as it is.
    if (FCopies > 1) Count = cupsAddOption("copies", std::to_string(FCopies).c_str(), Count, &List);
    const std::string Queue = Split(FQueue).first;
    const int Job = cupsPrintFile2(CUPS_HTTP_DEFAULT, Queue.c_str(), FFile->fileName().toLocal8Bit().constData(),
                                   FTitle.c_str(), Count, List);
    cupsFreeOptions(Count, List);
    FFile.reset();
    if (Job <= 0) throw EPrinter(Refused("did not take the document"));
  }
  void Discard() override { FFile.reset(); }

 private:
  // "queue/instance" is an instance of the queue (its own default options).
  static std::pair<std::string, std::string> Split(const std::string& Name) {
    const size_t Slash = Name.find('/');
    if (Slash == std::string::npos) return {Name, ""};
    return {Name.substr(0, Slash), Name.substr(Slash + 1)};
  }
  static bool ServerAnswers() {
    http_t* Http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr);
    if (Http) httpClose(Http);
    return Http != nullptr;
  }
  // The queue as the server knows it, with its default options.
  struct Destination {
    explicit Destination(const std::string& Name) {
      const auto [Queue, Instance] = Split(Name);
      FDest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, Queue.c_str(), Instance.empty() ? nullptr : Instance.c_str());
    }
    ~Destination() {
      if (FDest) cupsFreeDests(1, FDest);
    }
    explicit operator bool() const { return FDest != nullptr; }
    cups_dest_t* operator->() const { return FDest; }
    cups_dest_t* FDest = nullptr;
  };
  std::string Refused(const std::string& What) const {
    return "The printer \"" + FQueue + "\" " + What + ": " + cupsLastErrorString();
  }
  bool FFixed;
  std::vector<std::string> FNames;
  std::string FQueue, FTitle, FMedia;
  int FCopies = 1;
  std::vector<std::pair<std::string, std::string>> FOptions;
  std::unique_ptr<QTemporaryFile> FFile;
};

class TPdfBackend : public TQPrinterBackend {
 public:
  explicit TPdfBackend(std::function<std::string(const std::string&)> FileName) : FFileName(std::move(FileName)) {}
  std::vector<std::string> PrinterNames() override { return {"PDF file"}; }

 protected:
  std::string Name(int) override { return "PDF file"; }
  std::unique_ptr<QPrinter> Make(int) override {
    auto P = std::make_unique<QPrinter>(QPrinter::HighResolution);
    P->setOutputFormat(QPrinter::PdfFormat);
    P->setResolution(600);
    return P;
  }
  void Prepare(std::unique_ptr<QPrinter>& P, const TPrintJob& Job) override {
    FTell = !FFileName;
    FTarget = FFileName ? FFileName(Job.Title) : Ask(Job.Title);
    P->setOutputFileName(QString::fromStdString(FTarget));
  }
  void Finish() override {
    if (FTell) AskUser("The document was written to " + FTarget + ".", "PDF file", MB_OK | MB_ICONINFORMATION);
  }
  void Discard() override {}
  std::string NotStarted() override { return "The PDF file \"" + FTarget + "\" could not be written"; }
  std::string NotCompleted() override { return NotStarted(); }

 private:
  // The user's choice of file, starting from the folder chosen last, else
  // the documents folder, under a name no earlier print has taken.
  std::string Ask(const std::string& Title) {
    static std::string LastFolder;
    QString Folder = QString::fromStdString(LastFolder);
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) {
      Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      if (Folder.isEmpty() || !QDir().mkpath(Folder)) Folder = QDir::homePath();
    }
    QString Base = QString::fromStdString(Title.empty() ? std::string("Document") : Title);
    Base.replace('/', '_');
    QString Candidate = Folder + "/" + Base + ".pdf";
    for (int N = 2; QFileInfo::exists(Candidate) && N < 10000; ++N)
      Candidate = Folder + "/" + Base + " (" + QString::number(N) + ").pdf";
    std::string Name = Candidate.toStdString();
    if (PdfFileNameService() && !PdfFileNameService()(Name)) throw EAbort("The PDF file was not chosen");
    LastFolder = QFileInfo(QString::fromStdString(Name)).absolutePath().toStdString();
    return Name;
  }
  std::function<std::string(const std::string&)> FFileName;
  std::string FTarget;
  bool FTell = false;
};

// The system's queues, then the PDF file printer.
class TSystemBackend : public TPrinterBackend {
 public:
  explicit TSystemBackend(std::function<std::string(const std::string&)> PdfFileName)
      : FCups(std::vector<std::string>{}), FPdf(std::move(PdfFileName)) {}
  std::vector<std::string> PrinterNames() override {
    std::vector<std::string> R = FCups.PrinterNames();
    for (const std::string& N : FPdf.PrinterNames()) R.push_back(N);
    return R;
  }
  int DefaultIndex() override { return QueueCount() ? FCups.DefaultIndex() : 0; }
  void Refresh() override { FCups.Refresh(); }
  void SetPaperSize(const std::string& Name) override {
    FCups.SetPaperSize(Name);
    FPdf.SetPaperSize(Name);
  }
  TPrinterPage Page(int Index, TPrinterOrientation Orientation) override {
    return Index < QueueCount() ? FCups.Page(Index, Orientation) : FPdf.Page(Index - QueueCount(), Orientation);
  }
  QPainter* BeginDoc(const TPrintJob& Job) override {
    TPrintJob Own = Job;
    FActive = &FCups;
    if (Job.Index >= QueueCount()) {
      FActive = &FPdf;
      Own.Index -= QueueCount();
    }
    return FActive->BeginDoc(Own);
  }
  void NewPage() override {
    if (FActive) FActive->NewPage();
  }
  void EndDoc() override {
    TPrinterBackend* A = FActive;
    FActive = nullptr;
    if (A) A->EndDoc();
  }
  void Abort() override {
    if (FActive) FActive->Abort();
    FActive = nullptr;
  }

 private:
  int QueueCount() { return int(FCups.PrinterNames().size()); }
  TCupsBackend FCups;
  TPdfBackend FPdf;
  TPrinterBackend* FActive = nullptr;
};

}  // namespace

std::unique_ptr<TPrinterBackend> NewSystemPrinterBackend(std::function<std::string(const std::string&)> PdfFileName) {
  return std::make_unique<TSystemBackend>(std::move(PdfFileName));
}

std::unique_ptr<TPrinterBackend> NewQtPrinterBackend(std::vector<std::string> Queues) {
  return std::make_unique<TCupsBackend>(std::move(Queues));
}

std::unique_ptr<TPrinterBackend> NewPdfPrinterBackend(std::function<std::string(const std::string&)> FileName) {
  return std::make_unique<TPdfBackend>(std::move(FileName));
}
