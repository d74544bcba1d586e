#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/core/Services.h"
#include "setup/CompressStream.h"
#include "setup/FileSrc.h"
#include "setup/StoredFiles.h"
#include "support/XSession.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<Byte>;

Bytes ReadFile(const std::string& Name) {
  std::ifstream F(Name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(F), {});
}

void WriteFile(const std::string& Name, const Bytes& B) {
  std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(B.data()), B.size());
}

unsigned Mode(const std::string& Name) {
  struct stat St {};
  EXPECT_EQ(stat(Name.c_str(), &St), 0);
  return St.st_mode & 07777;
}

class FileSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("filesrc-test-" + std::to_string(getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  fs::path Dir;
};

// What a window definition keeps, loaded again by a second component.
std::string StoreAndLoad(TFileSource& Writer, TFileSource& Reader) {
  TMemoryStream Data;
  Writer.WriteData(&Data);
  Data.SetPosition(0);
  Reader.ReadData(&Data);
  EXPECT_EQ(Data.Position(), Data.Size());
  return Reader.FileName();
}

TEST_F(FileSourceTest, StoresAndLoadsCompressedAndPlain) {
  Bytes Content;
  for (int I = 0; I < 100000; ++I) Content.push_back(static_cast<Byte>(I % 251 < 200 ? 'a' : I));
  WriteFile(Path("picture.bmp"), Content);
  for (bool Compress : {true, false}) {
    SCOPED_TRACE(Compress);
    TFileSource Writer(nullptr), Reader(nullptr);
    Writer.SetName("imgzip3");
    Writer.SetFileName(Path("picture.bmp"));
    EXPECT_EQ(Writer.Extension(), ".bmp");
    Writer.SetCompress(Compress);
    Writer.SetStore(true);
    Reader.SetCompress(Compress);
    Reader.SetExtension(".bmp");
    const std::string Temp = StoreAndLoad(Writer, Reader);
    ASSERT_FALSE(Temp.empty());
    EXPECT_EQ(ReadFile(Temp), Content);
    EXPECT_EQ(fs::path(Temp).parent_path().string(), PrivateTempFolder());
    EXPECT_EQ(fs::path(Temp).filename().string().substr(0, 3), "~fs");
    EXPECT_EQ(fs::path(Temp).extension().string(), ".bmp");
    EXPECT_EQ(Mode(Temp), 0600u);
    // Another file for the reader deletes its own temporary one; the writer's
    // file, not owned, stays.
    Reader.SetFileName(Path("picture.bmp"));
    EXPECT_FALSE(fs::exists(Temp));
    EXPECT_TRUE(fs::exists(Path("picture.bmp")));
  }
  EXPECT_EQ(Mode(PrivateTempFolder()), 0700u);
}

TEST_F(FileSourceTest, OwnedFileGoesWithTheComponent) {
  WriteFile(Path("a.txt"), {'x'});
  TFileSource Writer(nullptr);
  Writer.SetFileName(Path("a.txt"));
  std::string Temp;
  {
    TFileSource Reader(nullptr);
    Temp = StoreAndLoad(Writer, Reader);
    EXPECT_TRUE(fs::exists(Temp));
  }
  EXPECT_FALSE(fs::exists(Temp));
  // A file that has disappeared reads as no file.
  fs::remove(Path("a.txt"));
  EXPECT_EQ(Writer.FileName(), "");
}

TEST_F(FileSourceTest, MissingFileCannotBeStored) {
  TFileSource Source(nullptr);
  Source.SetName("FileSource1");
  Source.SetFileName(Path("gone.exe"));
  TMemoryStream Data;
  try {
    Source.WriteData(&Data);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "FileSource1 cannot store file: " + Path("gone.exe") + " (file is missing)");
  }
  Source.SetFileName(Dir.string());  // a folder is no file either
  EXPECT_THROW(Source.WriteData(&Data), Exception);
}

