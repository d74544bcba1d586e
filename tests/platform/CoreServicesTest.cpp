#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Services.h"
#include "tests/platform/CoreTestUtil.h"

TEST(Services, NamedLockIsHeldOnce) {
  // The lock file stays for the next holder: keep it in a folder of our own.
  TTempDir Runtime;
  const char* Old = std::getenv("XDG_RUNTIME_DIR");
  const std::string Saved = Old ? Old : "";
  setenv("XDG_RUNTIME_DIR", Runtime.Path.c_str(), 1);
  struct TRestore {
    bool Had;
    std::string Value;
    ~TRestore() {
      if (Had) setenv("XDG_RUNTIME_DIR", Value.c_str(), 1);
      else unsetenv("XDG_RUNTIME_DIR");
    }
  } Restore{Old != nullptr, Saved};
  std::string Name = "core-test-" + std::to_string(::getpid());
  auto First = CreateNamedLock(Name);
  EXPECT_TRUE(First->Held());
  EXPECT_FALSE(First->AlreadyExisted());
  {
    auto Second = CreateNamedLock(Name);
    EXPECT_TRUE(Second->AlreadyExisted());
    EXPECT_FALSE(Second->Held());
  }
  First.reset();
  auto Third = CreateNamedLock(Name);
  EXPECT_FALSE(Third->AlreadyExisted());
}

TEST(Services, PrivateTempDirAndProcesses) {
  std::string Dir = CreatePrivateTempDir("pmcore");
  struct stat St;
  ASSERT_EQ(::stat(Dir.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u);
  EXPECT_EQ(Services().StartProcess("/bin/sh", {"-c", "pwd > out.txt; exit 3"}, Dir, true), 3);
  std::ifstream In(Dir + "/out.txt");
  std::string Line;
  std::getline(In, Line);
  EXPECT_EQ(Line, Dir);
  EXPECT_EQ(Services().StartProcess("/nonexistent/program", {}, "", true), -1);
  std::filesystem::remove_all(Dir);
}

TEST(Services, FoldersFollowTheEnvironment) {
  const char* Old = std::getenv("XDG_CONFIG_HOME");
  std::string Saved = Old ? Old : "";
  setenv("XDG_CONFIG_HOME", "/x/conf/", 1);
  EXPECT_EQ(Services().ConfigFolder(), "/x/conf");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(Services().ConfigFolder(), Services().HomeFolder() + "/.config");
  if (Old) setenv("XDG_CONFIG_HOME", Saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  char Buf[4096];
  ssize_t N = ::readlink("/proc/self/exe", Buf, sizeof Buf);
  ASSERT_GT(N, 0);
  EXPECT_EQ(Services().ProgramFolder() + "/" + ExtractFileName(std::string(Buf, static_cast<size_t>(N))),
            std::string(Buf, static_cast<size_t>(N)));
}
