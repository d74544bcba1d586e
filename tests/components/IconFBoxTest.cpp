/*
 * Tests TIconFileBox, a list of the files in a folder that match a mask, shown as "name;sizeKB"
 * items, together with the FileSizeInKB rounding it uses. Each test gets its own temporary folder
 * holding files of known sizes, a subfolder with an image-like name, a hidden file and a text
 * file. SmallFileIcon is swapped for a stub that records each queried file name and loads a
 * generated icon. The tests check the listing, reading the current folder only on demand or after
 * the first paint (counted through FindAllObserver), files over 2 GiB, and items without a
 * separator. They also check the icon cache: one query per extension, icon files showing their own
 * picture, and the image list emptied once it holds more than 250.
 */
#include "components/IconFBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <functional>

#include <unistd.h>

#include "platform/graphics/GraphicsServices.h"
#include "platform/gui/Forms.h"

namespace {

namespace fs = std::filesystem;

// A 16 x 16 icon file, 32 bits per pixel, all one colour.
std::string IconFileBytes() {
  std::string B;
  // Each value is written little-endian, low byte first.
  auto U16 = [&](unsigned V) { B += char(V & 0xFF); B += char(V >> 8); };
  auto U32 = [&](unsigned V) { U16(V & 0xFFFF); U16(V >> 16); };
  U16(0); U16(1); U16(1);
  B += char(16); B += char(16); B += char(0); B += char(0);
  U16(1); U16(32); U32(40 + 16 * 16 * 4 + 16 * 4); U32(22);
  U32(40); U32(16); U32(32); U16(1); U16(32); U32(0); U32(0); U32(0); U32(0); U32(0); U32(0);
  for (int I = 0; I < 16 * 16; ++I) U32(0xFF2080C0);
  B.append(16 * 4, '\0');
  return B;
}

class IconFBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs and tests from sharing files, and remove_all
    // clears anything left over.
    Dir = fs::temp_directory_path() /
          ("pixmira-iconfbox-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    // A folder named like an image matches the masks but must never be listed as a file.
    fs::create_directories(Dir / "sub.gif");
    Make("a0.bmp", 0);
    Make("b400.bmp", 400);
    Make("c1535.gif", 1535);
    Make("d1536.JPG", 1536);
    Make("e2560.png", 2560);
    Make("semi;colon.gif", 10);
    Make(".hidden.png", 10);
    Make("notes.txt", 10);
    Icon = IconFileBytes();
    // The stub always succeeds, and Queries keeps the file names in the order they were asked for.
    GraphicsServices().SmallFileIcon = [this](const std::string& Path, TIcon* I) {
      Queries.push_back(fs::path(Path).filename().string());
      TMemoryStream S;
      S.Write(Icon.data(), static_cast<std::int64_t>(Icon.size()));
      S.SetPosition(0);
      I->LoadFromStream(&S);
      return true;
    };
  }
  void TearDown() override {
    ResetGraphicsServices();
    fs::remove_all(Dir);
  }
  void Make(const std::string& Name, size_t Size) {
    std::ofstream((Dir / Name).string(), std::ios::binary) << std::string(Size, 'x');
  }
  std::vector<std::string> Lines(TIconFileBox& B) {
    std::vector<std::string> V;
    for (int I = 0; I < B.Items()->Count(); ++I) V.push_back(B.Items()->Strings(I));
    return V;
  }
  fs::path Dir;
  std::string Icon;
  std::vector<std::string> Queries;
};

// Rounds to the nearest kilobyte with halves going to even and never below 1: 400 gives 1, 1536
// (1.5) gives 2, 2560 (2.5) gives 2, and 3584 (3.5) gives 4.
TEST(IconFileSize, KilobyteRounding) {
  struct {
    std::int64_t Bytes, KB;
  } Cases[] = {{0, 1},       {400, 1},     {1535, 1},          {1536, 2},
               {2560, 2},    {3584, 4},    {45000, 44},        {5LL << 30, 5LL << 20},
               {(3LL << 30) + 512, 3LL << 20}};
  for (auto C : Cases) EXPECT_EQ(FileSizeInKB(C.Bytes), C.KB) << C.Bytes;
}

