// The file list's file operations, in a temporary folder: on their own, then
// through the main window's handlers (delete, rename, drop on the outline).
#include "viewer/FileOps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/FileNames.h"
#include "platform/core/Services.h"
#include "support/StubOpener.h"
#include "support/XDrive.h"
#include "support/XSession.h"
#include "viewer/Main.h"
#include "tests/viewer/ViewerSandbox.h"

namespace {

namespace fs = std::filesystem;

// Puts a service slot back as it was when the test leaves, however it leaves.
template <class T>
struct TPutBack {
  explicit TPutBack(T& S) : Slot(S), Saved(S) {}
  ~TPutBack() { Slot = Saved; }
  T& Slot;
  const T Saved;
};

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
    // Deleted files go to a Trash of the folder's own.
    SavedTrash = Services().MoveToTrash;
    if (const char* Data = std::getenv("XDG_DATA_HOME")) SavedDataHome = Data;
    setenv("XDG_DATA_HOME", At("data").c_str(), 1);
  }
  void TearDown() override {
    Services().MoveToTrash = SavedTrash;
    if (SavedDataHome) setenv("XDG_DATA_HOME", SavedDataHome->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    fs::remove_all(Dir);
    if (!Shm.empty()) fs::remove_all(Shm);
  }
  decltype(Services().MoveToTrash) SavedTrash;
  std::optional<std::string> SavedDataHome;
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
    if (!R.Done && !R.Unchanged) {
      EXPECT_EQ(R.Message.rfind("Can not rename file to\r\n", 0), 0u);
    }
    if (R.Done) {
      EXPECT_EQ(R.NewPath, At(C.To));
    }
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

// Delete moves the file to the Trash; only where no Trash takes it is the
// user asked, and only a yes deletes it for good.
TEST_F(FileOpsFolder, DeleteGoesToTheTrashAndAsksWhereThereIsNone) {
  const struct {
    const char* Name;
    std::optional<TTrashOutcome> Trash;  // a stand-in's answer; none: the real Trash
    int Answer;                          // to the question: 1 yes, 0 no, -1 no one to ask
    bool Asked, Gone, InTrash, Done, Unchanged;
  } Cases[] = {
      {"a.bmp", std::nullopt, 1, false, true, true, true, false},
      {"b.bmp", TTrashOutcome::NoTrash, 0, true, false, false, false, true},
      {"b.bmp", TTrashOutcome::NoTrash, -1, false, false, false, false, true},
      {"b.bmp", TTrashOutcome::NoTrash, 1, true, true, false, true, false},
      {"c.bmp", TTrashOutcome::Failed, 1, false, false, false, false, false},
      {"gone.bmp", std::nullopt, 1, false, true, false, false, false},
      {"other", std::nullopt, 1, false, false, false, false, false},  // never a folder
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + (C.Trash ? " with a stand-in Trash" : ""));
    Services().MoveToTrash = SavedTrash;
    if (C.Trash) Services().MoveToTrash = [&C](const std::string&) { return *C.Trash; };
    bool Asked = false;
    const std::function<bool()> Question = [&] {
      Asked = true;
      return C.Answer == 1;
    };
    const TFileOpResult R = DeletePictureFile(At(C.Name), C.Answer < 0 ? nullptr : Question);
    EXPECT_EQ(Asked, C.Asked);
    EXPECT_EQ(R.Done, C.Done);
    EXPECT_EQ(R.Unchanged, C.Unchanged);
    EXPECT_EQ(R.Message, C.Done || C.Unchanged ? "" : "Can not delete file!");
    EXPECT_EQ(fs::exists(At(C.Name)), !C.Gone);
    EXPECT_EQ(fs::exists(At("data/Trash/files/") + C.Name), C.InTrash);
  }
  EXPECT_EQ(ReadAll(At("data/Trash/files/a.bmp")), "a.bmp");
  EXPECT_TRUE(fs::is_directory(At("other")));
  EXPECT_EQ(DeleteForGoodQuestion(At("b.bmp")), "b.bmp\r\ncan not be moved to the Trash.\r\nDelete it for good?");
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
      Value = Edit ? Edit(Value) : Reply;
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
  // The index of the item named Name, -1 when not listed.
  int IndexOf(const std::string& Name) const {
    const std::vector<std::string> L = Listed();
    for (size_t I = 0; I < L.size(); ++I)
      if (L[I] == Name) return int(I);
    return -1;
  }
  std::string Reply;
  // When set, what the user makes of the text shown (else Reply).
  std::function<std::string(const std::string&)> Edit;
  TForm1* W = nullptr;
  std::vector<std::string> Asked;
};

