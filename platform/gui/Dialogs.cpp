#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>

#include "platform/core/Classes.h"
#include "platform/core/FileNames.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Printers.h"
#include "platform/gui/Forms.h"

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

QWidget* DialogParent() { return QApplication::activeWindow(); }

// The button kinds in the order they appear, with their answers.
struct TButtonKind {
  TMsgDlgBtn Btn;
  QMessageBox::StandardButton Std;
  int Result;
};
const TButtonKind ButtonKinds[] = {
    {mbYes, QMessageBox::Yes, idYes},
    {mbNo, QMessageBox::No, idNo},
    {mbOK, QMessageBox::Ok, idOK},
    {mbCancel, QMessageBox::Cancel, idCancel},
    {mbAbort, QMessageBox::Abort, idAbort},
    {mbRetry, QMessageBox::Retry, idRetry},
    {mbIgnore, QMessageBox::Ignore, idIgnore},
    {mbAll, QMessageBox::YesToAll, idAll},
    {mbNoToAll, QMessageBox::NoToAll, idNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, idYesToAll},
    {mbHelp, QMessageBox::Help, idNone},
};

int RealMessageBox(const std::string& Caption, const std::string& Text, TMsgDlgType Type,
                   TMsgDlgButtons Buttons) {
  QMessageBox Box(DialogParent());
  Box.setWindowTitle(Q(Caption));
  Box.setText(Q(Text));
  switch (Type) {
    case mtWarning: Box.setIcon(QMessageBox::Warning); break;
    case mtError: Box.setIcon(QMessageBox::Critical); break;
    case mtInformation: Box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: Box.setIcon(QMessageBox::Question); break;
    case mtCustom: break;
  }
  QMessageBox::StandardButtons Std;
  for (const TButtonKind& K : ButtonKinds)
    if (Buttons & MsgDlgButton(K.Btn)) Std |= K.Std;
  if (!Std) Std = QMessageBox::Ok;
  Box.setStandardButtons(Std);
  const auto Pressed = static_cast<QMessageBox::StandardButton>(Box.exec());
  for (const TButtonKind& K : ButtonKinds)
    if (K.Std == Pressed) return K.Result;
  // Closed by the window frame: the answer of the cancelling button.
  if (Buttons & MsgDlgButton(mbCancel)) return idCancel;
  if (Buttons & MsgDlgButton(mbNo)) return idNo;
  return idOK;
}

bool RealInputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  bool Ok = false;
  QString Answer =
      QInputDialog::getText(DialogParent(), Q(Caption), Q(Prompt), QLineEdit::Normal, Q(Value), &Ok);
  if (Ok) Value = Answer.toStdString();
  return Ok;
}

QColor ToQColor(TColor C) {
  const TColor RGB = ColorToRGB(C);
  return QColor(RGB & 0xFF, (RGB >> 8) & 0xFF, (RGB >> 16) & 0xFF);
}

TColor FromQColor(const QColor& C) {
  return static_cast<TColor>(C.red() | (C.green() << 8) | (C.blue() << 16));
}

bool RealChooseColor(TColor& Color, std::vector<TColor>& Custom) {
  for (size_t I = 0; I < Custom.size() && I < static_cast<size_t>(QColorDialog::customCount()); ++I)
    QColorDialog::setCustomColor(static_cast<int>(I), ToQColor(Custom[I]));
  QColor Chosen = QColorDialog::getColor(ToQColor(Color), DialogParent());
  if (!Chosen.isValid()) return false;
  Color = FromQColor(Chosen);
  return true;
}

// "Text|*.a;*.b|..." as Qt name filters "Text (*.a *.b)".
QStringList QtFilters(const std::string& Filter) {
  QStringList Parts = Q(Filter).split('|');
  QStringList Out;
  for (int I = 0; I + 1 < Parts.size(); I += 2) {
    QString Patterns = Parts[I + 1];
    Patterns.replace(';', ' ');
    Out << Parts[I] + " (" + Patterns.trimmed() + ")";
  }
  return Out;
}

// Qt's own file dialog reads quotes in the typed name as a list of names
// ("a" "b") and would save under the first quoted one, somewhere else: a
// save dialog takes the typed text as the one name it is, in the folder on
// show.
class TQtFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // The file the typed name stands for; empty when Qt's own reading holds.
  QString Typed;

  void accept() override {
    auto* Edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (acceptMode() != AcceptSave || !Edit || !Edit->isVisible() || !Edit->text().contains(QLatin1Char('"'))) {
      QFileDialog::accept();
      return;
    }
    const QString File = QDir(directory()).absoluteFilePath(Edit->text());
    if (QFileInfo(File).isDir()) {
      setDirectory(File);
      Edit->clear();
      return;
    }
    Typed = File;
    QDialog::accept();
  }
};

