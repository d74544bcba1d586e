/*
 * Sets up test doubles for opening files. TStubOpener writes a shell script named xdg-open into a
 * fresh temporary folder, puts that folder first on PATH, and restores PATH when it is destroyed.
 * The script appends each call's arguments to an "opened" file beside it, which Opened and Asked
 * read back. TNoHandlerDesktop saves and clears the desktop variables, points the XDG and mailcap
 * ones at empty places under Folder, and restores or unsets each one on destruction. WriteDocument
 * makes files whose running would be detectable.
 */
#include "support/StubOpener.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TStubOpener::TStubOpener(int ExitCode) {
  std::string T = (fs::temp_directory_path() / "stubopenerXXXXXX").string();
  // mkdtemp fills in the XXXXXX in place; when it fails, FFolder stays empty and neither the
  // script nor PATH is set up.
  if (!::mkdtemp(T.data())) return;
  FFolder = T;
  // "$*" joins all arguments with single spaces, so each call gives one line and ">>" keeps every
  // earlier call.
  std::ofstream(FFolder + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + FFolder + "/opened'\nexit " +
                                              std::to_string(ExitCode) + "\n";
  ::chmod((FFolder + "/xdg-open").c_str(), 0755);
  const char* Path = std::getenv("PATH");
  // With no PATH set, the stub goes ahead of /usr/bin:/bin, and the destructor later sets PATH to
  // that value.
  FSavedPath = Path ? Path : "/usr/bin:/bin";
  setenv("PATH", (FFolder + ":" + FSavedPath).c_str(), 1);
}

TStubOpener::~TStubOpener() {
  setenv("PATH", FSavedPath.c_str(), 1);
  std::error_code Ec;
  if (!FFolder.empty()) fs::remove_all(FFolder, Ec);
}

std::vector<std::string> TStubOpener::Opened() const {
  std::vector<std::string> R;
  std::ifstream In(FFolder + "/opened");
  // A missing "opened" file, meaning nothing was asked, gives an empty list.
  for (std::string L; std::getline(In, L);) R.push_back(L);
  return R;
}

bool TStubOpener::Asked(const std::string& Target) const {
  // Only a whole line matches, so Asked("a") is false when the opener got "a b".
  for (const auto& L : Opened())
    if (L == Target) return true;
  return false;
}

TNoHandlerDesktop::TNoHandlerDesktop(const std::string& Folder) {
  const std::string Root = Folder + "/no-handler";
  for (const char* D : {"data", "dirs", "config", "configdirs"}) fs::create_directories(Root + "/" + D);
  std::ofstream(Root + "/mailcap");
  const std::pair<const char*, const char*> Set[] = {
      {"XDG_DATA_HOME", "data"},       {"XDG_DATA_DIRS", "dirs"},     {"XDG_CONFIG_HOME", "config"},
      {"XDG_CONFIG_DIRS", "configdirs"}, {"MAILCAPS", "mailcap"},       {"BROWSER", "no-such-browser"}};
  // Every name is saved before any is set, so the destructor puts back the originals, including
  // those that Set overrides.
  for (const char* Name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "MAILCAPS",
                           "BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                           "GNOME_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS"}) {
    const char* V = std::getenv(Name);
    FSaved.emplace_back(Name, V ? std::optional<std::string>(V) : std::nullopt);
    unsetenv(Name);
  }
  for (const auto& [Name, Value] : Set)
    setenv(Name, std::string(Value).starts_with("no-") ? Value : (Root + "/" + Value).c_str(), 1);
}

TNoHandlerDesktop::~TNoHandlerDesktop() {
  for (const auto& [Name, Value] : FSaved) {
    if (Value) setenv(Name.c_str(), Value->c_str(), 1);
    else unsetenv(Name.c_str());
  }
}

const char* DocumentKindName(TDocumentKind Kind) {
  switch (Kind) {
    case dkNativeProgram: return "native program";
    case dkScript: return "script";
    case dkPicture: return "picture";
  }
  return "?";
}

void WriteDocument(const std::string& Path, TDocumentKind Kind) {
  std::error_code Ec;
  // Removing first lets copy_file, which by default fails on an existing target, and the writers
  // start fresh; errors stay in Ec.
  fs::remove(Path, Ec);
  switch (Kind) {
    case dkNativeProgram:
      fs::copy_file(PIXMIRA_RAN_MARKER, Path, Ec);
      ::chmod(Path.c_str(), 0755);
      break;
    case dkScript:
      std::ofstream(Path) << "#!/bin/sh\necho ran > \"$0.ran\"\n";
      ::chmod(Path.c_str(), 0755);
      break;
    case dkPicture: {
      // A 1 x 1 white 24-bit BMP: file header, 40-byte info header, one padded row.
      std::string B = "BM";
      auto Put = [&B](unsigned V, int Bytes) {
        for (int I = 0; I < Bytes; ++I) B += char((V >> (8 * I)) & 0xFF);
      };
      // Put writes V low byte first, in the given number of bytes.
      Put(58, 4), Put(0, 4), Put(54, 4);
      Put(40, 4), Put(1, 4), Put(1, 4), Put(1, 2), Put(24, 2), Put(0, 4), Put(4, 4);
      for (int I = 0; I < 4; ++I) Put(0, 4);  // resolution and colour counts
      // Three bytes of pixel plus one zero byte pad the row to four bytes.
      Put(0xFFFFFF, 3), Put(0, 1);
      std::ofstream(Path, std::ios::binary) << B;
      break;
    }
  }
}