TEST_F(FileSourceTest, DamagedDataLeavesNoFile) {
  const std::vector<Bytes> Damaged = {{'P', 'M', 'C', 'S', '1', '0', 9, 0, 0, 0, 5, 0, 0, 0, 0x80}, {'x'}};
  for (const Bytes& D : Damaged) {
    TFileSource Reader(nullptr);
    Reader.SetCompress(true);
    TReadOnlyMemoryStream Data(D.data(), static_cast<std::int64_t>(D.size()));
    EXPECT_THROW(Reader.ReadData(&Data), Exception);
    EXPECT_EQ(Reader.FileName(), "");
  }
  // A plain count larger than the data.
  const Bytes Plain = {200, 0, 0, 0, 'a'};
  TFileSource Reader(nullptr);
  TReadOnlyMemoryStream Data(Plain.data(), 5);
  EXPECT_THROW(Reader.ReadData(&Data), Exception);
  EXPECT_TRUE(fs::is_empty(PrivateTempFolder()));
}

// Names are taken in turn, and nothing standing at a name (such as a link to
// someone else's file) is ever written through.
TEST_F(FileSourceTest, TempNamesAreNewFiles) {
  const auto Clock = Services().Now;
  Services().Now = [] { return EncodeDate(2024, 5, 6) + EncodeTime(10, 11, 17, 0); };
  WriteFile(Path("victim"), {'v'});
  TFileSource Source(nullptr);
  Source.SetExtension(".bmp");
  const std::string Folder = PrivateTempFolder();
  fs::create_symlink(Path("victim"), Folder + "/~fs170.bmp");
  const std::string Name = Source.MakeTempFileName();
  EXPECT_EQ(Name, Folder + "/~fs171.bmp");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Name)));
  EXPECT_EQ(fs::file_size(Name), 0u);
  EXPECT_EQ(Source.MakeTempFileName(), Folder + "/~fs172.bmp");
  EXPECT_EQ(ReadFile(Path("victim")), Bytes{'v'});
  Services().Now = Clock;
  for (const auto& E : fs::directory_iterator(Folder)) fs::remove(E.path());
}

// Run in a child process by the test below: writes a stored file out and
// reports where, then ends the program.
TEST(FileSourceChild, WritesATemporaryFile) {
  const char* Report = std::getenv("FILESRC_CHILD_REPORT");
  if (!Report) GTEST_SKIP() << "only run as a child of PrivateFolderGoesWithTheProgram";
  // Never freed: the folder goes with the program anyway. Kept reachable so
  // that leak detection stays on in the child.
  static TFileSource* const Source = new TFileSource(nullptr);
  Source->SetExtension(".exe");
  const Bytes Plain = {1, 0, 0, 0, 'x'};
  TReadOnlyMemoryStream Data(Plain.data(), 5);
  Source->ReadData(&Data);
  std::ofstream(Report) << Source->FileName();
  // Asked to, waits to be ended by a signal.
  if (std::getenv("FILESRC_CHILD_WAIT"))
    for (;;) ::pause();
}

TEST_F(FileSourceTest, PrivateFolderGoesWithTheProgram) {
  const std::string Report = Path("report");
  const std::string Command = "FILESRC_CHILD_REPORT='" + Report + "' '" + fs::read_symlink("/proc/self/exe").string() +
                              "' --gtest_filter=FileSourceChild.* >/dev/null 2>&1";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  const Bytes Text = ReadFile(Report);
  const std::string Written(Text.begin(), Text.end());
  ASSERT_FALSE(Written.empty());
  EXPECT_NE(Written.find("/pixmira-setup-"), std::string::npos) << Written;
  EXPECT_FALSE(fs::exists(Written));
  EXPECT_FALSE(fs::exists(fs::path(Written).parent_path()));
}