TEST_F(FileOpsWindow, DeleteFirstThenFifth) {
  Select(0);
  W->Delete1Click(W);
  // In the Trash, with where it came from.
  EXPECT_TRUE(fs::exists(Root / "data/Trash/files/p1.bmp"));
  EXPECT_TRUE(fs::exists(Root / "data/Trash/info/p1.bmp.trashinfo"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"p2.bmp", "p3.bmp", "p4.bmp", "p5.bmp", "p6.bmp"}));
  EXPECT_EQ(W->FileBox1->ItemIndex(), -1);
  EXPECT_EQ(W->Panel8->Caption(), Pics().string());
  Select(4);  // p6, the fifth
  W->Delete1Click(W);
  EXPECT_FALSE(fs::exists(Pics() / "p6.bmp"));
  EXPECT_TRUE(fs::exists(Root / "data/Trash/files/p6.bmp"));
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

// Where no Trash takes the file the user is asked: No leaves the file, the
// list and the selection; Yes deletes it for good. A file that cannot be
// moved at all is said, as any failed delete.
TEST_F(FileOpsWindow, DeleteWithoutATrashAsksFirst) {
  const TPutBack Saved(Services().MoveToTrash);
  TTrashOutcome Trash = TTrashOutcome::NoTrash;
  Services().MoveToTrash = [&Trash](const std::string&) { return Trash; };
  Select(2);  // p3
  MessageAnswer = idNo;
  W->Delete1Click(W);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], DeleteForGoodQuestion((Pics() / "p3.bmp").string()));
  EXPECT_TRUE(fs::exists(Pics() / "p3.bmp"));
  EXPECT_EQ(Listed().size(), 6u);
  EXPECT_EQ(W->FileBox1->ItemIndex(), 2);
  MessageAnswer = idYes;
  W->Delete1Click(W);
  EXPECT_EQ(Messages.size(), 2u);
  EXPECT_FALSE(fs::exists(Pics() / "p3.bmp"));
  EXPECT_FALSE(fs::exists(Root / "data/Trash/files/p3.bmp"));
  EXPECT_EQ(W->FileBox1->ItemIndex(), 1);
  EXPECT_EQ(W->Panel8->Caption(), (Pics() / "p2.bmp").string());
  Trash = TTrashOutcome::Failed;
  W->Delete1Click(W);
  ASSERT_EQ(Messages.size(), 3u);
  EXPECT_EQ(Messages[2], "Can not delete file!");
  EXPECT_TRUE(fs::exists(Pics() / "p2.bmp"));
  EXPECT_EQ(W->FileBox1->ItemIndex(), 1);
}

const std::string Shown = "\xEF\xBF\xBD";  // U+FFFD, what a stray byte is shown as

