#include "tests/viewer/ViewerSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "platform/core/Services.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "viewer/About.h"
#include "viewer/Main.h"

namespace fs = std::filesystem;

TViewerSandbox::TViewerSandbox(const std::string& Prefix) : MessageAnswer(idOK) {
  Root = fs::temp_directory_path() / (Prefix + std::to_string(::getpid()) + "-" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(Root);
  for (const char* D : {"config", "registry", "pics"}) fs::create_directories(Root / D);
  // The file list makes the folder on show the current one: the sandbox's
  // folders are left before they are removed.
  FSavedCurrentDir = fs::current_path();
  setenv("PIXMIRA_REGISTRY_DIR", (Root / "registry").c_str(), 1);
  // A file deleted here goes to the sandbox's own Trash.
  if (const char* Data = std::getenv("XDG_DATA_HOME")) FSavedDataHome = Data;
  setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
  FSavedConfig = Services().ConfigFolder;
  Services().ConfigFolder = [this] { return (Root / "config").string(); };
  FSavedCommandLine = CommandLineFile;
  CommandLineFile = [this] { return Arg; };
  DialogServices().MessageBox = [this](const std::string&, const std::string& Text, TMsgDlgType, TMsgDlgButtons) {
    Messages.push_back(Text);
    return MessageAnswer;
  };
  if (!AboutForm) AboutForm = new TAboutForm(nullptr);
}

TViewerSandbox::~TViewerSandbox() {
  Services().ConfigFolder = FSavedConfig;
  CommandLineFile = FSavedCommandLine;
  ResetDialogServices();
  unsetenv("PIXMIRA_REGISTRY_DIR");
  if (FSavedDataHome) setenv("XDG_DATA_HOME", FSavedDataHome->c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  std::error_code Ignored;
  fs::current_path(FSavedCurrentDir, Ignored);
  fs::remove_all(Root, Ignored);
}

TForm1* TViewerSandbox::NewMainWindow() {
  auto* W = new TForm1(nullptr);
  W->AfterConstruction();
  // The listing waits for the window's first paint, or for the event loop
  // when the window is not shown.
  for (int I = 0; I < 500 && W->StartListingPending(); ++I) {
    Application->ProcessMessages();
    if (W->StartListingPending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return W;
}
