// The stored UnZip when the temporary folder runs no programs (a noexec
// mount, common on hardened systems): the outer test mounts such a folder in
// a mount namespace of its own and runs the SetupNoexecChild test under it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/core/Services.h"
#include "SetupTestUtil.h"

namespace {

using namespace setuptest;

// Runs the child test on a fresh noexec TMPDIR; its exit code (77: no mount
// namespace could be had) and output.
int RunOnNoexecTemp(const std::string& Mode, const std::string& Cache, std::string& Output) {
  const std::string Mount = (fs::temp_directory_path() / ("setup-noexec-" + std::to_string(::getpid()))).string();
  fs::create_directories(Mount);
  const std::string Out = Mount + ".out";
  const std::string Command =
      "SETUP_NOEXEC_CHILD=" + Mode + " SETUP_NOEXEC_CACHE='" + Cache + "' unshare -rm sh -c '" +
      "mount -t tmpfs -o noexec,size=64m tmpfs \"$0\" 2>/dev/null || exit 77; TMPDIR=\"$0\" exec \"$@\"' '" + Mount +
      "' '" + fs::read_symlink("/proc/self/exe").string() + "' --gtest_filter=SetupNoexecChild.* >'" + Out +
      "' 2>&1";
  const int Status = std::system(Command.c_str());
  Output = ReadText(Out);
  fs::remove(Out);
  fs::remove_all(Mount);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

TEST(SetupNoexec, UnZipRunsFromAFolderThatAllowsItOrSaysWhere) {
  if (std::getenv("SETUP_NOEXEC_CHILD")) GTEST_SKIP() << "runs in the child";
  if (std::system("command -v unshare >/dev/null 2>&1") != 0) GTEST_SKIP() << "unshare (util-linux) is missing";
  const std::string Cache = (fs::temp_directory_path() / ("setup-cache-" + std::to_string(::getpid()))).string();
  fs::create_directories(Cache);
  for (const std::string Mode : {"cache", "nowhere"}) {
    std::string Output;
    const int Code = RunOnNoexecTemp(Mode, Cache, Output);
    if (Code == 77) GTEST_SKIP() << "no mount namespace for a noexec folder here";
    EXPECT_EQ(Code, 0) << Mode << "\n" << Output;
    EXPECT_EQ(Output.find("[  SKIPPED ]"), std::string::npos) << Output;
    EXPECT_NE(Output.find("[  PASSED  ] 1 test"), std::string::npos) << Output;
  }
  fs::remove_all(Cache);
}

class SetupNoexecChild : public SetupSandbox {
 protected:
  void SetUp() override {
    if (!std::getenv("SETUP_NOEXEC_CHILD")) GTEST_SKIP() << "run by SetupNoexec on a noexec folder";
    SetupSandbox::SetUp();
    FSandbox = true;
  }
  // A skipped test made no sandbox, and has none to put back.
  void TearDown() override {
    if (FSandbox) SetupSandbox::TearDown();
  }
  bool FSandbox = false;
};

TEST_F(SetupNoexecChild, InstallsOrSaysWhere) {
  const std::string Mode = std::getenv("SETUP_NOEXEC_CHILD");
  // The sandbox (home, the package) lies on the noexec folder too; only the
  // cache folder, when given, runs programs.
  ASSERT_FALSE(FolderRunsPrograms(Root));
  if (Mode == "cache") setenv("XDG_CACHE_HOME", std::getenv("SETUP_NOEXEC_CACHE"), 1);
  else unsetenv("XDG_CACHE_HOME");
  StandardPackage();
  CreateForm();
  const std::string UnZip = Form->FileSource1->FileName();
  Install(P("home/.local/opt/Pixmira"));
  if (Mode == "cache") {
    EXPECT_EQ(UnZip.rfind(std::string(std::getenv("SETUP_NOEXEC_CACHE")) + "/pixmira-setup-", 0), 0u) << UnZip;
    EXPECT_TRUE(SawMessage("Setup Completed!"));
    EXPECT_TRUE(fs::exists(P("home/.local/opt/Pixmira/tips.txt")));
  } else {
    EXPECT_TRUE(SawMessage("The UnZip helper could not be started from\r\n" + UnZip + "\r\n"));
    EXPECT_FALSE(SawMessage("Error 110"));
    EXPECT_TRUE(SawMessage("Error - Setup incomplete!"));
  }
}

}  // namespace