// Rename on names that are not valid UTF-8: the user sees them decoded; an
// unedited answer changes nothing, and an edit keeps the bytes of every
// part the user did not touch.
TEST_F(FileOpsWindow, RenameKeepsTheBytesOfAName) {
  const auto Insert = [](const std::string& What) {
    return [What](const std::string& S) { return S.substr(0, S.size() - 4) + What + S.substr(S.size() - 4); };
  };
  const struct {
    std::string Name, ShownAs;
    std::function<std::string(const std::string&)> Edit;
    std::string Want;
  } Cases[] = {
      {"bad\xff\xfename.bmp", "bad" + Shown + Shown + "name.bmp", [](const std::string& S) { return S; },
       "bad\xff\xfename.bmp"},
      {"bad\xff\xfename.bmp", "bad" + Shown + Shown + "name.bmp", Insert(" 2"), "bad\xff\xfename 2.bmp"},
      {"caf\xe9.bmp", "caf" + Shown + ".bmp", [](const std::string& S) { return "old " + S; }, "old caf\xe9.bmp"},
      {"\x80\x81.bmp", Shown + Shown + ".bmp", [](const std::string& S) { return S.substr(0, S.size() - 3) + "BMP"; },
       "\x80\x81.BMP"},
      {"cut\xe2\x82.bmp", "cut" + Shown + Shown + ".bmp", [](const std::string& S) { return S; },
       "cut\xe2\x82.bmp"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.ShownAs);
    WriteBmp(Pics() / C.Name, clBlue);
    W->FileBox1->Update();
    Select(IndexOf(C.Name));
    ASSERT_GE(W->FileBox1->ItemIndex(), 0);
    struct stat Before;
    ASSERT_EQ(::stat((Pics() / C.Name).c_str(), &Before), 0);
    Asked.clear();
    Edit = C.Edit;
    W->Rename1Click(W);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], "Rename File|Enter new name:|" + C.ShownAs);
    struct stat After;
    ASSERT_EQ(::stat((Pics() / C.Want).c_str(), &After), 0);
    EXPECT_EQ(After.st_ino, Before.st_ino);
    EXPECT_EQ(fs::exists(Pics() / C.Name), C.Name == C.Want);
    EXPECT_EQ(W->FileBox1->FileName(), (Pics() / C.Want).string());
    EXPECT_TRUE(Messages.empty());
    fs::remove(Pics() / C.Want);
  }
  // Nothing was ever written under a decoded name.
  for (const auto& E : fs::directory_iterator(Pics()))
    EXPECT_EQ(E.path().filename().string().find(Shown), std::string::npos) << E.path();
}

// A name that is not valid UTF-8 through every road that takes a name from
// the list to the file system: the command line, the list's selection by
// name, the move to another folder, the Trash, saving under a proposed name
// and the opener.
TEST_F(FileOpsWindow, OddNamesReachTheFileSystemAsTheyAre) {
  for (const char* N : {"x\xfe.bmp", "x\xff.bmp", "a\xff b.bmp"}) WriteBmp(Pics() / N, clGreen);
  fs::create_directories(Pics() / "sub\xfe");
  fs::create_directories(Pics() / "sub\xfd");
  delete W;
  W = nullptr;
  // The command line names one of two files shown alike.
  Arg = (Pics() / "x\xff.bmp").string();
  W = NewMainWindow();
  EXPECT_EQ(W->FileBox1->FileName(), (Pics() / "x\xff.bmp").string());
  EXPECT_EQ(W->Panel8->Caption(), (Pics() / "x\xff.bmp").string());
  delete W;
  // A name that is not there selects none of those shown like it.
  Arg = (Pics() / "x\xfd.bmp").string();
  W = NewMainWindow();
  EXPECT_EQ(W->FileBox1->ItemIndex(), -1);
  // Found without regard to case, but never as another byte.
  delete W;
  Arg = (Pics() / "X\xFE.BMP").string();
  W = NewMainWindow();
  EXPECT_EQ(W->FileBox1->FileName(), (Pics() / "x\xfe.bmp").string());

  // The outline holds the folders' own names: a move lands in the one.
  EXPECT_GE(ItemOf((Pics() / "sub\xfe").string()), 0);
  TFileOpResult Moved = MovePictureFile((Pics() / "x\xfe.bmp").string(), (Pics() / "sub\xfe").string());
  ASSERT_TRUE(Moved.Done) << Moved.Message;
  EXPECT_TRUE(fs::exists(Pics() / "sub\xfe" / "x\xfe.bmp"));
  EXPECT_TRUE(fs::is_empty(Pics() / "sub\xfd"));
  W->FileBox1->Update();

  // To the Trash under its own bytes, its note escaped.
  Select(IndexOf("a\xff b.bmp"));
  W->Delete1Click(W);
  EXPECT_TRUE(fs::exists(Root / "data/Trash/files/a\xff b.bmp"));
  std::ifstream Note(Root / "data/Trash/info/a\xff b.bmp.trashinfo");
  std::string Line;
  std::getline(Note, Line);
  std::getline(Note, Line);
  EXPECT_EQ(Line, "Path=" + fs::canonical(Pics()).string() + "/a%FF%20b.bmp");

  // Saved as PNG: the dialog shows the proposed name decoded and the user
  // takes it; the file is written under the selected file's bytes.
  Select(IndexOf("x\xff.bmp"));
  std::vector<std::string> Proposed;
  const TPutBack SavedChooser(DialogServices().ChooseFile);
  DialogServices().ChooseFile = [&Proposed](TOpenDialog& D) {
    Proposed.push_back(D.ProposedPath());
    D.SetFileName(ShownName(D.ProposedPath()));
    return true;
  };
  W->PNG1Click(W);
  ASSERT_EQ(Proposed.size(), 1u);
  EXPECT_EQ(ExtractFileName(Proposed[0]), "x\xff.png");
  EXPECT_TRUE(fs::exists(Pics() / "x\xff.png"));
  EXPECT_FALSE(fs::exists(Pics() / ("x" + Shown + ".png")));

  // The opener gets the bytes.
  TStubOpener Opener;
  Select(IndexOf("x\xff.bmp"));
  W->FileBox1DblClick(W);
  EXPECT_TRUE(WaitUntil([&] { return !Opener.Opened().empty(); }));
  EXPECT_EQ(Opener.Opened(), std::vector<std::string>{(Pics() / "x\xff.bmp").string()});
  EXPECT_TRUE(Messages.empty());
}

