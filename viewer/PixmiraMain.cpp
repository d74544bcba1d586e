// The program entry: the splash screen, the windows in their order, the
// message loop.
#include "imaging/PGFileFormats.h"
#include "platform/core/Services.h"
#include "platform/gui/Forms.h"
#include "viewer/About.h"
#include "viewer/JPEGForm.h"
#include "viewer/Main.h"
#include "viewer/Option.h"

int main(int, char**) {
  // Held while the viewer runs, so that its installer does not replace or
  // remove a running program.
  const auto RunningLock = CreateNamedLock("Pixmira");
  // The libraries' own start-up comes first, as unit initialisation would.
  InitPGraphicUnit();
  Application->Initialize();
  Application->SetTitle("Pixmira");

  AboutForm = new TAboutForm(Application);
  AboutForm->OKPanel->SetVisible(false);
  AboutForm->SetFormStyle(fsStayOnTop);
  AboutForm->Show();
  AboutForm->Update();
  Application->ProcessMessages();

  Application->CreateForm(Form1);
  Application->CreateForm(OptionForm);
  Application->CreateForm(JPEGForm);

  AboutForm->Hide();
  Application->Run();
  DonePGraphicUnit();
  return 0;
}
