// Helpers shared by the core platform tests: a private temporary folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

struct TTempDir {
  TTempDir() {
    std::string T = (std::filesystem::temp_directory_path() / "pmcoreXXXXXX").string();
    Path = mkdtemp(T.data());
  }
  ~TTempDir() {
    std::error_code Ec;
    std::filesystem::remove_all(Path, Ec);
  }
  std::string operator/(const std::string& Name) const { return Path + "/" + Name; }
  void Write(const std::string& Name, const std::string& Bytes) const {
    std::filesystem::create_directories(std::filesystem::path(*this / Name).parent_path());
    std::ofstream(*this / Name, std::ios::binary) << Bytes;
  }
  std::string Read(const std::string& Name) const {
    std::ifstream In(*this / Name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), {});
  }
  std::string Path;
};
