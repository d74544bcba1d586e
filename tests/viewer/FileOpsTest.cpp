// The file list's file operations, in a temporary folder: on their own, then
// through the main window's handlers (delete, rename, drop on the outline).
#include "viewer/FileOps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Services.h"
#include "viewer/Main.h"
#include "tests/viewer/ViewerSandbox.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), {});
}

void WriteBmp(const fs::path& P, TColor Color) {
  TBitmap B;
  B.SetSize(4, 3);
  B.Fill(Color);
  B.SaveToFile(P.string());
}

TEST(FileOps, NameChecks) {
  struct Case {
    const char* Name;
    bool Good;
  };
  for (const Case C : {Case{"a.jpg", true}, Case{"two words.png", true}, Case{"a..b.gif", true},
                       Case{".hidden.bmp", true}, Case{"", false}, Case{"a/b.jpg", false},
                       Case{"/", false}, Case{".", false}, Case{"..", false}, Case{"../up.jpg", false}})
    EXPECT_EQ(NewNameProblem(C.Name).empty(), C.Good) << C.Name;
  EXPECT_FALSE(NewNameProblem(std::string("a\0b", 3)).empty());
  EXPECT_EQ(SelectionAfterRemoval(0), -1);
  EXPECT_EQ(SelectionAfterRemoval(4), 3);
  EXPECT_EQ(SelectionAfterRemoval(-1), -1);
}

class FileOpsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = CreatePrivateTempDir("pixmira-fileops-");
    fs::create_directories(fs::path(Dir) / "other");
    for (const char* N : {"a.bmp", "b.bmp", "c.bmp"}) std::ofstream(fs::path(Dir) / N) << N;
  }
  void TearDown() override {
    fs::remove_all(Dir);
    if (!Shm.empty()) fs::remove_all(Shm);
  }
  std::string At(const std::string& N) const { return (fs::path(Dir) / N).string(); }
  std::string Dir, Shm;
};

TEST_F(FileOpsFolder, RenameTable) {
  struct Case {
    const char* From;
    const char* To;
    bool Done, Unchanged;
    const char* Present;  // afterwards, with its content
  };
  const Case Cases[] = {
      {"a.bmp", "a.bmp", false, true, "a.bmp"},       // the same name: nothing
      {"a.bmp", "A.BMP", true, false, "A.BMP"},       // case only: renamed
      {"A.BMP", "b.bmp", false, false, "A.BMP"},      // an existing file: refused, both kept
      {"A.BMP", "x/y.bmp", false, false, "A.BMP"},    // "/": refused
      {"A.BMP", "..", false, false, "A.BMP"},         // refused
      {"A.BMP", "", false, false, "A.BMP"},           // refused
      {"A.BMP", "new name.bmp", true, false, "new name.bmp"},
      {"gone.bmp", "z.bmp", false, false, "new name.bmp"},  // the file is gone: said
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.From) + " -> " + C.To);
    const TFileOpResult R = RenamePictureFile(At(C.From), C.To);
    EXPECT_EQ(R.Done, C.Done);
    EXPECT_EQ(R.Unchanged, C.Unchanged);
    if (!R.Done && !R.Unchanged) EXPECT_EQ(R.Message.rfind("Can not rename file to\r\n", 0), 0u);
    if (R.Done) EXPECT_EQ(R.NewPath, At(C.To));
    EXPECT_EQ(ReadAll(At(C.Present)), "a.bmp");
  }
  EXPECT_EQ(ReadAll(At("b.bmp")), "b.bmp");
}

