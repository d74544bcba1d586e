// Helpers shared by the core platform tests: a private temporary folder and
// the lines of a string list.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/core/Classes.h"

// Owns a uniquely named folder under the system temporary directory, created by mkdtemp from the
// "XXXXXX" pattern, and throws when that fails; the destructor deletes the whole tree and ignores
// errors.
struct TTempDir {
  TTempDir() {
    std::string T = (std::filesystem::temp_directory_path() / "pmcoreXXXXXX").string();
    if (!mkdtemp(T.data())) throw std::runtime_error("cannot create a temporary folder");
    Path = T;
  }
  ~TTempDir() {
    std::error_code Ec;
    std::filesystem::remove_all(Path, Ec);
  }
  // Joins with "/" without normalising, so names may contain subfolders.
  std::string operator/(const std::string& Name) const { return Path + "/" + Name; }
  void Write(const std::string& Name, const std::string& Bytes) const {
    // Creates the missing parent folders first, so names such as "Sub/x" work; binary mode keeps
    // the bytes unchanged.
    std::filesystem::create_directories(std::filesystem::path(*this / Name).parent_path());
    std::ofstream(*this / Name, std::ios::binary) << Bytes;
  }
  std::string Read(const std::string& Name) const {
    std::ifstream In(*this / Name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), {});
  }
  std::string Path;
};

// Copies each string of the list so the result compares directly with a V.
inline std::vector<std::string> Lines(const TStrings& L) {
  std::vector<std::string> R;
  for (int I = 0; I < L.Count(); ++I) R.push_back(L.Strings(I));
  return R;
}
using V = std::vector<std::string>;