TEST_F(IconFBoxTest, ListsNamesAndSizes) {
  TIconFileBox B(nullptr);
  int Changes = 0;
  B.OnChange = [&](TObject*) { ++Changes; };
  // SetDirectory reads the folder at once and raises OnChange exactly once.
  B.SetDirectory(Dir.string());
  EXPECT_EQ(Changes, 1);
  // Items come sorted by name, and the hidden file, notes.txt and the sub.gif folder are left out.
  EXPECT_EQ(Lines(B), (std::vector<std::string>{"a0.bmp;1KB", "b400.bmp;1KB", "c1535.gif;1KB",
                                                "d1536.JPG;2KB", "e2560.png;2KB",
                                                "semi;colon.gif;1KB"}));
  // The split happens at the last ';', so a name that contains ';' stays whole.
  EXPECT_EQ(B.GetItemFileName(5), "semi;colon.gif");
  EXPECT_EQ(B.GetItemSizeText(5), "1KB");
  EXPECT_EQ(B.FileName(), "");
  B.SetItemIndex(5);
  // FileName joins Directory and the selected item's name with "/".
  EXPECT_EQ(B.FileName(), Dir.string() + "/semi;colon.gif");
  B.SetItemIndex(0);
  EXPECT_EQ(B.FileName(), Dir.string() + "/a0.bmp");
}