TEST_F(FileOpsFolder, MoveTable) {
  // Within its own folder: stays.
  TFileOpResult R = MovePictureFile(At("a.bmp"), Dir);
  EXPECT_TRUE(R.Unchanged);
  EXPECT_TRUE(fs::exists(At("a.bmp")));
  // To another folder.
  R = MovePictureFile(At("a.bmp"), At("other"));
  ASSERT_TRUE(R.Done);
  EXPECT_EQ(R.NewPath, At("other/a.bmp"));
  EXPECT_FALSE(fs::exists(At("a.bmp")));
  EXPECT_EQ(ReadAll(At("other/a.bmp")), "a.bmp");
  // Never over a file of the same name.
  std::ofstream(At("b2")) << "x";
  std::ofstream(At("other/b.bmp")) << "theirs";
  R = MovePictureFile(At("b.bmp"), At("other"));
  EXPECT_FALSE(R.Done);
  EXPECT_EQ(R.Message, "Can not move file to\r\n" + At("other"));
  EXPECT_EQ(ReadAll(At("b.bmp")), "b.bmp");
  EXPECT_EQ(ReadAll(At("other/b.bmp")), "theirs");
  // To a folder that is not there.
  EXPECT_FALSE(MovePictureFile(At("b.bmp"), At("nowhere")).Done);
  EXPECT_TRUE(fs::exists(At("b.bmp")));
  // To another file system: copied whole, then the original goes.
  if (fs::is_directory("/dev/shm")) {
    Shm = "/dev/shm/pixmira-fileops-" + std::to_string(::getpid());
    fs::create_directories(Shm);
    struct stat A, B;
    ASSERT_EQ(::stat(Dir.c_str(), &A), 0);
    ASSERT_EQ(::stat(Shm.c_str(), &B), 0);
    const std::string Big(300000, 'q');
    std::ofstream(At("c.bmp"), std::ios::binary | std::ios::trunc) << Big;
    R = MovePictureFile(At("c.bmp"), Shm);
    ASSERT_TRUE(R.Done) << R.Message << (A.st_dev == B.st_dev ? " (same file system)" : "");
    EXPECT_FALSE(fs::exists(At("c.bmp")));
    EXPECT_EQ(ReadAll(Shm + "/c.bmp"), Big);
    // Back, onto a name taken there: refused, both kept.
    std::ofstream(At("c.bmp")) << "new";
    EXPECT_FALSE(MovePictureFile(Shm + "/c.bmp", Dir).Done);
    EXPECT_EQ(ReadAll(Shm + "/c.bmp"), Big);
    EXPECT_EQ(ReadAll(At("c.bmp")), "new");
  }
}

// A move to another file system is a copy: like mv, it keeps the file's
// modification and access times and its mode, both ways.
TEST_F(FileOpsFolder, MoveToAnotherFileSystemKeepsTimesAndMode) {
  Shm = "/dev/shm/pixmira-fileops-" + std::to_string(::getpid());
  struct stat Here, There;
  if (!fs::is_directory("/dev/shm") || !fs::create_directories(Shm) || ::stat(Dir.c_str(), &Here) != 0 ||
      ::stat(Shm.c_str(), &There) != 0 || Here.st_dev == There.st_dev)
    GTEST_SKIP() << "no second file system beside the temporary folder (/dev/shm)";
  const struct {
    const char* Name;
    mode_t Mode;
    time_t Modified, Accessed;  // seconds since 1970
  } Cases[] = {{"old.bmp", 0640, 946684800, 978307200}, {"run.bmp", 0755, 1234567890, 1234567999},
               {"shared.bmp", 02775, 1600000000, 1500000000}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::ofstream(At(C.Name)) << C.Name;
    ASSERT_EQ(::chmod(At(C.Name).c_str(), C.Mode), 0);
    const struct timespec Times[2] = {{C.Accessed, 123456789}, {C.Modified, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, At(C.Name).c_str(), Times, 0), 0);
    std::string Path = At(C.Name);
    for (const std::string& To : {Shm, Dir}) {
      const TFileOpResult R = MovePictureFile(Path, To);
      ASSERT_TRUE(R.Done) << R.Message;
      Path = R.NewPath;
      struct stat St;
      ASSERT_EQ(::stat(Path.c_str(), &St), 0);
      EXPECT_EQ(St.st_mode & 07777, C.Mode);
      EXPECT_EQ(St.st_mtim.tv_sec, C.Modified);
      EXPECT_EQ(St.st_mtim.tv_nsec, 987654321);
      EXPECT_EQ(St.st_atim.tv_sec, C.Accessed);
    }
    // Read only now: reading sets the access time.
    EXPECT_EQ(ReadAll(Path), C.Name);
  }
}

TEST_F(FileOpsFolder, Delete) {
  EXPECT_TRUE(DeletePictureFile(At("a.bmp")).Done);
  EXPECT_FALSE(fs::exists(At("a.bmp")));
  const TFileOpResult R = DeletePictureFile(At("a.bmp"));
  EXPECT_FALSE(R.Done);
  EXPECT_EQ(R.Message, "Can not delete file!");
  EXPECT_FALSE(DeletePictureFile(At("other")).Done);  // never a folder
  EXPECT_TRUE(fs::is_directory(At("other")));
}

// The main window over a folder of six pictures.
class FileOpsWindow : public ::testing::Test, protected TViewerSandbox {
 protected:
  FileOpsWindow() : TViewerSandbox("pixmira-fileopswin-") {}
  void SetUp() override {
    for (const char* D : {"pics/sub", "pics/zother"}) fs::create_directories(Root / D);
    for (const char* N : {"p1.bmp", "p2.bmp", "p3.bmp", "p4.bmp", "p5.bmp", "p6.bmp"})
      WriteBmp(Pics() / N, clRed);
    DialogServices().InputQuery = [this](const std::string& Caption, const std::string& Prompt,
                                          std::string& Value) {
      Asked.push_back(Caption + "|" + Prompt + "|" + Value);
      Value = Reply;
      return true;
    };
    W = NewMainWindow();
    W->DirBox->SetDirectory(Pics().string());
  }
  void TearDown() override { delete W; }
  fs::path Pics() const { return Root / "pics"; }
  void Select(int I) {
    W->FileBox1->SetItemIndex(I);
    W->FileBox1Change(W);
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> L;
    for (int I = 0; I < W->FileBox1->Items()->Count(); ++I) L.push_back(W->FileBox1->GetItemFileName(I));
    return L;
  }
  // The outline item of a folder, -1 when not shown.
  int ItemOf(const std::string& Path) const {
    for (int I = 0; I < W->DirBox->ItemCount(); ++I)
      if (W->DirBox->Items(I)->FullPath() == Path) return I;
    return -1;
  }
  std::string Reply;
  TForm1* W = nullptr;
  std::vector<std::string> Asked;
};