bool RealChooseFile(TOpenDialog& D) {
  TQtFileDialog Dlg(DialogParent(), Q(D.Title()));
  Dlg.setAcceptMode(D.IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The overwrite question goes through the message box service.
  Dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  Dlg.setFileMode(D.IsSaveDialog() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList Filters = QtFilters(D.Filter());
  if (!Filters.isEmpty()) {
    Dlg.setNameFilters(Filters);
    const int Index = D.FilterIndex() - 1;
    if (Index >= 0 && Index < Filters.size()) Dlg.selectNameFilter(Filters[Index]);
  }
  // No folder of its own: the current one, as the class library's dialogs
  // do (left to itself the dialog would return to the last one shown).
  Dlg.setDirectory(Q(ShownName(D.InitialDir().empty() ? GetCurrentDir() : D.InitialDir())));
  if (!D.FileName().empty()) Dlg.selectFile(Q(ShownName(D.FileName())));
  if (!D.DefaultExt().empty()) Dlg.setDefaultSuffix(Q(D.DefaultExt()));
  if (Dlg.exec() != QDialog::Accepted) return false;
  if (!Dlg.Typed.isEmpty()) D.SetFileName(Dlg.Typed.toStdString());
  else if (Dlg.selectedFiles().isEmpty()) return false;
  else D.SetFileName(Dlg.selectedFiles().first().toStdString());
  const int Chosen = Filters.indexOf(Dlg.selectedNameFilter());
  if (Chosen >= 0) D.SetFilterIndex(Chosen + 1);
  return true;
}

// The printer, its paper and orientation (Setup true: the printer's own
// from then on), or for a print job (Job given) the printer, the job's
// orientation and copies and its page range.
bool RealPrinterDialog(bool Setup, int& Copies, TPrintDialog* Job) {
  TPrinter* P = Printer();
  QDialog Dlg(DialogParent());
  Dlg.setWindowTitle(Setup ? "Printer Setup" : "Print");
  auto* Form = new QFormLayout(&Dlg);
  auto* Names = new QComboBox;
  for (const std::string& Name : P->Printers()) Names->addItem(Q(Name));
  Names->setCurrentIndex(P->PrinterIndex());
  Form->addRow("Printer:", Names);
  auto* Paper = new QComboBox;
  Paper->addItem("Printer default");
  for (const std::string& Name : PaperSizeNames()) Paper->addItem(Q(Name));
  const auto& Sizes = PaperSizeNames();
  auto Found = std::find(Sizes.begin(), Sizes.end(), P->PaperSize());
  Paper->setCurrentIndex(Found == Sizes.end() ? 0 : int(Found - Sizes.begin()) + 1);
  if (Setup) Form->addRow("Paper size:", Paper);
  auto* Portrait = new QRadioButton("Portrait");
  auto* Landscape = new QRadioButton("Landscape");
  // Orientation and range are two choices: buttons of one parent would
  // otherwise be one group, and choosing "Pages" would undo "Landscape".
  auto* Orientation = new QButtonGroup(&Dlg);
  Orientation->addButton(Portrait);
  Orientation->addButton(Landscape);
  const TPrinterOrientation Shown = Job && !Setup ? Job->Orientation() : P->Orientation();
  (Shown == poLandscape ? Landscape : Portrait)->setChecked(true);
  Form->addRow("Orientation:", Portrait);
  Form->addRow("", Landscape);
  auto* CopiesEdit = new QSpinBox;
  CopiesEdit->setRange(1, 999);
  CopiesEdit->setValue(std::max(1, Copies));
  if (!Setup) Form->addRow("Copies:", CopiesEdit);
  QRadioButton* All = nullptr;
  QRadioButton* Pages = nullptr;
  QSpinBox* From = nullptr;
  QSpinBox* To = nullptr;
  if (Job && !Setup && (Job->Options() & poPageNums)) {
    const int Lo = std::max(1, Job->MinPage()), Hi = std::max(Lo, Job->MaxPage());
    All = new QRadioButton("All pages");
    Pages = new QRadioButton("Pages");
    auto* Which = new QButtonGroup(&Dlg);
    Which->addButton(All);
    Which->addButton(Pages);
    From = new QSpinBox;
    To = new QSpinBox;
    From->setRange(Lo, Hi);
    To->setRange(Lo, Hi);
    From->setValue(std::clamp(Job->FromPage(), Lo, Hi));
    To->setValue(std::clamp(Job->ToPage(), Lo, Hi));
    (Job->PrintRange() == prPageNums ? Pages : All)->setChecked(true);
    Form->addRow("Print range:", All);
    Form->addRow("", Pages);
    Form->addRow("from:", From);
    Form->addRow("to:", To);
    // Another printer or orientation is another document: its pages are
    // counted again, and "All pages" runs to the last of them.
    auto Recount = [=] {
      if (!Job->OnPageCount) return;
      const int Count = Job->OnPageCount(Names->currentIndex(), Landscape->isChecked() ? poLandscape : poPortrait);
      if (Count <= 0) return;
      const int Max = std::max(Lo, Count);
      Job->SetMaxPage(Max);
      From->setRange(Lo, Max);
      To->setRange(Lo, Max);
      if (All->isChecked()) {
        From->setValue(Lo);
        To->setValue(Max);
      }
    };
    QObject::connect(Orientation, &QButtonGroup::buttonToggled, &Dlg, [=](QAbstractButton*, bool On) {
      if (On) Recount();
    });
    QObject::connect(Names, &QComboBox::currentIndexChanged, &Dlg, Recount);
  }
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dlg, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dlg, &QDialog::reject);
  Form->addRow(Buttons);
  if (Dlg.exec() != QDialog::Accepted) return false;
  if (Names->currentIndex() >= 0) P->SetPrinterIndex(Names->currentIndex());
  const TPrinterOrientation Chosen = Landscape->isChecked() ? poLandscape : poPortrait;
  if (Setup) {
    P->SetOrientation(Chosen);
    P->SetPaperSize(Paper->currentIndex() > 0 ? Sizes[size_t(Paper->currentIndex() - 1)] : std::string());
  } else {
    Copies = CopiesEdit->value();
    if (Job) Job->SetOrientation(Chosen);
  }
  if (Job && Pages) {
    Job->SetPrintRange(Pages->isChecked() ? prPageNums : prAllPages);
    if (Pages->isChecked()) {
      Job->SetFromPage(std::min(From->value(), To->value()));
      Job->SetToPage(std::max(From->value(), To->value()));
    }
  }
  return true;
}

bool RealChoosePrinter(bool Setup, int& Copies) { return RealPrinterDialog(Setup, Copies, nullptr); }

bool RealPrint(TPrintDialog& D) {
  int Copies = D.Copies();
  if (!RealPrinterDialog(false, Copies, &D)) return false;
  D.SetCopies(Copies);
  return true;
}

TDialogServices RealServices() {
  TDialogServices S;
  S.MessageBox = RealMessageBox;
  S.InputQuery = RealInputQuery;
  S.ChooseColor = RealChooseColor;
  S.ChooseFile = RealChooseFile;
  S.ChoosePrinter = RealChoosePrinter;
  return S;
}

std::string ApplicationTitle() { return Application ? Application->Title() : std::string(); }

// Uncaught exceptions are shown through the message box service too, so
// that tests see them and a headless run never blocks on a real box.
void ShowExceptionsInMessageBoxes() {
  if (!Application) return;
  Application->ShowExceptionMessage = [](const std::string& Msg) {
    DialogServices().MessageBox(ApplicationTitle(), Msg, mtError, mbOKOnly);
  };
}
Q_COREAPP_STARTUP_FUNCTION(ShowExceptionsInMessageBoxes)

// Questions asked below the window layer get the real message box (and the
// answers tests give it) once this layer is part of the program.
const bool MessageBoxServiceInstalled = [] {
  MessageBoxService() = [](const std::string& Text, const std::string& Caption, unsigned Flags) {
    return MessageBox(Text, Caption, Flags);
  };
  return true;
}();

// The "PDF file" printer asks for its file with the save dialog.
bool ChoosePdfFile(std::string& FileName) {
  TSaveDialog D(nullptr);
  D.SetTitle("Print to PDF File");
  D.SetFilter("PDF Files|*.pdf|All Files|*");
  D.SetDefaultExt("pdf");
  D.SetInitialDir(ExtractFileDir(FileName));
  D.SetFileName(ExtractFileName(FileName));
  D.SetOptions(ofHideReadOnly | ofOverwritePrompt | ofPathMustExist);
  if (!D.Execute()) return false;
  FileName = D.FileName();
  return true;
}

const bool PdfFileServiceInstalled = [] {
  PdfFileNameService() = ChoosePdfFile;
  return true;
}();

}  // namespace

