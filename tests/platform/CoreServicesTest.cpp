#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/core/Services.h"
#include "support/StubOpener.h"
#include "support/XDrive.h"
#include "support/XSession.h"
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

// A listed file is a document: the desktop's opener is asked for it, and it
// is never run, also when it is a program with the execute bit.
TEST(Services, ShellOpenHandsDocumentsToTheOpenerAndNeverRunsThem) {
  TTempDir Dir;
  TStubOpener Opener;
  for (TDocumentKind Kind : {dkNativeProgram, dkScript, dkPicture}) {
    const std::string File = Dir.Path + "/evil " + DocumentKindName(Kind) + ".bmp";
    WriteDocument(File, Kind);
    EXPECT_TRUE(Services().ShellOpen(File, "open", nullptr)) << File;
    bool Asked = false;
    for (int I = 0; I < 1000 && !(Asked = Opener.Asked(File)); ++I) ::usleep(10000);
    EXPECT_TRUE(Asked) << File;
    EXPECT_FALSE(std::filesystem::exists(File + ".ran")) << File;
  }
}

// The opener is handed a name as the bytes it is, and what it found is told
// once it has ended: xdg-open's exit status 3 is "no program for it".
TEST(Services, ShellOpenSaysWhatTheOpenerFound) {
  TTempDir Dir;
  const struct {
    int Exit;
    TOpenOutcome Want;
  } Cases[] = {{0, TOpenOutcome::Opened}, {3, TOpenOutcome::NoProgram}, {4, TOpenOutcome::Failed},
               {2, TOpenOutcome::Failed}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Exit);
    TStubOpener Opener(C.Exit);
    const std::string File = Dir.Path + "/bad\xff\xfe" "name " + std::to_string(C.Exit) + ".jpg";
    WriteDocument(File, dkPicture);
    std::optional<TOpenOutcome> Told;
    EXPECT_TRUE(Services().ShellOpen(File, "open", [&](TOpenOutcome O) { Told = O; }));
    EXPECT_TRUE(WaitUntil([&] { return Told.has_value(); }));
    EXPECT_EQ(Told, C.Want);
    EXPECT_EQ(Opener.Opened(), std::vector<std::string>{File});
  }
  // No opener at all: not started, and nothing is told.
  const char* Path = std::getenv("PATH");
  const std::string SavedPath = Path ? Path : "";
  setenv("PATH", Dir.Path.c_str(), 1);
  bool Called = false;
  EXPECT_FALSE(Services().ShellOpen(Dir.Path + "/x.jpg", "open", [&](TOpenOutcome) { Called = true; }));
  setenv("PATH", SavedPath.c_str(), 1);
  EXPECT_FALSE(Called);
}

// The desktop's own opener, in a sandbox where no program handles pictures
// (no desktop session, no applications, no mailcap, no browser): it finds
// no program, and that is what is told.
TEST(Services, RealOpenerWithNoProgramSaysSo) {
  if (!HaveProgram("xdg-open")) GTEST_SKIP() << "xdg-open (xdg-utils) is missing";
  TTempDir Dir;
  TNoHandlerDesktop Desktop(Dir.Path);
  const std::string File = Dir.Path + "/picture \xe9.bmp";
  WriteDocument(File, dkPicture);
  std::optional<TOpenOutcome> Told;
  ASSERT_TRUE(Services().ShellOpen(File, "open", [&](TOpenOutcome O) { Told = O; }));
  EXPECT_TRUE(WaitUntil([&] { return Told.has_value(); }, 60000));
  EXPECT_EQ(Told, TOpenOutcome::NoProgram);
}

// Starting a program on purpose says whether it could be started.
TEST(Services, StartProcessReportsWhatCannotRun) {
  TTempDir Dir;
  const std::string Program = Dir.Path + "/program";
  WriteDocument(Program, dkNativeProgram);
  EXPECT_EQ(Services().StartProcess(Program, {}, Dir.Path, false), 0);
  bool Ran = false;
  for (int I = 0; I < 1000 && !(Ran = std::filesystem::exists(Program + ".ran")); ++I) ::usleep(10000);
  EXPECT_TRUE(Ran);
  const std::string Plain = Dir.Path + "/plain";
  WriteDocument(Plain, dkScript);
  ::chmod(Plain.c_str(), 0644);
  for (const std::string& P : {Dir.Path + "/missing", Plain, Dir.Path})
    EXPECT_EQ(Services().StartProcess(P, {}, Dir.Path, false), -1) << P;
}