TEST_F(FileOpsWindow, DeleteFirstThenFifth) {
  Select(0);
  W->Delete1Click(W);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"p2.bmp", "p3.bmp", "p4.bmp", "p5.bmp", "p6.bmp"}));
  EXPECT_EQ(W->FileBox1->ItemIndex(), -1);
  EXPECT_EQ(W->Panel8->Caption(), Pics().string());
  Select(4);  // p6, the fifth
  W->Delete1Click(W);
  EXPECT_FALSE(fs::exists(Pics() / "p6.bmp"));
  EXPECT_EQ(W->FileBox1->ItemIndex(), 3);
  EXPECT_EQ(W->FileBox1->FileName(), (Pics() / "p5.bmp").string());
  EXPECT_TRUE(Messages.empty());
  // Nothing selected: nothing happens.
  Select(-1);
  W->Delete1Click(W);
  EXPECT_EQ(Listed().size(), 4u);
}

TEST_F(FileOpsWindow, RenameFollowsTheNewName) {
  Select(1);
  Reply = "p2.bmp";  // the same text
  W->Rename1Click(W);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], "Rename File|Enter new name:|p2.bmp");
  EXPECT_EQ(W->FileBox1->ItemIndex(), 1);
  Reply = "P2.BMP";  // case only
  W->Rename1Click(W);
  EXPECT_TRUE(fs::exists(Pics() / "P2.BMP"));
  EXPECT_FALSE(fs::exists(Pics() / "p2.bmp"));
  EXPECT_EQ(W->FileBox1->FileName(), (Pics() / "P2.BMP").string());
  Reply = "p3.bmp";  // taken
  W->Rename1Click(W);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("exists"), std::string::npos);
  EXPECT_TRUE(fs::exists(Pics() / "P2.BMP"));
  Reply = "../out.bmp";
  W->Rename1Click(W);
  EXPECT_EQ(Messages.size(), 2u);
  EXPECT_FALSE(fs::exists(Root / "out.bmp"));
  Reply = "zz.bmp";
  W->Rename1Click(W);
  EXPECT_EQ(W->FileBox1->FileName(), (Pics() / "zz.bmp").string());
  EXPECT_EQ(Listed().back(), "zz.bmp");
}

TEST_F(FileOpsWindow, DropOnAnotherFolderMovesTheFile) {
  const int Sub = ItemOf((Pics() / "sub").string());
  const int Here = ItemOf(Pics().string());
  ASSERT_GE(Sub, 0);
  ASSERT_GE(Here, 0);
  Select(2);  // p3
  // Only a file list is accepted.
  bool Accept = true;
  W->DirBoxDragOver(W->DirBox, W->Zoom, 5, 5, dsDragMove, Accept);
  EXPECT_FALSE(Accept);
  W->DirBoxDragOver(W->DirBox, W->FileBox1, 5, 5, dsDragMove, Accept);
  EXPECT_TRUE(Accept);
  // A drop on empty space does nothing.
  W->DirBoxDragDrop(W->DirBox, W->FileBox1, 5, 100000);
  EXPECT_TRUE(fs::exists(Pics() / "p3.bmp"));
  EXPECT_TRUE(Messages.empty());
  // The drop lands where the item is: found through the outline's own
  // geometry by scanning its rows.
  int DropY = -1;
  for (int Y = 0; Y < W->DirBox->Height() && DropY < 0; ++Y)
    if (W->DirBox->GetItem(20, Y) == Sub) DropY = Y;
  if (DropY < 0) GTEST_SKIP() << "the outline lays out no rows without a screen";
  W->DirBoxDragDrop(W->DirBox, W->FileBox1, 20, DropY);
  EXPECT_FALSE(fs::exists(Pics() / "p3.bmp"));
  EXPECT_TRUE(fs::exists(Pics() / "sub" / "p3.bmp"));
  EXPECT_EQ(Listed().size(), 5u);
  EXPECT_EQ(W->FileBox1->ItemIndex(), 1);
  EXPECT_TRUE(Messages.empty());
}

}  // namespace