// Made inside a folder, the box reads it only once it is needed: a window
// that sets its own folder first never lists the one it was started in.
TEST_F(IconFBoxTest, ReadsTheCurrentFolderOnlyWhenNeeded) {
  const std::string Saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(Dir.string()));
  int Reads = 0;
  // Called once for every folder read, so Reads counts the reads.
  FindAllObserver = [&](const std::string&) { ++Reads; };
  struct TCase {
    const char* Name;
    std::function<void(TIconFileBox&)> Ask;
  } Cases[] = {
      {"items", [](TIconFileBox& B) { B.Items()->Count(); }},
      {"selection", [](TIconFileBox& B) { B.SetItemIndex(2); }},
      {"file name", [](TIconFileBox& B) { B.FileName(); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Reads = 0;
    // The box is made while Dir is the current folder, so it reports Dir without having read it
    // yet.
    TIconFileBox B(nullptr);
    int Changes = 0;
    B.OnChange = [&](TObject*) { ++Changes; };
    EXPECT_TRUE(B.ReadPending());
    EXPECT_EQ(B.Directory(), Dir.string());
    // A mask set now is told, and used by the read to come.
    B.SetMask("*.bmp;*.gif");
    B.SetItemIndex(-1);
    // Neither the mask nor the selection has read the folder, and the two together raised a single
    // OnChange.
    EXPECT_EQ(Reads, 0);
    EXPECT_EQ(Changes, 1);
    // Each kind of request triggers exactly one read, and that read uses the mask set earlier.
    C.Ask(B);
    EXPECT_EQ(Reads, 1);
    EXPECT_FALSE(B.ReadPending());
    EXPECT_EQ(Lines(B), (std::vector<std::string>{"a0.bmp;1KB", "b400.bmp;1KB", "c1535.gif;1KB",
                                                  "semi;colon.gif;1KB"}));
    // Asking again reuses the listing, with no new read and no new OnChange.
    EXPECT_EQ(Reads, 1);
    EXPECT_EQ(Changes, 1);
  }
  // A folder set first is the only one read.
  {
    Reads = 0;
    TIconFileBox B(nullptr);
    std::vector<std::string> Folders;
    FindAllObserver = [&](const std::string& F) { Folders.push_back(F); };
    // A folder given before any request replaces the pending one: only sub.gif is read, with a
    // trailing "/", and it holds nothing.
    B.SetDirectory((Dir / "sub.gif").string());
    EXPECT_EQ(B.Items()->Count(), 0);
    EXPECT_EQ(Folders, (std::vector<std::string>{(Dir / "sub.gif").string() + "/"}));
  }
  // The observer is cleared and the working folder restored for the tests that follow.
  FindAllObserver = nullptr;
  SetCurrentDir(Saved);
}

// Shown before anything asked for it, the box reads its folder once its
// window has been painted, after the calls that waited for that paint: a
// window that sets its own folder then never reads the one it started in.
TEST_F(IconFBoxTest, ShownBoxReadsItsFolderAfterTheFirstPaint) {
  const std::string Saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(Dir.string()));
  std::vector<std::string> Reads;
  // The trailing delimiter is removed so that entries compare equal to Dir.string().
  FindAllObserver = [&](const std::string& F) { Reads.push_back(ExcludeTrailingPathDelimiter(F)); };
  // Processes messages until Done holds or 600 rounds pass, sleeping 5 ms between rounds, which is
  // about 3 s at most.
  auto Pump = [](const std::function<bool()>& Done) {
    for (int I = 0; I < 600 && !Done(); ++I) {
      Application->ProcessMessages();
      if (!Done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  for (bool SetsItsOwn : {false, true}) {
    SCOPED_TRACE(SetsItsOwn ? "folder set after the first paint" : "nothing set");
    Reads.clear();
    TForm F(nullptr);
    F.SetBounds(10, 10, 300, 200);
    auto* B = new TIconFileBox(&F);
    B->SetParent(&F);
    B->SetAlign(alClient);
    const std::string Other = (Dir / "sub.gif").string();
    // The queued call runs after the first paint and sets the subfolder before the deferred read
    // happens.
    if (SetsItsOwn) F.CallAfterFirstPaint([&] { B->SetDirectory(Other); });
    F.Show();
    // Show alone reads nothing, because the read waits for the paint.
    EXPECT_TRUE(Reads.empty());
    Pump([&] { return !B->ReadPending() && !F.AfterFirstPaintPending(); });
    // A few extra rounds let any late read appear before the reads are counted.
    for (int I = 0; I < 3; ++I) Application->ProcessMessages();
    EXPECT_FALSE(B->ReadPending());
    EXPECT_EQ(std::count(Reads.begin(), Reads.end(), Dir.string()), SetsItsOwn ? 0 : 1);
    // sub.gif is empty; Dir gives the same six items as ListsNamesAndSizes.
    EXPECT_EQ(B->Items()->Count(), SetsItsOwn ? 0 : 6);
  }
  FindAllObserver = nullptr;
  SetCurrentDir(Saved);
}

TEST_F(IconFBoxTest, FilesOver2GiB) {
  // A sparse file: its size is all that counts.
  Make("huge.png", 0);
  // 3 GiB + 512 bytes is 3145728.0005 KB, a size beyond 32 bits that rounds to 3145728.
  fs::resize_file(Dir / "huge.png", (std::uintmax_t(3) << 30) + 512);
  TIconFileBox B(nullptr);
  B.SetMask("huge.png");
  B.SetDirectory(Dir.string());
  ASSERT_EQ(B.Items()->Count(), 1);
  EXPECT_EQ(B.Items()->Strings(0), "huge.png;3145728KB");
}

TEST_F(IconFBoxTest, ItemTextWithoutSeparator) {
  TIconFileBox B(nullptr);
  B.SetDirectory(Dir.string());
  // An item without ';' has an empty name, and its whole text counts as the size.
  B.Items()->Add("plain");
  const int Last = B.Items()->Count() - 1;
  EXPECT_EQ(B.GetItemFileName(Last), "");
  EXPECT_EQ(B.GetItemSizeText(Last), "plain");
  // The root keeps its single "/" rather than losing it as a trailing delimiter.
  B.SetDirectory("/");
  EXPECT_EQ(B.Directory(), "/");
}

TEST_F(IconFBoxTest, OneIconQueryPerExtension) {
  TIconFileBox B(nullptr);
  // The cache is emptied first so the queries below start with nothing cached.
  B.ClearIconCache();
  B.SetShowGlyphs(true);
  Make("x.ico", 10);
  Make("y.ICO", 10);
  Make("z.jpeg", 10);
  B.SetDirectory(Dir.string());
  // bmp, gif, jpg (from .JPG), png and jpeg once each; every icon file itself.
  EXPECT_EQ(Queries, (std::vector<std::string>{"a0.bmp", "c1535.gif", "d1536.JPG", "e2560.png",
                                               "x.ico", "y.ICO", "z.jpeg"}));
  auto IndexOf = [&](int Item) {
    // Each item's object holds its image index, and -100 marks an item with no index.
    auto* I = dynamic_cast<TIconIndex*>(B.Items()->Objects(Item));
    return I ? I->Index : -100;
  };
  EXPECT_EQ(IndexOf(0), IndexOf(1));  // both .bmp files share one image
  EXPECT_NE(IndexOf(0), IndexOf(2));
  // Seven images: five extensions plus the two .ico files.
  EXPECT_EQ(B.Images()->Count(), 7);

  // Listing again asks only for the icon files.
  Queries.clear();
  // Listing again reuses the cached extension icons, but each .ico file is queried and added
  // again, so the count goes from 7 to 9.
  B.Update();
  EXPECT_EQ(Queries, (std::vector<std::string>{"x.ico", "y.ICO"}));
  EXPECT_EQ(B.Images()->Count(), 9);
}

TEST_F(IconFBoxTest, IconFilesShowTheirOwnPicture) {
  TIconFileBox B(nullptr);
  B.ClearIconCache();
  B.SetShowGlyphs(true);
  B.SetMask("*.ico");
  // own.ico holds a readable icon and is loaded directly; broken.ico's ten bytes fall back to the
  // stub.
  std::ofstream((Dir / "own.ico").string(), std::ios::binary) << Icon;
  Make("broken.ico", 10);
  B.SetDirectory(Dir.string());
  ASSERT_EQ(B.Items()->Count(), 2);
  // Only the unreadable one asks the desktop.
  EXPECT_EQ(Queries, (std::vector<std::string>{"broken.ico"}));
  EXPECT_EQ(B.Images()->Count(), 2);
}

TEST_F(IconFBoxTest, ExtensionWithoutSlotGetsNoIcon) {
  TIconFileBox B(nullptr);
  B.ClearIconCache();
  B.SetShowGlyphs(true);
  Make("w.tiff", 10);
  B.SetMask("*.tiff");
  B.SetDirectory(Dir.string());
  ASSERT_EQ(B.Items()->Count(), 1);
  // An extension with no slot gets no object and triggers no query.
  EXPECT_EQ(B.Items()->Objects(0), nullptr);
  EXPECT_TRUE(Queries.empty());
}

TEST_F(IconFBoxTest, FullImageListIsEmptiedAbove250) {
  for (int Filled : {250, 251}) {
    TIconFileBox B(nullptr);
    B.ClearIconCache();
    B.SetMask("*.bmp");
    B.SetDirectory(Dir.string());
    TIcon I;
    TMemoryStream S;
    S.Write(Icon.data(), static_cast<std::int64_t>(Icon.size()));
    S.SetPosition(0);
    I.LoadFromStream(&S);
    while (B.Images()->Count() < Filled) B.Images()->AddIcon(&I);
    B.SetShowGlyphs(true);
    Queries.clear();
    B.Update();
    // 250: kept, and the .bmp icon is fetched and added; 251: emptied first.
    EXPECT_EQ(B.Images()->Count(), Filled == 250 ? 251 : 1) << Filled;
    // Either way, the two .bmp files need only one query between them.
    EXPECT_EQ(Queries.size(), 1u);
  }
}

}  // namespace
