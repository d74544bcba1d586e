// Message boxes, input boxes and the common dialogs (colour, open, save,
// print, printer setup). Every one of them asks the one replaceable dialog
// service, so that tests decide the user's answers without a screen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Classes.h"
#include "platform/core/MessageService.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Printers.h"

class TStrings;
class TStringList;

// ---------------------------------------------------------------------------
// Message boxes

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp
};

// A set of TMsgDlgBtn, one bit per button.
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn B) { return 1u << B; }
inline constexpr TMsgDlgButtons mbYesNoCancel =
    MsgDlgButton(mbYes) | MsgDlgButton(mbNo) | MsgDlgButton(mbCancel);
inline constexpr TMsgDlgButtons mbOKCancel = MsgDlgButton(mbOK) | MsgDlgButton(mbCancel);
inline constexpr TMsgDlgButtons mbAbortRetryIgnore =
    MsgDlgButton(mbAbort) | MsgDlgButton(mbRetry) | MsgDlgButton(mbIgnore);
inline constexpr TMsgDlgButtons mbYesNo = MsgDlgButton(mbYes) | MsgDlgButton(mbNo);
inline constexpr TMsgDlgButtons mbOKOnly = MsgDlgButton(mbOK);

// Shows Msg with the buttons; returns the button pressed (id*).
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
               int HelpCtx = 0);
// MessageBox with MB_* flags; returns the button pressed (id*).
int MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags = MB_OK);
// An information box with only OK, captioned with the application's title.
void ShowMessage(const std::string& Msg);
// The system's alert sound (Type, an MB_ICON* value, is advisory).
void MessageBeep(unsigned Type);

// Asks for one line of text; Value holds the proposal and, when confirmed,
// the answer. False when cancelled (Value is then unchanged).
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);
// As InputQuery, answering Default when cancelled.
std::string InputBox(const std::string& Caption, const std::string& Prompt,
                     const std::string& Default);

// ---------------------------------------------------------------------------
// Common dialogs

class TCommonDialog : public TComponent {
 public:
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  // Shows the dialog modally; True when the user confirmed it.
  virtual bool Execute() = 0;
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }

 private:
  std::string FTitle;
};

class TColorDialog : public TCommonDialog {
 public:
  explicit TColorDialog(TComponent* AOwner);
  ~TColorDialog() override;
  bool Execute() override;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  // The custom colours as "ColorA=<hex>" ... "ColorP=<hex>" lines.
  TStrings* CustomColors() const;

 private:
  TColor FColor = clBlack;
  std::unique_ptr<TStringList> FCustomColors;
};

enum TOpenOption : unsigned {
  ofReadOnly = 1u << 0,
  ofOverwritePrompt = 1u << 1,
  ofHideReadOnly = 1u << 2,
  ofNoChangeDir = 1u << 3,
  ofAllowMultiSelect = 1u << 4,
  ofExtensionDifferent = 1u << 5,
  ofPathMustExist = 1u << 6,
  ofFileMustExist = 1u << 7,
  ofCreatePrompt = 1u << 8,
  ofNoReadOnlyReturn = 1u << 9,
};
using TOpenOptions = unsigned;

class TOpenDialog : public TCommonDialog {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  bool Execute() override;
  // True for the save dialog.
  virtual bool IsSaveDialog() const { return false; }

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  // "Description|pattern;pattern|Description|pattern..."
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& Value) { FFilter = Value; }
  // 1-based, as the class library counts filters.
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int Value) { FFilterIndex = Value; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
  // Without the dot; added to a chosen name that has no extension.
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }

  // The chosen name with DefaultExt added when it has no extension.
  std::string WithDefaultExt(const std::string& Name) const;
  // The file the dialog opens on: FileName, in InitialDir (else the current
  // folder) when it names no folder.
  std::string ProposedPath() const;

 private:
  std::string FFileName, FFilter, FInitialDir, FDefaultExt;
  int FFilterIndex = 1;
  TOpenOptions FOptions = ofHideReadOnly;
};

