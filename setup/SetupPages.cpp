// The wizard pages of the setup window: the licence, the welcome prompt, the
// name page and the path page with its directory picker.
#include <memory>

#include "platform/core/Services.h"
#include "platform/gui/Dialogs.h"
#include "setup/License.h"
#include "setup/PickDir.h"
#include "setup/SetupCheck.h"
#include "setup/SetupMain.h"
#include "viewer/reg.h"

bool TForm1::RunLicenceStep() {
  const std::string Name = ProgramDir() + "license.txt";
  if (!FileExists(Name)) return true;
  try {
    std::unique_ptr<TForm2> Own;
    TForm2* Licence = Form2;
    if (!Licence) {
      Own = std::make_unique<TForm2>(nullptr);
      Licence = Own.get();
    }
    TStringList Text;
    Text.LoadFromFile(Name);
    Licence->Memo1->Lines()->Assign(&Text);
    return Licence->ShowModal() == mrOk;
  } catch (const Exception&) {
    MessageBox("Can not load license.txt!", Application->Title(), MB_OK | MB_ICONWARNING);
    return true;
  }
}

void TForm1::FormShow(TObject*) {
  if (!FUninstallMode && !RunLicenceStep()) {
    FEnded = true;
    Application->Terminate();
    return;
  }
  SetKeyPreview(true);
  ShowWelcomePrompt();
}

void TForm1::ShowWelcomePrompt() { lbPassword->SetCaption("Click here to proceed or press ESC to abort!"); }

void TForm1::FormKeyDown(TObject* Sender, Word& Key, TShiftState) {
  if (Key == 27 && KeyPreview()) btnCancelClick(Sender);
}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
  // Closing the window while files are being copied asks the copying to
  // stop; the installation closes the window itself once it has.
  if (FInstalling) {
    FCancelled = true;
    CanClose = false;
  }
}

void TForm1::btnCancelClick(TObject*) {
  if (FInstalling) {
    // The installation's own handler is still running: it sees the flag after
    // the current file, saves the log and closes the window.
    if (!FCancelled) MessageBox("Setup cancelled!", Application->Title(), MB_OK | MB_ICONINFORMATION);
    FCancelled = true;
    btnCancel->SetEnabled(false);
    return;
  }
  MessageBox("Setup cancelled!", Application->Title(), MB_OK | MB_ICONINFORMATION);
  FCancelled = true;
  DeleteLocalArchive();
  FEnded = true;
  Close();
  Application->Terminate();
}

void TForm1::lbPasswordClick(TObject*) {
  SetKeyPreview(false);
  GoToNamePage();
}

void TForm1::GoToNamePage() {
  lbWelcome->SetVisible(false);
  lbPassword->SetVisible(false);
  edName->SetText(GetRegisteredOwner());
  edCorp->SetText(GetRegisteredOrganization());
  ShowNamePage(true);
  if (Showing()) FocusControl(btnProceed);
}

void TForm1::ShowNamePage(bool Visible) {
  for (TControl* C : {static_cast<TControl*>(lbName), static_cast<TControl*>(edName), static_cast<TControl*>(lbCorp),
                      static_cast<TControl*>(edCorp), static_cast<TControl*>(btnProceed)})
    C->SetVisible(Visible);
}

void TForm1::ShowPathPage(bool Visible) {
  for (TControl* C :
       {static_cast<TControl*>(lbPath), static_cast<TControl*>(edPath), static_cast<TControl*>(btnDir),
        static_cast<TControl*>(lbFolder), static_cast<TControl*>(edFolder), static_cast<TControl*>(FolderList),
        static_cast<TControl*>(lbShortCuts), static_cast<TControl*>(Shape1), static_cast<TControl*>(cbAllUsers),
        static_cast<TControl*>(lbAllUsers), static_cast<TControl*>(StartBox), static_cast<TControl*>(lbStartBox),
        static_cast<TControl*>(DeskTopBox), static_cast<TControl*>(lbDeskTopBox),
        static_cast<TControl*>(QuickLaunchBox), static_cast<TControl*>(lbQuickLaunchBox),
        static_cast<TControl*>(SendToBox), static_cast<TControl*>(lbSendToBox)})
    C->SetVisible(Visible);
}

void TForm1::btnProceedClick(TObject*) {
  if (edName->Text().empty()) {
    MessageBox("Error - Name Missing!", Application->Title(), MB_OK | MB_ICONERROR);
    return;
  }
  ShowNamePage(false);
  SetClientHeight(344);
  Panel1->SetVisible(true);
  ShowPathPage(true);
  if (Showing()) FocusControl(btnSetup);
}

void TForm1::btnDirClick(TObject*) {
  try {
    std::unique_ptr<TPickDirDlg> Dlg = std::make_unique<TPickDirDlg>(nullptr);
    Dlg->SetPath(edPath->Text());
    if (Dlg->ShowModal() == mrOk) edPath->SetText(Dlg->GetPath());
  } catch (const Exception&) {
    // There are no drive letters to map here; the message names the folder
    // the setup runs from.
    MessageBox("Browsing not available!\r\nMap \"" + ExcludeTrailingPathDelimiter(ProgramDir()) +
                   "\" to enable browsing.",
               Application->Title(), MB_OK | MB_ICONWARNING);
  }
}