// A setup ended by a signal (kill, Ctrl+C, a closed terminal) leaves no
// temporary folder either: it is removed, and the program still ends by that
// signal.
TEST_F(FileSourceTest, PrivateFolderGoesWhenASignalEndsTheProgram) {
  for (int Signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(Signal));
    const std::string Report = Path("report");
    fs::remove(Report);
    setenv("FILESRC_CHILD_REPORT", Report.c_str(), 1);
    setenv("FILESRC_CHILD_WAIT", "1", 1);
    const pid_t Child = Spawn({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=FileSourceChild.*"});
    unsetenv("FILESRC_CHILD_REPORT");
    unsetenv("FILESRC_CHILD_WAIT");
    ASSERT_GT(Child, 0);
    std::string Written;
    for (int I = 0; I < 3000 && Written.empty(); ++I) {
      const Bytes Text = ReadFile(Report);
      Written.assign(Text.begin(), Text.end());
      if (Written.empty()) ::usleep(10000);
    }
    ASSERT_TRUE(fs::exists(Written)) << Written;
    ::kill(Child, Signal);
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << Status;
    EXPECT_FALSE(fs::exists(Written));
    EXPECT_FALSE(fs::exists(fs::path(Written).parent_path()));
  }
}

// The build tool writes the same "FileData" as a C++ array.
TEST_F(FileSourceTest, StoreFileToolWritesTheData) {
  const std::string Tool = std::string(PIXMIRA_BINARY_DIR) + "/storefile";
  WriteFile(Path("in.bin"), {'a', 'b', 'c'});
  ASSERT_EQ(std::system(("'" + Tool + "' --raw '" + Path("in.bin") + "' '" + Path("out.cpp") + "' Data1").c_str()), 0);
  const Bytes Out = ReadFile(Path("out.cpp"));
  const std::string Text(Out.begin(), Out.end());
  EXPECT_NE(Text.find("const Byte Data1[] = {\n  3, 0, 0, 0, 97, 98, 99,\n};"), std::string::npos) << Text;
  EXPECT_NE(Text.find("const std::size_t Data1Size = 7;"), std::string::npos) << Text;
  // A missing file fails the build step rather than storing nothing.
  EXPECT_NE(std::system(("'" + Tool + "' '" + Path("gone") + "' '" + Path("out2.cpp") + "' X 2>/dev/null").c_str()), 0);
  EXPECT_FALSE(fs::exists(Path("out2.cpp")));
}

// The UnZip program kept in the setup window: written out to a private,
// runnable file identical to the system's, and able to list an archive.
TEST_F(FileSourceTest, StoredUnzipRuns) {
  TFileSource FileSource1(nullptr);
  FileSource1.SetName("FileSource1");
  FileSource1.SetDisplayLabel("UnZip");
  FileSource1.SetExtension(".exe");
  FileSource1.SetCompress(true);
  TReadOnlyMemoryStream Data(FileSource1FileData, static_cast<std::int64_t>(FileSource1FileDataSize));
  FileSource1.ReadData(&Data);
  const std::string Program = FileSource1.FileName();
  ASSERT_FALSE(Program.empty());
  EXPECT_EQ(ReadFile(Program), ReadFile("/usr/bin/unzip"));
  EXPECT_EQ(Mode(Program), 0700u);
  EXPECT_EQ(fs::path(Program).extension().string(), "");

  const std::string Command = "'" + Program + "' -l '" PIXMIRA_TEST_DATA "/setup/list.zip'";
  std::FILE* P = popen(Command.c_str(), "r");
  ASSERT_NE(P, nullptr);
  std::string Out;
  char Buf[256];
  while (std::size_t N = std::fread(Buf, 1, sizeof Buf, P)) Out.append(Buf, N);
  EXPECT_EQ(pclose(P), 0);
  EXPECT_NE(Out.find("readme.txt"), std::string::npos) << Out;
  EXPECT_NE(Out.find("notes two.txt"), std::string::npos) << Out;
  EXPECT_NE(Out.find("2 files"), std::string::npos) << Out;
}

}  // namespace
