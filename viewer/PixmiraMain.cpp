// The program entry: the splash screen, the windows in their order, the
// message loop.
#include "platform/gui/Forms.h"
#include "viewer/About.h"
#include "viewer/Main.h"

int main(int, char**) {
  Application->Initialize();
  Application->SetTitle("Pixmira");

  AboutForm = new TAboutForm(Application);
  AboutForm->OKPanel->SetVisible(false);
  AboutForm->SetFormStyle(fsStayOnTop);
  AboutForm->Show();
  AboutForm->Update();
  Application->ProcessMessages();

  Application->CreateForm(Form1);

  AboutForm->Hide();
  Application->Run();
  return 0;
}
