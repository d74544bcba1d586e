// TPrinter: the printer object, over a replaceable back end (Qt/CUPS, a PDF
// file when there is no printer, or a recording back end for tests).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"

class QImage;
class QPainter;

enum TPrinterOrientation { poPortrait, poLandscape };

// Page geometry of the selected printer, in device pixels.
struct TPrinterPage {
  int DpiX = 600, DpiY = 600;
  int PhysicalWidth = 0, PhysicalHeight = 0;  // the whole sheet
  int OffsetX = 0, OffsetY = 0;               // the printable area's top-left on the sheet
  int PageWidth = 0, PageHeight = 0;          // the printable area
};

// The paper sizes a printer set-up dialog offers ("A4", "Letter", ...).
const std::vector<std::string>& PaperSizeNames();

// What one document is printed with: the choices of the print dialog that
// started its job. Each document gets its own; nothing of them stays with
// the printer for the next one.
struct TDocumentSettings {
  int Copies = 1;
  // Unset: the printer's orientation.
  std::optional<TPrinterOrientation> Orientation;
};

// One document as the printer object hands it to a back end.
struct TPrintJob {
  int Index = 0;  // the printer, in the back end's list
  TPrinterOrientation Orientation = poPortrait;
  std::string Title;
  int Copies = 1;
};

class TPrinterBackend {
 public:
  virtual ~TPrinterBackend() = default;
  virtual std::vector<std::string> PrinterNames() = 0;
  virtual int DefaultIndex() { return 0; }
  // Asks the print system for its printers again (queues come and go).
  virtual void Refresh() {}
  // The paper of the following pages and jobs, one of PaperSizeNames(); ""
  // is the printer's own default. Back ends with a fixed sheet ignore it.
  virtual void SetPaperSize(const std::string& Name) { (void)Name; }
  virtual TPrinterPage Page(int Index, TPrinterOrientation Orientation) = 0;
  // A painter on the first page; nullptr or an exception when the job cannot
  // start (EAbort when the user declined, as for a PDF file's name).
  virtual QPainter* BeginDoc(const TPrintJob& Job) = 0;
  virtual void NewPage() = 0;
  // Sends the document; EPrinter when the printer did not take it.
  virtual void EndDoc() = 0;
  virtual void Abort() = 0;
  // The page's pixels when the back end draws into an image (raster
  // operations then work exactly); nullptr otherwise.
  virtual QImage* PageImage() { return nullptr; }
};

// How long the print server may take over one request before it counts as
// not answering: a server that takes connections and never answers would
// otherwise hold each question for good.
inline int PrintServerPatienceMs = 10000;

// The CUPS queues: the server lists them, Qt lays out and draws the pages,
// CUPS takes the job and answers whether it did. Every question to the
// server is asked off the window's thread. Queues, when given, are used in
// place of those the server lists.
std::unique_ptr<TPrinterBackend> NewQtPrinterBackend(std::vector<std::string> Queues = {});
// The CUPS queues followed by the "PDF file" printer, which is always there;
// the default is the system's default queue, else the PDF file.
std::unique_ptr<TPrinterBackend> NewSystemPrinterBackend(std::function<std::string(const std::string& Title)> PdfFileName = {});
// One printer, "PDF file", writing FileName(Title); without FileName the
// user is asked (PdfFileNameService) and told where the file went.
std::unique_ptr<TPrinterBackend> NewPdfPrinterBackend(std::function<std::string(const std::string& Title)> FileName = {});

// Asks where the "PDF file" printer writes a document: FileName holds the
// proposal and, when confirmed, the answer; False when the user cancelled.
// The window layer installs its save dialog here; without one the proposal
// is taken.
using TPdfFileNameService = std::function<bool(std::string& FileName)>;
TPdfFileNameService& PdfFileNameService();

// The folder the "PDF file" printer chose last, where it proposes the next
// file. Kept for the run unless the program installs a store that keeps it
// longer (the viewer keeps it with its print settings).
struct TPdfFolderStore {
  std::function<std::string()> Read;
  std::function<void(const std::string& Folder)> Write;
};
TPdfFolderStore& PdfFolderStore();

// What a vector-mode recording saw drawn on one page, in page pixels.
struct TPrintedImage {
  TRect Target;       // where the image went (before clipping to the page)
  int Width, Height;  // the pixels sent
};
struct TPrintedText {
  int X, Baseline;
  std::string Text;
  std::string FontName;
  int PixelSize;  // the font's height in page pixels
  TColor Color;
};
struct TPrintedPage {
  std::vector<TPrintedImage> Images;
  std::vector<TPrintedText> Texts;
  std::vector<TRect> Rects;  // filled or outlined rectangles
};