TDialogServices& DialogServices() {
  static TDialogServices Services = RealServices();
  return Services;
}

void ResetDialogServices() { DialogServices() = RealServices(); }

// ---------------------------------------------------------------------------

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int) {
  static const char* const Captions[] = {"Warning", "Error", "Information", "Confirm", ""};
  std::string Caption = DlgType == mtCustom ? ApplicationTitle() : Captions[DlgType];
  return DialogServices().MessageBox(Caption, Msg, DlgType, Buttons);
}

int MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) {
  static const TMsgDlgButtons Buttons[] = {
      mbOKOnly,     mbOKCancel, mbAbortRetryIgnore, mbYesNoCancel, mbYesNo,
      MsgDlgButton(mbRetry) | MsgDlgButton(mbCancel)};
  const unsigned Kind = Flags & 0x0F;
  TMsgDlgType Type = mtCustom;
  switch (Flags & 0xF0) {
    case MB_ICONERROR: Type = mtError; break;
    case MB_ICONQUESTION: Type = mtConfirmation; break;
    case MB_ICONWARNING: Type = mtWarning; break;
    case MB_ICONINFORMATION: Type = mtInformation; break;
  }
  return DialogServices().MessageBox(Caption, Text, Type, Kind < 6 ? Buttons[Kind] : mbOKOnly);
}

