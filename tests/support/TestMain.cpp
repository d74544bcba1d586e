// Test entry shared by every test program: a QApplication exists for the whole
// run (widgets and fonts need one), on the platform chosen by QT_QPA_PLATFORM.
#include <QApplication>
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Qt's runtime files and the named locks go under XDG_RUNTIME_DIR, else into
// the temporary folder, where they would stay: without one, a run gets a
// private folder, removed after the application object is gone.
struct TRuntimeFolder {
  std::string Path;
  TRuntimeFolder() {
    if (std::getenv("XDG_RUNTIME_DIR")) return;
    std::string T = (std::filesystem::temp_directory_path() / "pmrunXXXXXX").string();
    if (!mkdtemp(T.data())) return;
    Path = T;
    setenv("XDG_RUNTIME_DIR", Path.c_str(), 1);
  }
  ~TRuntimeFolder() {
    if (Path.empty()) return;
    std::error_code Ec;
    std::filesystem::remove_all(Path, Ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TRuntimeFolder Runtime;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