class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  bool IsSaveDialog() const override { return true; }
};

class TPrinterSetupDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  bool Execute() override;
};

enum TPrintDialogOption : unsigned {
  poPrintToFile = 1u << 0,
  poPageNums = 1u << 1,
  poSelection = 1u << 2,
  poWarning = 1u << 3,
  poHelp = 1u << 4,
  poDisablePrintToFile = 1u << 5,
};
using TPrintDialogOptions = unsigned;
enum TPrintRange { prAllPages, prSelection, prPageNums };

// The dialog that starts a print job: its copies, orientation and range are
// that job's (the printer keeps none of them); the printer chosen in it is
// the printer's from then on.
class TPrintDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  bool Execute() override;
  int Copies() const { return FCopies; }
  void SetCopies(int Value) { FCopies = Value; }
  TPrinterOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation Value) { FOrientation = Value; }
  // The document's page count on printer Index in an orientation (0: it
  // cannot be printed there): when the user changes either, the range's
  // limits (MaxPage) follow it.
  std::function<int(int Index, TPrinterOrientation Orientation)> OnPageCount;
  // The page range: the user may choose FromPage..ToPage within
  // MinPage..MaxPage when Options hold poPageNums.
  int MinPage() const { return FMinPage; }
  void SetMinPage(int Value) { FMinPage = Value; }
  int MaxPage() const { return FMaxPage; }
  void SetMaxPage(int Value) { FMaxPage = Value; }
  int FromPage() const { return FFromPage; }
  void SetFromPage(int Value) { FFromPage = Value; }
  int ToPage() const { return FToPage; }
  void SetToPage(int Value) { FToPage = Value; }
  TPrintDialogOptions Options() const { return FOptions; }
  void SetOptions(TPrintDialogOptions Value) { FOptions = Value; }
  TPrintRange PrintRange() const { return FPrintRange; }
  void SetPrintRange(TPrintRange Value) { FPrintRange = Value; }

 private:
  bool Ask();
  int FCopies = 1;
  TPrinterOrientation FOrientation = poPortrait;
  int FMinPage = 0, FMaxPage = 0, FFromPage = 0, FToPage = 0;
  TPrintDialogOptions FOptions = 0;
  TPrintRange FPrintRange = prAllPages;
};

// ---------------------------------------------------------------------------
// The dialog service

struct TDialogServices {
  // Shows a message box; returns the button pressed (id*).
  std::function<int(const std::string& Caption, const std::string& Text, TMsgDlgType Type,
                    TMsgDlgButtons Buttons)>
      MessageBox;
  // Asks for one line of text; Value in and out; False when cancelled.
  std::function<bool(const std::string& Caption, const std::string& Prompt, std::string& Value)>
      InputQuery;
  // Lets the user pick a colour; Color in and out; Custom colours as TColor
  // values, kept between calls.
  std::function<bool(TColor& Color, std::vector<TColor>& Custom)> ChooseColor;
  // Open or save dialog: reads the dialog's settings and, when confirmed,
  // sets FileName (and FilterIndex). The overwrite question is asked by
  // Execute through MessageBox, not here.
  std::function<bool(TOpenDialog& Dialog)> ChooseFile;
  // The print (Setup false) or printer setup (Setup true) dialog on the
  // current printer.
  std::function<bool(bool Setup, int& Copies)> ChoosePrinter;
  // The print dialog with its page range: reads and, when confirmed, sets
  // Copies, Orientation, PrintRange, FromPage and ToPage (and may change the
  // printer).
  // Unset: ChoosePrinter decides and the range is all pages.
  std::function<bool(TPrintDialog& Dialog)> Print;
};

// The one dialog service of the process, with real dialogs by default.
TDialogServices& DialogServices();
// Puts the real dialogs back (tests call this to undo their answers).
void ResetDialogServices();
