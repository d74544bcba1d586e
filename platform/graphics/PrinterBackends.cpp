// The real printer back ends: CUPS queues and the "PDF file" printer, both
// drawing through Qt print support.
#include <cups/cups.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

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

TPdfFolderStore& PdfFolderStore() {
  static std::string Folder;
  static TPdfFolderStore Store{[] { return Folder; }, [](const std::string& F) { Folder = F; }};
  return Store;
}

namespace {

QPageSize::PageSizeId PaperId(const std::string& Name) {
  static const std::map<std::string, QPageSize::PageSizeId> Ids{
      {"A4", QPageSize::A4}, {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal},
      {"A3", QPageSize::A3}, {"A5", QPageSize::A5},         {"Executive", QPageSize::Executive}};
  auto It = Ids.find(Name);
  return It == Ids.end() ? QPageSize::Custom : It->second;
}

// A printer's page as the back ends lay documents out on it.
struct TLayout {
  int Resolution = 600;
  QPageLayout PageLayout;
  TPrinterPage Page;
};

// The page of a sheet Full with its printable area Paint, in dots.
TPrinterPage PageOf(int Resolution, const QRect& Full, const QRect& Paint) {
  TPrinterPage G;
  G.DpiX = G.DpiY = Resolution;
  G.PhysicalWidth = Full.width();
  G.PhysicalHeight = Full.height();
  G.OffsetX = Paint.left() - Full.left();
  G.OffsetY = Paint.top() - Full.top();
  G.PageWidth = Paint.width();
  G.PageHeight = Paint.height();
  return G;
}

TPrinterPage PageOf(QPrinter& P) {
  return PageOf(P.resolution(), P.paperRect(QPrinter::DevicePixel).toRect(), P.pageRect(QPrinter::DevicePixel).toRect());
}

QPageLayout::Orientation QtOrientation(TPrinterOrientation O) {
  return O == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// The layout of a printer Qt made, on the paper (when it is one we name)
// and in the orientation asked for.
TLayout LayoutOf(QPrinter& P, const std::string& Paper, TPrinterOrientation Orientation) {
  const QPageSize::PageSizeId Id = PaperId(Paper);
  if (Id != QPageSize::Custom) P.setPageSize(QPageSize(Id));
  P.setPageOrientation(QtOrientation(Orientation));
  return TLayout{P.resolution(), P.pageLayout(), PageOf(P)};
}

// A plain sheet, as Qt's PDF printer lays it out: A4 unless another paper
// is asked for, margins of 10 points, 600 dots an inch. It is laid out here
// because making any QPrinter asks the print server for its default queue,
// on the window's thread.
TLayout SheetLayout(const std::string& Paper, TPrinterOrientation Orientation) {
  constexpr int Resolution = 600;
  QPageLayout L(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Point);
  const QPageSize::PageSizeId Id = PaperId(Paper);
  if (Id != QPageSize::Custom) L.setPageSize(QPageSize(Id));
  L.setOrientation(QtOrientation(Orientation));
  return TLayout{Resolution, L, PageOf(Resolution, L.fullRectPixels(Resolution), L.paintRectPixels(Resolution))};
}

// A QPrinter set up for one printer, paper and orientation gives the page
// the back ends report; the documents are written as PDF files laid out as
// that page, which the back end then hands on.
class TQPrinterBackend : public TPrinterBackend {
 public:
  void SetPaperSize(const std::string& Name) override { FPaper = Name; }
  TPrinterPage Page(int Index, TPrinterOrientation Orientation) override { return Layout(Index, Orientation).Page; }
  QPainter* BeginDoc(const TPrintJob& Job) override {
    // From the layout read before, into a PDF writer: beginning a document
    // asks Qt nothing of the print server (a QPrinter would, and could keep
    // the window waiting).
    const TLayout L = Layout(Job.Index, Job.Orientation);
    try {
      // The file is written beside its place and put there once complete:
      // a document that fails leaves what was there before.
      FFile = std::make_unique<QSaveFile>(QString::fromStdString(Prepare(Job, L.PageLayout)));
      if (!FFile->open(QIODevice::WriteOnly)) throw EPrinter(NotStarted());
      FWriter = std::make_unique<QPdfWriter>(FFile.get());
      FWriter->setResolution(L.Resolution);
      FWriter->setPageLayout(L.PageLayout);
      FWriter->setTitle(QString::fromStdString(Job.Title));
      FPainter = std::make_unique<QPainter>();
      if (!FPainter->begin(FWriter.get())) throw EPrinter(NotStarted());
    } catch (...) {
      Drop();
      throw;
    }
    return FPainter.get();
  }
  void NewPage() override {
    if (FWriter && !FWriter->newPage()) throw EPrinter("The printer could not start a new page");
  }
  void EndDoc() override {
    bool Written = !FPainter || FPainter->end();
    FPainter.reset();
    FWriter.reset();
    Written = Written && FFile && FFile->commit();
    FFile.reset();
    if (!Written) {
      Discard();
      throw EPrinter(NotCompleted());
    }
    Finish();
  }
  void Abort() override { Drop(); }

 protected:
  virtual std::string Name(int Index) = 0;
  // The page of the printer Index (its own resolution and margins) on the
  // paper and in the orientation given.
  virtual TLayout MakeLayout(int Index, TPrinterOrientation Orientation, const std::string& Paper) = 0;
  // The file a document of this layout is written to.
  virtual std::string Prepare(const TPrintJob& Job, const QPageLayout& Layout) = 0;
  // The document is complete: hand it on (raising when that fails).
  virtual void Finish() = 0;
  // The document is abandoned: drop what was written of it.
  virtual void Discard() = 0;
  virtual std::string NotStarted() { return "Printing could not be started"; }
  virtual std::string NotCompleted() { return "The document could not be completed"; }
  void ForgetPages() { FLayouts.clear(); }

 private:
  const TLayout& Layout(int Index, TPrinterOrientation Orientation) {
    auto Key = std::make_tuple(Name(Index), int(Orientation), FPaper);
    auto It = FLayouts.find(Key);
    if (It != FLayouts.end()) return It->second;
    return FLayouts[Key] = MakeLayout(Index, Orientation, FPaper);
  }
  void Drop() {
    if (FPainter && FPainter->isActive()) FPainter->end();
    FPainter.reset();
    FWriter.reset();
    if (FFile) FFile->cancelWriting();
    FFile.reset();
    Discard();
  }
  std::string FPaper;
  std::map<std::tuple<std::string, int, std::string>, TLayout> FLayouts;
  std::unique_ptr<QSaveFile> FFile;
  std::unique_ptr<QPdfWriter> FWriter;
  std::unique_ptr<QPainter> FPainter;
};

// Runs Ask on a thread of its own while this thread's events go on
// (painting and timers; user input waits, so that no second job starts
// meanwhile): a print server slow to answer does not freeze the window.
// Outside the event loop's thread, or when no thread can start, it runs here.
template <class TResult>
TResult AskServer(const std::function<TResult()>& Ask) {
  QCoreApplication* App = QCoreApplication::instance();
  if (!App || QThread::currentThread() != App->thread()) return Ask();
  std::optional<TResult> Result;
  std::exception_ptr Error;
  std::atomic<bool> Done{false};
  QEventLoop Loop;
  std::thread Asker;
  try {
    Asker = std::thread([&] {
      try {
        Result = Ask();
      } catch (...) {
        Error = std::current_exception();
      }
      Done = true;
      QMetaObject::invokeMethod(&Loop, [&Loop] { Loop.quit(); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    return Ask();
  }
  if (!Done) Loop.exec(QEventLoop::ExcludeUserInputEvents);
  Asker.join();
  if (Error) std::rethrow_exception(Error);
  return std::move(*Result);
}

// "queue/instance" is an instance of the queue (its own default options).
std::pair<std::string, std::string> SplitQueue(const std::string& Name) {
  const size_t Slash = Name.find('/');
  if (Slash == std::string::npos) return {Name, ""};
  return {Name.substr(0, Slash), Name.substr(Slash + 1)};
}

// The calls below run on the asking thread of AskServer: the CUPS library
// keeps its connection and its last error per thread.

// A connection of our own to the print server that gives up once the
// server has kept silent for PrintServerPatienceMs while an answer was
// awaited (libcups's default connection waits a minute a read, and asks
// again). Silence is watched in steps of a twentieth of that; once given
// up, every later wait on the connection ends after one step.
class TServer {
 public:
  TServer()
      : FHttp(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, PrintServerPatienceMs,
                           nullptr)) {
    if (FHttp) httpSetTimeout(FHttp, PrintServerPatienceMs / 20000.0, StillWaiting, this);
  }
  ~TServer() {
    if (FHttp) httpClose(FHttp);
  }
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;
  http_t* Http() const { return FHttp; }

 private:
  using TClock = std::chrono::steady_clock;
  // Asked by libcups after each step that brought nothing from the server.
  // Two steps without being asked mean the server spoke meanwhile: the
  // silence starts again.
  static int StillWaiting(http_t*, void* Data) {
    auto* S = static_cast<TServer*>(Data);
    const TClock::time_point Now = TClock::now();
    const std::chrono::milliseconds Patience(PrintServerPatienceMs), Step = Patience / 20;
    if (Now - S->FLastAsked > 2 * Step) S->FSilentSince = Now - Step;
    S->FLastAsked = Now;
    if (Now - S->FSilentSince >= Patience) S->FGaveUp = true;
    return S->FGaveUp ? 0 : 1;
  }
  http_t* FHttp;
  TClock::time_point FLastAsked, FSilentSince;
  bool FGaveUp = false;
};

// "The print server ADDRESS does not answer.": a socket's path, else host and port.
std::string NotAnswering() {
  const std::string Server = cupsServer();
  return "the print server " + (Server.empty() || Server[0] == '/' ? Server : Server + ":" + std::to_string(ippPort())) +
         " does not answer.";
}

// The queues the server lists ("queue" or "queue/instance", as Qt names
// them) and its default; Reached is false when it did not answer.
struct TQueueList {
  bool Reached = false;
  std::vector<std::string> Names;
  std::string Default;
};

TQueueList AskQueues() {
  TQueueList L;
  TServer S;
  if (!S.Http()) return L;
  cups_dest_t* Dests = nullptr;
  const int Count = cupsGetDests2(S.Http(), &Dests);
  // A server with no queues answers with an error of the client's kind.
  L.Reached = Count > 0 || cupsLastError() < IPP_STATUS_ERROR_INTERNAL;
  for (int I = 0; I < Count; ++I) {
    std::string Name = Dests[I].name;
    if (Dests[I].instance) Name += "/" + std::string(Dests[I].instance);
    if (Dests[I].is_default) L.Default = Name;
    L.Names.push_back(Name);
  }
  cupsFreeDests(Count, Dests);
  return L;
}

std::string Refused(const std::string& Queue, const std::string& What) {
  return "The printer \"" + Queue + "\" " + What + ": " + cupsLastErrorString();
}

// The queue as the server knows it: its default options and its address,
// or why it cannot be had.
struct TQueueAnswer {
  std::string Error;
  std::vector<std::pair<std::string, std::string>> Options;
  std::string Uri;
};

// The queue's address as the local server names it.
std::string QueueUri(const std::string& Queue) {
  char Uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, Uri, sizeof Uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   Queue.c_str());
  return Uri;
}

TQueueAnswer AskQueue(const std::string& Name) {
  TQueueAnswer A;
  const auto [Queue, Instance] = SplitQueue(Name);
  TServer S;
  // The queue is asked for on our connection first: libcups looks for a
  // queue it does not find on a connection of its own, which waits for good
  // on a server that does not answer.
  ipp_status_t Status = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  if (S.Http()) {
    ipp_t* Req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, QueueUri(Queue).c_str());
    ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ippDelete(cupsDoRequest(S.Http(), Req, "/"));
    Status = cupsLastError();
  }
  if (Status >= IPP_STATUS_ERROR_INTERNAL) {
    A.Error = "The printer \"" + Name + "\" cannot be reached: " + NotAnswering();
    return A;
  }
  cups_dest_t* Dest = Status <= IPP_STATUS_OK_EVENTS_COMPLETE
                          ? cupsGetNamedDest(S.Http(), Queue.c_str(), Instance.empty() ? nullptr : Instance.c_str())
                          : nullptr;
  if (!Dest) {
    A.Error = Refused(Name, "cannot be reached");
    return A;
  }
  for (int I = 0; I < Dest->num_options; ++I) A.Options.emplace_back(Dest->options[I].name, Dest->options[I].value);
  if (const char* Uri = cupsGetOption("printer-uri-supported", Dest->num_options, Dest->options)) A.Uri = Uri;
  cupsFreeDests(1, Dest);
  if (A.Uri.empty()) A.Uri = QueueUri(Queue);
  return A;
}

// What the server says of a queue and of one job on it.
struct TQueueState {
  bool Known = false;  // the server answered
  ipp_pstate_t Printer = IPP_PSTATE_IDLE;
  bool Accepting = true;
  std::vector<std::string> Reasons;  // but "none"
  std::string Message;
  ipp_jstate_t Job = IPP_JSTATE_PENDING;
};

TQueueState AskState(http_t* Http, const std::string& Uri, int Job) {
  TQueueState S;
  ipp_t* Req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.c_str());
  static const char* const Wanted[] = {"printer-state", "printer-state-reasons", "printer-state-message",
                                       "printer-is-accepting-jobs"};
  ippAddStrings(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, Wanted);
  ipp_t* R = cupsDoRequest(Http, Req, "/");
  if (!R) return S;
  S.Known = ippGetStatusCode(R) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  if (ipp_attribute_t* A = ippFindAttribute(R, "printer-state", IPP_TAG_ENUM))
    S.Printer = ipp_pstate_t(ippGetInteger(A, 0));
  if (ipp_attribute_t* A = ippFindAttribute(R, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    S.Accepting = ippGetBoolean(A, 0);
  if (ipp_attribute_t* A = ippFindAttribute(R, "printer-state-message", IPP_TAG_TEXT))
    if (const char* M = ippGetString(A, 0, nullptr)) S.Message = M;
  if (ipp_attribute_t* A = ippFindAttribute(R, "printer-state-reasons", IPP_TAG_KEYWORD))
    for (int I = 0; I < ippGetCount(A); ++I)
      if (const char* Reason = ippGetString(A, I, nullptr); Reason && std::string(Reason) != "none")
        S.Reasons.push_back(Reason);
  ippDelete(R);
  Req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.c_str());
  ippAddInteger(Req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", Job);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
  R = cupsDoRequest(Http, Req, "/");
  if (ipp_attribute_t* A = R ? ippFindAttribute(R, "job-state", IPP_TAG_ENUM) : nullptr)
    S.Job = ipp_jstate_t(ippGetInteger(A, 0));
  ippDelete(R);
  return S;
}

// The job is watched for a moment after it was sent: a printer that cannot
// be reached shows as soon as the server has tried it. The watch ends early
// when the job is done or held, the printer has stopped, or the job waits
// behind another.
TQueueState WatchJob(http_t* Http, const std::string& Uri, int Job) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    const TQueueState S = AskState(Http, Uri, Job);
    const bool Settled = !S.Known || S.Job == IPP_JSTATE_HELD || S.Job >= IPP_JSTATE_STOPPED ||
                         S.Printer == IPP_PSTATE_STOPPED ||
                         (S.Printer == IPP_PSTATE_PROCESSING && S.Job == IPP_JSTATE_PENDING);
    if (Settled || std::chrono::steady_clock::now() >= End) return S;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string Sentence(std::string Text) {
  if (!Text.empty() && Text.back() != '.') Text += '.';
  return Text;
}

// "The document was sent to Office as job 12.", then what the server says of
// the job and the printer when that is not all well. Trouble when it is not.
std::string SentReport(const std::string& Queue, int Job, const TQueueState& S, bool& Trouble) {
  std::string R = "The document was sent to " + Queue + " as job " + std::to_string(Job) + ".";
  Trouble = false;
  if (!S.Known) return R;
  switch (S.Job) {
    case IPP_JSTATE_HELD: R += "\nThe job is held."; break;
    case IPP_JSTATE_STOPPED: R += "\nThe job is stopped."; break;
    case IPP_JSTATE_CANCELED: R += "\nThe job was canceled."; break;
    case IPP_JSTATE_ABORTED: R += "\nThe job was aborted."; break;
    default: break;
  }
  Trouble = S.Job == IPP_JSTATE_HELD || (S.Job >= IPP_JSTATE_STOPPED && S.Job != IPP_JSTATE_COMPLETED);
  const bool Busy = S.Printer == IPP_PSTATE_PROCESSING && S.Job != IPP_JSTATE_COMPLETED;
  if (S.Printer == IPP_PSTATE_STOPPED || !S.Accepting || !S.Reasons.empty() || Busy) {
    const char* State = S.Printer == IPP_PSTATE_STOPPED      ? "stopped"
                        : S.Printer == IPP_PSTATE_PROCESSING ? "processing"
                                                             : "idle";
    std::string Line = std::string("The printer is ") + State;
    if (!S.Reasons.empty()) {
      Line += " (";
      for (size_t I = 0; I < S.Reasons.size(); ++I) Line += (I ? ", " : "") + S.Reasons[I];
      Line += ")";
    }
    if (!S.Message.empty()) Line += ": " + S.Message;
    R += "\n" + Sentence(Line);
    if (!S.Accepting) R += " It does not accept jobs.";
    Trouble = Trouble || S.Printer == IPP_PSTATE_STOPPED || !S.Accepting || !S.Reasons.empty() ||
              !S.Message.empty();
  }
  return R;
}

// The CUPS queues. Qt's own CUPS engine sends the job but keeps to itself
// whether the server took it, so the pages are drawn into a PDF file laid
// out as the queue's pages, and that file goes to CUPS here, which answers.
// Every question to the server is asked off the window's thread.
class TCupsBackend : public TQPrinterBackend {
 public:
  explicit TCupsBackend(std::vector<std::string> Queues) : FFixed(!Queues.empty()), FNames(std::move(Queues)) {
    if (!FFixed) Refresh();
  }
  std::vector<std::string> PrinterNames() override { return FNames; }
  int DefaultIndex() override {
    for (size_t I = 0; I < FNames.size(); ++I)
      if (FNames[I] == FDefault) return int(I);
    return 0;
  }
  void Refresh() override {
    if (FFixed) return;
    const TQueueList L = AskServer<TQueueList>(AskQueues);
    FReached = L.Reached;
    FNames = L.Names;
    FDefault = L.Default;
    // A queue of the same name may be another printer now.
    ForgetPages();
  }

 protected:
  std::string Name(int Index) override {
    if (Index < 0 || Index >= int(FNames.size())) throw EPrinter("Printer selected is not valid");
    return FNames[size_t(Index)];
  }
  TLayout MakeLayout(int Index, TPrinterOrientation Orientation, const std::string& Paper) override {
    const QString N = QString::fromStdString(Name(Index));
    // Qt asks the server for the queue's pages, on the asking thread and on
    // a connection that waits for good: only once the server has just
    // answered a question of ours. One that did not answer the list is not
    // asked again.
    if (FReached) {
      const std::optional<TLayout> L = AskServer<std::optional<TLayout>>([&]() -> std::optional<TLayout> {
        if (!AskQueue(N.toStdString()).Error.empty()) return std::nullopt;
        const QPrinterInfo Info = QPrinterInfo::printerInfo(N);
        if (Info.isNull()) return std::nullopt;
        QPrinter P(Info, QPrinter::HighResolution);
        return LayoutOf(P, Paper, Orientation);
      });
      if (L) return *L;
    }
    // Unknown to the server (or no server): a plain sheet, so that the
    // window still shows sizes; the job is refused in BeginDoc.
    return SheetLayout(Paper, Orientation);
  }
  std::string Prepare(const TPrintJob& Job, const QPageLayout& Layout) override {
    FQueue = Name(Job.Index);
    FTitle = Job.Title;
    FCopies = std::max(1, Job.Copies);
    // The server is asked first, so that a queue it cannot reach fails the
    // job before anything is drawn.
    const std::string Queue = FQueue;
    const TQueueAnswer A = AskServer<TQueueAnswer>([Queue] { return AskQueue(Queue); });
    if (!A.Error.empty()) throw EPrinter(A.Error);
    FOptions = A.Options;
    FUri = A.Uri;
    FMedia = Layout.pageSize().key().toStdString();
    FFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/pixmira-print-XXXXXX");
    if (!FFolder->isValid())
      throw EPrinter("The print job could not be written: " + FFolder->errorString().toStdString());
    return FFolder->filePath("job.pdf").toStdString();
  }
  void Finish() override {
    auto Options = FOptions;
    if (!FMedia.empty()) Options.emplace_back("media", FMedia);
    // One copy leaves the queue's own default (lpoptions) as it is.
    if (FCopies > 1) Options.emplace_back("copies", std::to_string(FCopies));
    const std::string Queue = FQueue, Uri = FUri, Title = FTitle;
    const std::string File = FFolder->filePath("job.pdf").toLocal8Bit().toStdString();
    struct TSent {
      int Job = 0;
      std::string Text;
      bool Trouble = false;
    };
    const TSent Sent = AskServer<TSent>([&] {
      int Count = 0;
      cups_option_t* List = nullptr;
      for (const auto& [Key, Value] : Options) Count = cupsAddOption(Key.c_str(), Value.c_str(), Count, &List);
      TSent R;
      TServer S;
      R.Job = S.Http() ? cupsPrintFile2(S.Http(), SplitQueue(Queue).first.c_str(), File.c_str(), Title.c_str(),
                                        Count, List)
                       : 0;
      cupsFreeOptions(Count, List);
      if (!S.Http()) R.Text = "The printer \"" + Queue + "\" cannot be reached: " + NotAnswering();
      else if (R.Job <= 0) R.Text = Refused(Queue, "did not take the document");
      else R.Text = SentReport(Queue, R.Job, WatchJob(S.Http(), Uri, R.Job), R.Trouble);
      return R;
    });
    FFolder.reset();
    if (Sent.Job <= 0) throw EPrinter(Sent.Text);
    AskUser(Sent.Text, "Print", MB_OK | (Sent.Trouble ? MB_ICONWARNING : MB_ICONINFORMATION));
  }
  void Discard() override { FFolder.reset(); }

 private:
  bool FFixed;
  // Queues given in place of the server's are asked of it all the same.
  bool FReached = true;
  std::vector<std::string> FNames;
  std::string FDefault;
  std::string FQueue, FTitle, FMedia, FUri;
  int FCopies = 1;
  std::vector<std::pair<std::string, std::string>> FOptions;
  std::unique_ptr<QTemporaryDir> FFolder;
};

class TPdfBackend : public TQPrinterBackend {
 public:
  explicit TPdfBackend(std::function<std::string(const std::string&)> FileName) : FFileName(std::move(FileName)) {}
  std::vector<std::string> PrinterNames() override { return {"PDF file"}; }

 protected:
  std::string Name(int) override { return "PDF file"; }
  TLayout MakeLayout(int, TPrinterOrientation Orientation, const std::string& Paper) override {
    return SheetLayout(Paper, Orientation);
  }
  std::string Prepare(const TPrintJob& Job, const QPageLayout&) override {
    FTell = !FFileName;
    FTarget = FFileName ? FFileName(Job.Title) : Ask(Job.Title);
    return FTarget;
  }
  void Finish() override {
    if (FTell) AskUser("The document was written to " + FTarget + ".", "PDF file", MB_OK | MB_ICONINFORMATION);
  }
  void Discard() override {}
  std::string NotStarted() override { return "The PDF file \"" + FTarget + "\" could not be written"; }
  std::string NotCompleted() override { return NotStarted(); }

 private:
  // The user's choice of file: the document's name with ".pdf" for its
  // extension ("photo.jpg" gives "photo.pdf"), under a name no earlier print
  // has taken, in the folder chosen last, else the documents folder when
  // there is one (nothing is made for a file that may not be wanted).
  std::string Ask(const std::string& Title) {
    QString Folder = QString::fromStdString(PdfFolderStore().Read ? PdfFolderStore().Read() : std::string());
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) {
      Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) Folder = QDir::homePath();
    }
    QString Base = QString::fromStdString(Title);
    Base.replace('/', '_');
    if (!QFileInfo(Base).completeBaseName().isEmpty()) Base = QFileInfo(Base).completeBaseName();
    if (Base.isEmpty()) Base = "Document";
    QString Candidate = Folder + "/" + Base + ".pdf";
    for (int N = 2; QFileInfo::exists(Candidate) && N < 10000; ++N)
      Candidate = Folder + "/" + Base + " (" + QString::number(N) + ").pdf";
    std::string Name = Candidate.toStdString();
    if (PdfFileNameService() && !PdfFileNameService()(Name)) throw EAbort("The PDF file was not chosen");
    if (PdfFolderStore().Write)
      PdfFolderStore().Write(QFileInfo(QString::fromStdString(Name)).absolutePath().toStdString());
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