// When the desktop's opener finds no program for the file, or fails, the
// status line says so once it has ended; an opened file leaves it alone.
TEST_F(FileOpsWindow, TheOpenerFindingNoProgramIsSaid) {
  const TPutBack Saved(Services().ShellOpen);
  const auto Real = Saved.Saved;
  int Told = 0;
  Services().ShellOpen = [&](const std::string& T, const std::string& V, const TOpenDone& Done) {
    return Real(T, V, [&Told, Done](TOpenOutcome O) {
      Done(O);
      ++Told;
    });
  };
  const struct {
    int Exit;
    std::string Status;  // "" for the status line as it was
  } Cases[] = {{3, "No program is set to open p2.bmp"}, {4, "p2.bmp could not be opened"}, {0, ""}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Exit);
    TStubOpener Opener(C.Exit);
    Select(1);
    const std::string Before = W->Panel9->Caption();
    W->FileBox1DblClick(W);
    const int Want = Told + 1;
    ASSERT_TRUE(WaitUntil([&] { return Told == Want; }));
    EXPECT_EQ(W->Panel9->Caption(), C.Status.empty() ? Before : C.Status);
  }
  // The desktop's own opener, with nothing to open a picture with.
  if (HaveProgram("xdg-open")) {
    TNoHandlerDesktop Desktop(Root.string());
    Select(1);
    W->FileBox1DblClick(W);
    const int Want = Told + 1;
    ASSERT_TRUE(WaitUntil([&] { return Told == Want; }, 60000));
    EXPECT_EQ(W->Panel9->Caption(), "No program is set to open p2.bmp");
  }
  // An opener that ends after the window has gone: nothing is said.
  fs::create_directories(Root / "slow");
  std::ofstream(Root / "slow/xdg-open") << "#!/bin/sh\nwhile [ ! -e '" + (Root / "slow/go").string() +
                                               "' ]; do sleep 0.01; done\nexit 3\n";
  fs::permissions(Root / "slow/xdg-open", fs::perms::owner_all);
  const std::string Path = std::getenv("PATH");
  setenv("PATH", ((Root / "slow").string() + ":" + Path).c_str(), 1);
  Select(1);
  W->FileBox1DblClick(W);
  setenv("PATH", Path.c_str(), 1);
  delete W;
  W = nullptr;
  const int Want = Told + 1;
  std::ofstream(Root / "slow/go") << "";
  EXPECT_TRUE(WaitUntil([&] { return Told == Want; }));
  EXPECT_TRUE(Messages.empty());
}

}  // namespace
