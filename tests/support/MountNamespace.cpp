/*
 * Runs the selected tests again under unshare -rm. The user namespace maps the caller to root,
 * which makes mounting possible, and the script runs Setup against a fresh temporary folder before
 * replacing itself with this program. The child's combined output goes to a file next to that
 * folder, and the outer test reads it back and judges it. MountRoot is how a child tells that it
 * is the child.
 */
#include "support/MountNamespace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& S) {
  std::string R = "'";
  // Quotes a string for sh: each ' becomes '\'' (close the quote, an escaped quote, reopen), so
  // it's becomes 'it'\''s'.
  for (char C : S) R += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return R + "'";
}

}  // namespace

std::string MountRoot() {
  const char* Root = std::getenv("PIXMIRA_MOUNT_ROOT");
  return Root ? Root : "";
}

void RunChildTestsInMountNamespace(const std::string& Setup, const std::string& Filter) {
  // Inside the child this outer test would start itself again; skipping prevents that.
  if (!MountRoot().empty()) GTEST_SKIP() << "runs in the child";
  if (std::system("command -v unshare >/dev/null 2>&1") != 0) GTEST_SKIP() << "unshare (util-linux) is missing";
  std::string Root = (fs::temp_directory_path() / "pixmira-mounts-XXXXXX").string();
  ASSERT_NE(::mkdtemp(Root.data()), nullptr);
  const std::string Out = Root + ".out";
  // Exit 77: the namespace or a mount could not be had.
  const std::string Script = "ROOT=\"$0\"; set -e; { " + Setup + "\n} 2>/dev/null || exit 77; set +e; " +
                             "PIXMIRA_MOUNT_ROOT=\"$ROOT\" exec \"$@\"";
  // The folder becomes the script's $0, and the program path and filter become "$@" for the final
  // exec.
  const std::string Command = "unshare -rm sh -c " + Quoted(Script) + " " + Quoted(Root) + " " +
                              Quoted(fs::read_symlink("/proc/self/exe").string()) + " " +
                              Quoted("--gtest_filter=" + Filter) + " >" + Quoted(Out) + " 2>&1";
  const int Status = std::system(Command.c_str());
  std::stringstream Output;
  Output << std::ifstream(Out).rdbuf();
  std::error_code Ec;
  fs::remove(Out, Ec);
  // The mounts went with the namespace; what the child left is removed.
  fs::remove_all(Root, Ec);
  const int Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  if (Code == 77) GTEST_SKIP() << "no private mount namespace here:\n" << Output.str();
  EXPECT_EQ(Code, 0) << Output.str();
  EXPECT_EQ(Output.str().find("[  SKIPPED ]"), std::string::npos) << Output.str();
  EXPECT_NE(Output.str().find("[  PASSED  ]"), std::string::npos) << Output.str();
}
