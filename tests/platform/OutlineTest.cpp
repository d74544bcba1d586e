/*
 * Tests TOutline, a tree whose nodes can also be reached by a flat index in tree order, and
 * TDirectoryOutline, which builds that tree from folders on disk. The plain outline tests add,
 * select, expand, collapse and delete nodes. After random changes they check that Items and Index
 * agree with a recursive walk of the tree. The directory tests build a temporary folder tree in
 * SetUp, point the outline at a folder, and check which folders are listed and in what order, when
 * each folder is read (seen through FindAllObserver), and which errors are raised.
 */
#include "platform/gui/Outline.h"
#include "platform/gui/FileCtrl.h"
#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <random>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Indexes follow tree order, not the order of adding. C: is 0, Pics 1 and Holiday 2, so Work is 3
// although it was added last. A root is at level 1, so Holiday is at level 3.
TEST(Outline, ItemsLevelsAndPaths) {
  TOutline O(nullptr);
  O.SetItemSeparator("\\");
  const int Root = O.AddChild(nullptr, "C:");
  TOutlineNode* R = O.Items(Root);
  O.AddChild(R, "Pics");
  // Index 1 is Pics at this point, so Holiday becomes its child.
  O.AddChild(O.Items(1), "Holiday");
  O.AddChild(R, "Work");
  ASSERT_EQ(O.ItemCount(), 4);
  EXPECT_EQ(O.Items(2)->Text(), "Holiday");
  EXPECT_EQ(O.Items(2)->Level(), 3);
  EXPECT_EQ(O.Items(3)->Text(), "Work");
  EXPECT_EQ(O.Items(3)->Index(), 3);
  EXPECT_EQ(O.Items(2)->FullPath(), "C:\\Pics\\Holiday");
  // Index 4 is one past the last item, so Items raises EListError.
  EXPECT_THROW(O.Items(4), EListError);

  EXPECT_EQ(O.SelectedItem(), -1);
  O.SetSelectedItem(2);
  EXPECT_EQ(O.SelectedItem(), 2);
  O.Items(1)->Expand();
  EXPECT_TRUE(O.Items(1)->Expanded());
  O.FullCollapse();
  EXPECT_FALSE(O.Items(1)->Expanded());

  // Deleting Pics takes its child Holiday with it, leaving C: and Work: 4 - 2 = 2.
  O.Delete(O.Items(1));
  EXPECT_EQ(O.ItemCount(), 2);
  O.Clear();
  EXPECT_EQ(O.ItemCount(), 0);
}

// Tree order by a plain walk, to check the outline's own bookkeeping.
void Walk(TOutlineNode* N, std::vector<TOutlineNode*>& Out) {
  // Appends N, then each child's whole subtree, depth first: the order the outline's indexes must
  // match.
  Out.push_back(N);
  for (int I = 0; I < N->ChildCount(); ++I) Walk(N->Child(I), Out);
}

std::vector<TOutlineNode*> TreeOrder(const TOutline& O, const std::vector<TOutlineNode*>& Roots) {
  std::vector<TOutlineNode*> All;
  for (TOutlineNode* R : Roots) Walk(R, All);
  // A count mismatch means the outline holds nodes not reachable from the recorded roots, or is
  // missing some.
  EXPECT_EQ(O.ItemCount(), static_cast<int>(All.size()));
  return All;
}

// Items added anywhere (to the same parent many times, to the middle of the
// tree, new roots) and deleted: every index AddChild returns, Items and
// Index agree with the tree order throughout.
TEST(Outline, IndexesFollowEveryChange) {
  TOutline O(nullptr);
  std::vector<TOutlineNode*> Roots;
  std::mt19937 Rng(7);
  // Checks every index both ways: Items(I) must be the I-th node of the walk, and that node's
  // Index must be I.
  auto Check = [&] {
    const std::vector<TOutlineNode*> All = TreeOrder(O, Roots);
    for (int I = 0; I < static_cast<int>(All.size()); ++I) {
      ASSERT_EQ(O.Items(I), All[I]) << I;
      ASSERT_EQ(All[I]->Index(), I);
    }
  };
  // The fixed seed 7 makes the 600 steps the same on every run.
  for (int Step = 0; Step < 600; ++Step) {
    const std::vector<TOutlineNode*> All = TreeOrder(O, Roots);
    // Pick 0 (about one time in ten) adds a root, and 1 deletes a node once more than three exist.
    // Any other value adds children.
    const unsigned Pick = Rng() % 10;
    if (All.empty() || Pick == 0) {
      const int At = O.AddChild(nullptr, "root" + std::to_string(Step));
      Roots.push_back(O.Items(At));
      // A new root follows every existing node, so its index equals the count before the add.
      ASSERT_EQ(At, static_cast<int>(All.size()));
    } else if (Pick == 1 && All.size() > 3) {
      TOutlineNode* Gone = All[Rng() % All.size()];
      // A deleted root must leave Roots too, or TreeOrder would walk a freed node.
      if (!Gone->Parent()) Roots.erase(std::find(Roots.begin(), Roots.end(), Gone));
      O.Delete(Gone);
    } else {
      // Runs of children for one parent, as a folder's sub-folders come.
      TOutlineNode* Parent = All[Rng() % All.size()];
      // K starts anywhere from 0 to 3 and runs to 3, so one to four children go to the same
      // parent.
      for (unsigned K = Rng() % 4; K < 4; ++K) {
        const int At = O.AddChild(Parent, "n" + std::to_string(Step) + "." + std::to_string(K));
        // The new child is expected last among its parent's children, and the returned index must
        // point at it.
        TOutlineNode* Added = Parent->Child(Parent->ChildCount() - 1);
        ASSERT_EQ(O.Items(At), Added);
      }
    }
    // The full check walks the whole tree, so it runs only every 50 steps.
    if (Step % 50 == 0) Check();
  }
  Check();
  O.Clear();
  EXPECT_EQ(O.ItemCount(), 0);
}

class DirectoryOutlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder by process id keeps separate test processes apart. remove_all clears
    // anything left by an earlier run with the same id. The leading dot makes .secret hidden.
    Dir = fs::temp_directory_path() / ("pixmira-outline-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    for (const char* D : {"gamma", "Beta", "alpha/one", ".secret/inner", "Beta/deep"})
      fs::create_directories(Dir / D);
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

TEST_F(DirectoryOutlineTest, OpensDownToTheFolder) {
  TDirectoryOutline O(nullptr);
  int Changes = 0;
  O.OnChange = [&](TObject*) { ++Changes; };
  // The trailing slash is dropped in Directory, and OnChange fires once for the whole change.
  O.SetDirectory((Dir / "Beta").string() + "/");
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(O.Directory(), (Dir / "Beta").string());
  EXPECT_EQ(O.Drive(), MountPointOf(Dir.string()));
  TOutlineNode* Sel = O.Selected();
  ASSERT_NE(Sel, nullptr);
  EXPECT_EQ(Sel->Text(), "Beta");
  EXPECT_EQ(Sel->FullPath(), (Dir / "Beta").string());
  ASSERT_EQ(Sel->ChildCount(), 1);
  EXPECT_EQ(Sel->Child(0)->Text(), "deep");

  // Siblings sorted without regard to case; the hidden folder is not listed.
  TOutlineNode* Parent = Sel->Parent();
  // .secret is left out. The order is case-blind: alpha comes before Beta although 'B' is below
  // 'a' in byte order.
  ASSERT_EQ(Parent->ChildCount(), 3);
  EXPECT_EQ(Parent->Child(0)->Text(), "alpha");
  EXPECT_EQ(Parent->Child(1)->Text(), "Beta");
  EXPECT_EQ(Parent->Child(2)->Text(), "gamma");
  EXPECT_EQ(O.GetChildNamed(Parent, "BETA"), Sel);
  EXPECT_EQ(O.GetChildNamed(Parent, "delta"), nullptr);
}

TEST_F(DirectoryOutlineTest, ReadsTheCurrentFolderOnlyWhenNeeded) {
  // The process-wide current folder and FindAllObserver are changed here and restored at the end.
  const std::string Saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir((Dir / "Beta").string()));
  std::vector<std::string> Read;
  FindAllObserver = [&](const std::string& F) { Read.push_back(F); };
  {
    // Asked for its items, it opens down to the folder it was made in.
    TDirectoryOutline O(nullptr);
    EXPECT_EQ(O.Directory(), (Dir / "Beta").string());
    // Making the outline reads nothing. The first call to Selected opens the path.
    EXPECT_TRUE(Read.empty());
    ASSERT_NE(O.Selected(), nullptr);
    EXPECT_EQ(O.Selected()->FullPath(), (Dir / "Beta").string());
    EXPECT_EQ(Read.back(), (Dir / "Beta").string() + "/");
  }
  {
    // Given a folder first, it never reads the one it was made in.
    Read.clear();
    TDirectoryOutline O(nullptr);
    O.SetDirectory((Dir / "gamma").string());
    EXPECT_EQ(O.Selected()->FullPath(), (Dir / "gamma").string());
    EXPECT_EQ(std::count(Read.begin(), Read.end(), (Dir / "Beta").string() + "/"), 0);
    EXPECT_EQ(std::count(Read.begin(), Read.end(), (Dir / "gamma").string() + "/"), 1);
  }
  {
    // Shown before anything asked for it, it opens down to that folder once
    // its window has been painted.
    Read.clear();
    TForm F(nullptr);
    F.SetBounds(10, 10, 300, 200);
    // F owns the outline, so it is destroyed with the form when the block ends.
    auto* O = new TDirectoryOutline(&F);
    O->SetParent(&F);
    O->SetAlign(alClient);
    F.Show();
    EXPECT_TRUE(Read.empty());
    // Runs the event loop for up to about 3 seconds (600 tries of 5 ms) until the painted outline
    // reads the folder.
    for (int I = 0; I < 600 && Read.empty(); ++I) {
      Application->ProcessMessages();
      if (Read.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(std::count(Read.begin(), Read.end(), (Dir / "Beta").string() + "/"), 1);
    ASSERT_NE(O->Selected(), nullptr);
    EXPECT_EQ(O->Selected()->FullPath(), (Dir / "Beta").string());
  }
  FindAllObserver = nullptr;
  SetCurrentDir(Saved);
}

// Makes the protected hooks public so the test can call them as the control would on expand and
// select.
struct TTestDirOutline : TDirectoryOutline {
  using TDirectoryOutline::TDirectoryOutline;
  using TDirectoryOutline::MayHaveChildren;
  using TDirectoryOutline::NodeExpanding;
  using TDirectoryOutline::NodeSelected;
};

TEST_F(DirectoryOutlineTest, FoldersAreReadWhenExpandedOrChosen) {
  TTestDirOutline O(nullptr);
  O.SetDirectory((Dir / "Beta").string());
  TOutlineNode* Alpha = O.GetChildNamed(O.Selected()->Parent(), "alpha");
  ASSERT_NE(Alpha, nullptr);
  EXPECT_EQ(Alpha->ChildCount(), 0);
  // Alpha is listed but unread, so it may have children. Once expanding reads it, its one child is
  // known.
  EXPECT_TRUE(O.MayHaveChildren(Alpha));
  O.NodeExpanding(Alpha);
  ASSERT_EQ(Alpha->ChildCount(), 1);
  EXPECT_FALSE(O.MayHaveChildren(Alpha));

  int Changes = 0;
  O.OnChange = [&](TObject*) { ++Changes; };
  // Selecting a node makes its path the Directory and fires OnChange once.
  O.NodeSelected(Alpha->Child(0));
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(O.Directory(), (Dir / "alpha" / "one").string());
}

// A folder with many sub-folders beside the path: all listed once, sorted,
// the path opened and selected, and every item where its index says.
TEST_F(DirectoryOutlineTest, ManyFolders) {
  const int Many = 3000;
  for (int I = 0; I < Many; ++I) {
    char Name[16];
    // Zero padding makes names sort as numbers. Ignoring case, "d0…" comes before "deep" because
    // '0' is below 'e', so deep is last.
    std::snprintf(Name, sizeof Name, "d%05d", I);
    fs::create_directory(Dir / "Beta" / Name);
  }
  TDirectoryOutline O(nullptr);
  O.SetDirectory((Dir / "Beta" / "d01500").string());
  TOutlineNode* Sel = O.Selected();
  ASSERT_NE(Sel, nullptr);
  EXPECT_EQ(Sel->FullPath(), (Dir / "Beta" / "d01500").string());
  TOutlineNode* Beta = Sel->Parent();
  ASSERT_EQ(Beta->ChildCount(), Many + 1);  // "deep" too
  EXPECT_EQ(Beta->Child(0)->Text(), "d00000");
  EXPECT_EQ(Beta->Child(Many)->Text(), "deep");
  for (int I = 0; I < O.ItemCount(); ++I) ASSERT_EQ(O.Items(I)->Index(), I);
  EXPECT_EQ(O.Items(O.SelectedItem()), Sel);
}

TEST_F(DirectoryOutlineTest, HiddenAndMissingFolders) {
  TDirectoryOutline O(nullptr);
  O.SetDirectory((Dir / ".secret").string());
  EXPECT_EQ(O.Selected()->Text(), ".secret");
  EXPECT_EQ(O.Directory(), (Dir / ".secret").string());
  // A missing folder raises EInOutError and leaves the previous Directory in place.
  EXPECT_THROW(O.SetDirectory((Dir / "nowhere").string()), EInOutError);
  EXPECT_EQ(O.Directory(), (Dir / ".secret").string());
}

TEST_F(DirectoryOutlineTest, DriveKeepsAFolderOnIt) {
  TDirectoryOutline O(nullptr);
  O.SetDirectory((Dir / "alpha").string());
  // The drive given holds the current folder, so the folder is kept.
  O.SetDrive(Dir.string());
  EXPECT_EQ(O.Directory(), (Dir / "alpha").string());
  O.SetDrive("/");
  // "/" is the same drive only when the temp folder sits on the root mount, and only then should
  // the folder stay.
  if (MountPointOf(Dir.string()) == "/") {
    EXPECT_EQ(O.Directory(), (Dir / "alpha").string());
  }
}

}  // namespace