// Records every call as a line ("BeginDoc <title>", "NewPage", "EndDoc",
// "Abort"). It draws the pages into images (Pages), or with Vector true
// hands out a painter that records images, texts and rectangles instead
// (Printed), as a document printer would receive them.
class TRecordingPrinterBackend : public TPrinterBackend {
 public:
  explicit TRecordingPrinterBackend(std::vector<std::string> Names = {"Test Printer"}, TPrinterPage Page = {},
                                    bool Vector = false);
  ~TRecordingPrinterBackend() override;
  std::vector<std::string> PrinterNames() override { return FNames; }
  TPrinterPage Page(int Index, TPrinterOrientation Orientation) override;
  QPainter* BeginDoc(const TPrintJob& Job) override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;
  QImage* PageImage() override;

  std::vector<std::string> Calls;
  // The finished pages (and the one being printed), in page order.
  std::vector<QImage>& Pages() { return FPages; }
  std::vector<TPrintedPage>& Printed() { return FPrinted; }
  // When set, BeginDoc fails as a printer that cannot start would.
  bool FailBeginDoc = false;
  // When set, NewPage fails from this page number on (0: never).
  int FailAtPage = 0;
  // The copies and the orientation the last document asked for.
  int Copies = 0;
  TPrinterOrientation Orientation = poPortrait;
  // The printers a refresh finds from now on.
  void SetPrinterNames(std::vector<std::string> Names) { FNamesLater = std::move(Names); }
  void Refresh() override { FNames = FNamesLater; }

 private:
  class TDevice;
  bool FVector;
  std::unique_ptr<TDevice> FDevice;
  std::unique_ptr<QPainter> FPainter;
  std::vector<TPrintedPage> FPrinted;
  std::vector<std::string> FNames, FNamesLater;
  TPrinterPage FPage;
  TPrinterOrientation FOrientation = poPortrait;
  std::vector<QImage> FPages;
  bool FPrinting = false;
};

class TPrinterCanvas;

class TPrinter : public TObject {
 public:
  explicit TPrinter(std::unique_ptr<TPrinterBackend> Backend);
  // A back end made, and the printers asked for, only when first needed:
  // setting a title does not wake the print system.
  explicit TPrinter(std::function<std::unique_ptr<TPrinterBackend>()> MakeBackend);
  ~TPrinter() override;
  // Replaces the back end (not while printing).
  void SetBackend(std::unique_ptr<TPrinterBackend> Backend);
  TPrinterBackend* Backend() const {
    Ensure();
    return FBackend.get();
  }

  const std::vector<std::string>& Printers() const {
    Ensure();
    return FPrinters;
  }
  // Reads the printer list again; the selected printer stays selected
  // while it is there, else the default is.
  void Refresh();
  int PrinterIndex() const {
    Ensure();
    return FIndex;
  }
  // -1 selects the default printer; an index out of range raises EPrinter "Printer selected is not valid".
  void SetPrinterIndex(int Value);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  TPrinterOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation Value);
  // One of PaperSizeNames(), or "" for the printer's default.
  const std::string& PaperSize() const { return FPaperSize; }
  void SetPaperSize(const std::string& Value);
  // The copies of the document being printed (1 between documents).
  int Copies() const { return FDocument.Copies; }
  int PageWidth();
  int PageHeight();
  int PageNumber() const { return FPageNumber; }
  // The page of the selected printer: while printing, the document's.
  TPrinterPage PageInfo();
  // The page of printer Index in an orientation, as a document would have
  // it (a job plans its pages before it begins).
  TPrinterPage PageInfo(int Index, TPrinterOrientation Orientation);
  TCanvas* Canvas();

  void BeginDoc(const TDocumentSettings& Settings = {});
  void NewPage();
  void EndDoc();
  void Abort();
  bool Aborted() const { return FAborted; }
  bool Printing() const { return FPrinting; }

 private:
  friend class TPrinterCanvas;
  void CheckPrinting(bool Value);
  // Makes the back end and reads the printers when that is still to do.
  void Ensure() const;
  // Takes the back end's printer list, keeping the selection by name.
  void ReadPrinters();
  mutable std::function<std::unique_ptr<TPrinterBackend>()> FMakeBackend;
  mutable std::unique_ptr<TPrinterBackend> FBackend;
  mutable std::vector<std::string> FPrinters;
  mutable int FIndex = 0;
  mutable bool FRead = false;
  std::string FTitle;
  std::string FPaperSize;
  TPrinterOrientation FOrientation = poPortrait;
  // The document being printed, with its orientation resolved.
  struct TDocument {
    int Copies = 1;
    TPrinterOrientation Orientation = poPortrait;
  } FDocument;
  int FPageNumber = 0;
  bool FPrinting = false;
  bool FAborted = false;
  QPainter* FPainter = nullptr;
  std::unique_ptr<TPrinterCanvas> FCanvas;
};

// The program's printer, made on first use with the back end of the
// graphics services.
TPrinter* Printer();
// Replaces the program's printer; returns the old one (the caller owns it).
TPrinter* SetPrinter(TPrinter* NewPrinter);