void ShowMessage(const std::string& Msg) {
  DialogServices().MessageBox(ApplicationTitle(), Msg, mtCustom, mbOKOnly);
}

void MessageBeep(unsigned) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  // The user edits what is shown; what was not edited keeps its bytes (a
  // file name that is not valid UTF-8 comes back as it was).
  std::string Answer = ShownName(Value);
  if (!DialogServices().InputQuery(Caption, Prompt, Answer)) return false;
  Value = NameFromAnswer(Value, Answer);
  return true;
}

std::string InputBox(const std::string& Caption, const std::string& Prompt,
                     const std::string& Default) {
  std::string Value = Default;
  return InputQuery(Caption, Prompt, Value) ? Value : Default;
}

// ---------------------------------------------------------------------------

TColorDialog::TColorDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), FCustomColors(std::make_unique<TStringList>()) {}

TColorDialog::~TColorDialog() = default;

TStrings* TColorDialog::CustomColors() const { return FCustomColors.get(); }

bool TColorDialog::Execute() {
  // "ColorA=<hex>" ... "ColorP=<hex>": the letter is the slot.
  std::vector<TColor> Custom(16, clWhite);
  for (int I = 0; I < FCustomColors->Count(); ++I) {
    const std::string Line = FCustomColors->Strings(I);
    if (Line.size() < 8 || UpperCase(Line.substr(0, 5)) != "COLOR" || Line[6] != '=') continue;
    const int Slot = std::toupper(static_cast<unsigned char>(Line[5])) - 'A';
    if (Slot < 0 || Slot >= 16) continue;
    unsigned long Value = 0;
    if (std::sscanf(Line.c_str() + 7, "%lx", &Value) == 1)
      Custom[Slot] = static_cast<TColor>(Value);
  }
  TColor Chosen = FColor;
  if (!DialogServices().ChooseColor(Chosen, Custom)) return false;
  FColor = Chosen;
  return true;
}

// ---------------------------------------------------------------------------

std::string TOpenDialog::WithDefaultExt(const std::string& Name) const {
  if (FDefaultExt.empty() || !ExtractFileExt(Name).empty()) return Name;
  return Name + "." + FDefaultExt;
}

std::string TOpenDialog::ProposedPath() const {
  if (FFileName.find(PathDelim) != std::string::npos) return FFileName;
  return IncludeTrailingPathDelimiter(FInitialDir.empty() ? GetCurrentDir() : FInitialDir) + FFileName;
}

bool TOpenDialog::Execute() {
  for (;;) {
    // The dialog shows names decoded: the answer is mapped back onto the
    // folders and the proposed name as the file system holds them.
    const std::string Proposed = ProposedPath();
    if (!DialogServices().ChooseFile(*this)) return false;
    FFileName = WithDefaultExt(PathFromAnswer(FFileName, Proposed));
    if (!IsSaveDialog() || !(FOptions & ofOverwritePrompt) || !FileExists(FFileName)) return true;
    const std::string Msg = FFileName + " already exists.\nDo you want to replace it?";
    if (DialogServices().MessageBox(Title().empty() ? "Save As" : Title(), Msg, mtWarning,
                                    mbYesNo) == idYes)
      return true;
  }
}

// The set-up dialog lists the printers there are now: queues added or
// removed since the list was last read show. (The print dialog keeps the
// list: a queue gone meanwhile is reported by the job, not swapped for
// another printer.)
bool TPrinterSetupDialog::Execute() {
  if (!Printer()->Printing()) Printer()->Refresh();
  int Copies = 1;
  return DialogServices().ChoosePrinter(true, Copies);
}

bool TPrintDialog::Execute() { return Ask(); }

bool TPrintDialog::Ask() {
  if (DialogServices().Print) return DialogServices().Print(*this);
  // The real dialog shows the page range too; a test's ChoosePrinter decides alone.
  using TChoose = bool (*)(bool, int&);
  const TChoose* Real = DialogServices().ChoosePrinter.target<TChoose>();
  if (Real && *Real == RealChoosePrinter) return RealPrint(*this);
  int Copies = FCopies;
  if (!DialogServices().ChoosePrinter(false, Copies)) return false;
  FCopies = Copies;
  return true;
}
