// The setup program's entry: the setup window and the licence window, and
// the message loop.
#include "platform/gui/Forms.h"
#include "setup/License.h"
#include "setup/SetupMain.h"

int main(int, char**) {
  Application->Initialize();
  Application->SetTitle("Setup");
  try {
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
  } catch (const EAbort&) {
    // The window ended the program while it was being created.
  }
  Application->Run();
  return 0;
}
