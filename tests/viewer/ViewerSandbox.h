// The surroundings of a main window in a private folder: a configuration
// folder, a registry store, a data folder ($XDG_DATA_HOME, with the Trash)
// and a picture folder under Root, the command line's
// file in Arg (none by default), message boxes recorded in Messages and
// answered MessageAnswer, and the about box the window shows at start. Made
// before a test's SetUp and put back, Root removed, after its TearDown.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TForm1;

class TViewerSandbox {
 public:
  // A main window made as the program makes it (its OnCreate run), with the
  // events processed until the folder of the command line's file is listed.
  static TForm1* NewMainWindow();

  explicit TViewerSandbox(const std::string& Prefix);
  virtual ~TViewerSandbox();
  TViewerSandbox(const TViewerSandbox&) = delete;
  TViewerSandbox& operator=(const TViewerSandbox&) = delete;

  std::filesystem::path Root;
  std::string Arg;
  std::vector<std::string> Messages;
  int MessageAnswer;

 private:
  std::function<std::string()> FSavedConfig, FSavedCommandLine;
  std::filesystem::path FSavedCurrentDir;
  std::optional<std::string> FSavedDataHome;
};
