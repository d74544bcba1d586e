// Feeds arbitrary bytes as setup.log lines to the uninstall's check of what
// it may delete, and checks that nothing outside the installation, group
// and link folders is ever passed for deletion.
// fuzz-link: setuplib
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/SetupCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  TRemovalPlaces Places;
  Places.InstallDir = "/nonexistent-pixmira/opt/Pixmira";
  Places.GroupDirs = {"/nonexistent-pixmira/applications/Pixmira"};
  Places.LinkDirs = {"/nonexistent-pixmira/Desktop"};
  std::size_t I = 0;
  while (I <= Text.size()) {
    std::size_t J = Text.find('\n', I);
    if (J == std::string::npos) J = Text.size();
    std::string Line = Text.substr(I, J - I);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    I = J + 1;
    std::string Path;
    if (Line.rfind(">>>> ", 0) == 0) Path = Line.substr(5);
    else if (Line.rfind(">> ", 0) == 0) Path = Line.substr(3);
    else continue;
    std::string Folder, Reason;
    if (CheckRemoval(Places, Path, Folder, Reason) == rvRefused) continue;
    const std::string P = NormalPath(Path);
    bool Inside = IsInside(P, Places.InstallDir);
    for (const auto& G : Places.GroupDirs) Inside = Inside || IsInside(P, G);
    for (const auto& L : Places.LinkDirs) Inside = Inside || IsInside(P, L);
    if (!Inside || P.find("/../") != std::string::npos) std::abort();
    if (!Folder.empty() && Folder != Places.GroupDirs[0] && !IsInside(Folder, Places.InstallDir)) std::abort();
  }
  return 0;
}
