// Shared by the fuzz targets of the viewer's file roads: an application for
// the picture controls (offscreen unless a platform is chosen), and the input
// written to a file named by its signature, as the viewer picks its reader
// by the file's extension.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gui/Forms.h"

inline void FuzzApplication() {
  static const bool Ready = [] {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application->Initialize();
    return true;
  }();
  (void)Ready;
}

// The input as a file of this process, removed again.
class TFuzzFile {
 public:
  TFuzzFile(const std::uint8_t* Data, std::size_t Size) {
    Folder = std::filesystem::temp_directory_path() / ("pixmira-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    Path = (Folder / ("input" + Extension(Data, Size))).string();
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
  }
  ~TFuzzFile() {
    std::error_code Ec;
    std::filesystem::remove_all(Folder, Ec);
  }
  std::string Path;

 private:
  // By the signature; anything else by its last byte, over every type.
  static std::string Extension(const std::uint8_t* D, std::size_t N) {
    auto Starts = [&](const char* S) { return N >= std::strlen(S) && std::memcmp(D, S, std::strlen(S)) == 0; };
    if (Starts("GIF")) return ".gif";
    if (Starts("\xFF\xD8")) return ".jpg";
    if (Starts("BM")) return ".bmp";
    if (Starts("\x89PNG")) return ".png";
    if (Starts("II") || Starts("MM")) return ".tif";
    if (Starts("\x0A")) return ".pcx";
    if (Starts("\xD7\xCD\xC6\x9A") || Starts("\x01\x00\x09\x00")) return ".wmf";
    if (N >= 44 && std::memcmp(D + 40, " EMF", 4) == 0) return ".emf";
    if (N >= 4 && D[0] == 0 && D[1] == 0 && D[2] == 1 && D[3] == 0) return ".ico";
    static const char* const All[] = {".bmp", ".ico", ".emf", ".wmf", ".gif", ".jpg", ".pcx", ".png", ".tif"};
    return All[N ? D[N - 1] % 9 : 0];
  }
  std::filesystem::path Folder;
};
