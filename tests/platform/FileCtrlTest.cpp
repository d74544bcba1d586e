/*
 * Checks the file list, filter and drive boxes against a real folder made for each test. The
 * fixture fills it with names that a mask would match but the list must leave out: a subfolder
 * called d.gif, a FIFO called pipe.png and a dot-file, beside files whose case differs. The list
 * box's mask, folder, file type and selection settle what it shows and what FileName returns. A
 * failed folder change keeps the previous state. The filter box turns its caption|mask string into
 * masks that it passes to an attached list.
 */
#include "platform/gui/FileCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Classes.h"

namespace {

namespace fs = std::filesystem;

class FileCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps separate processes apart and the test name keeps tests apart; remove_all
    // clears anything left from an earlier run with the same name.
    Dir = fs::temp_directory_path() /
          ("pixmira-filectrl-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir / "d.gif");
    for (const char* Name : {"b.bmp", "A.GIF", "c.txt", ".hidden.png", "Zebra.png", "apple.PNG"})
      std::ofstream((Dir / Name).string()) << "x";
    ::mkfifo((Dir / "pipe.png").c_str(), 0600);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::vector<std::string> ItemsOf(TStrings* S) {
    std::vector<std::string> V;
    for (int I = 0; I < S->Count(); ++I) V.push_back(S->Strings(I));
    return V;
  }
  fs::path Dir;
};

TEST_F(FileCtrlTest, ListsMatchingRegularFilesSortedWithoutCase) {
  TFileListBox L(nullptr);
  int Changes = 0;
  L.OnChange = [&](TObject*) { ++Changes; };
  // The mask repeats gif in both cases and ends with ';', yet each file is listed once and the
  // empty pattern adds nothing.
  L.SetMask("*.bmp;*.gif;*.png;*.GIF;");
  L.SetDirectory(Dir.string());
  // The count is 2, one change for each of the two setter calls above.
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(L.Directory(), Dir.string());
  // No folder (d.gif), no FIFO (pipe.png), no dot-file, each name once.
  EXPECT_EQ(ItemsOf(L.Items()),
            (std::vector<std::string>{"A.GIF", "apple.PNG", "b.bmp", "Zebra.png"}));
  // Listing selects nothing, so FileName stays empty until an index is set.
  EXPECT_EQ(L.ItemIndex(), -1);
  EXPECT_EQ(L.FileName(), "");
  L.SetItemIndex(1);
  EXPECT_EQ(L.FileName(), Dir.string() + "/apple.PNG");

  // Allowing hidden files adds .hidden.png, which sorts first, and counts as one more change.
  L.SetFileType(ftNormal | ftHidden);
  EXPECT_EQ(ItemsOf(L.Items()), (std::vector<std::string>{".hidden.png", "A.GIF", "apple.PNG",
                                                          "b.bmp", "Zebra.png"}));
  EXPECT_EQ(Changes, 3);
}

TEST_F(FileCtrlTest, MissingFolderKeepsTheList) {
  TFileListBox L(nullptr);
  L.SetMask("*.bmp");
  L.SetDirectory(Dir.string());
  ASSERT_EQ(L.Items()->Count(), 1);
  L.SetItemIndex(0);
  // The missing folder throws EInOutError, and the items, the folder and the selection all stay as
  // they were.
  EXPECT_THROW(L.SetDirectory((Dir / "gone").string()), EInOutError);
  EXPECT_EQ(L.Items()->Count(), 1);
  // The folder stays the one the list shows.
  EXPECT_EQ(L.Directory(), Dir.string());
  EXPECT_EQ(L.FileName(), (Dir / "b.bmp").string());
  EXPECT_THROW(L.SetFileName((Dir / "gone" / "b.bmp").string()), EInOutError);
  EXPECT_EQ(L.Directory(), Dir.string());
}

TEST_F(FileCtrlTest, SetFileNameSelects) {
  TFileListBox L(nullptr);
  L.SetMask("*.*");
  L.SetFileName((Dir / "b.bmp").string());
  EXPECT_EQ(L.Directory(), Dir.string());
  EXPECT_EQ(L.FileName(), (Dir / "b.bmp").string());
  // Found without regard to case, but a byte that is not UTF-8 stands for
  // itself only: two names shown alike are two names.
  for (const char* N : {"x\xfe.bmp", "x\xff.bmp"}) std::ofstream((Dir / N).string()) << "x";
  L.Update();
  const struct {
    const char* Asked;
    const char* Selected;  // "" for none
  } Cases[] = {{"x\xff.bmp", "x\xff.bmp"}, {"X\xFE.BMP", "x\xfe.bmp"}, {"x\xfd.bmp", ""}, {"B.BMP", "b.bmp"}};
  for (const auto& C : Cases) {
    L.SetFileName((Dir / C.Asked).string());
    EXPECT_EQ(L.FileName(), *C.Selected ? (Dir / C.Selected).string() : "") << C.Asked;
  }
}

TEST_F(FileCtrlTest, FilterBoxMasks) {
  TFilterComboBox F(nullptr);
  // Captions and masks alternate; the third mask is kept exactly as written, trailing ';'
  // included.
  F.SetFilter("Bitmaps|*.bmp|GIF Files|*.gif|All Images|*.bmp;*.gif;*png;");
  EXPECT_EQ(ItemsOf(F.Items()), (std::vector<std::string>{"Bitmaps", "GIF Files", "All Images"}));
  EXPECT_EQ(F.ItemIndex(), 0);
  EXPECT_EQ(F.Mask(), "*.bmp");
  F.SetItemIndex(2);
  EXPECT_EQ(F.Mask(), "*.bmp;*.gif;*png;");
  // An index with no item gives the match-all mask *.*.
  F.SetItemIndex(7);
  EXPECT_EQ(F.Mask(), "*.*");

  TFileListBox L(nullptr);
  L.SetDirectory(Dir.string());
  F.SetItemIndex(1);
  // Attaching the list passes it the current mask, so it lists again with only A.GIF.
  F.SetFileList(&L);
  EXPECT_EQ(L.Mask(), "*.gif");
  EXPECT_EQ(ItemsOf(L.Items()), (std::vector<std::string>{"A.GIF"}));
}

TEST(DriveBox, MountPoints) {
  std::vector<std::string> M = MountPoints();
  ASSERT_FALSE(M.empty());
  // The root comes first, and each mount point is its own mount point.
  EXPECT_EQ(M[0], "/");
  EXPECT_EQ(MountPointOf("/"), "/");
  for (const std::string& P : M) EXPECT_EQ(MountPointOf(P), P);

  TDriveComboBox D(nullptr);
  int Changes = 0;
  D.OnChange = [&](TObject*) { ++Changes; };
  D.SetDrive("/");
  const int AfterRoot = Changes;
  D.SetDrive("/");
  // Setting the drive already shown fires no OnChange.
  EXPECT_EQ(Changes, AfterRoot);
  EXPECT_EQ(D.Drive(), "/");
  EXPECT_EQ(D.Items()->Strings(D.ItemIndex()), "/");
}

}  // namespace
