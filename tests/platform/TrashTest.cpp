// The desktop's Trash against real folders: the home trash in a private data
// folder (every kind of name, collisions, stale entries), the top folder
// trashes of a mount, and, in a private mount namespace, a read-only trash
// and a file on a second file system.
#include "platform/core/Trash.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/Services.h"
#include "support/MountNamespace.h"
#include "tests/platform/CoreTestUtil.h"

namespace {

namespace fs = std::filesystem;

const char* const Deleted = "2024-02-29T13:05:09";

// A private folder, and the clock stopped at Deleted.
class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedNow = Services().Now;
    Services().Now = [] { return EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0); };
    Real = fs::canonical(Dir.Path).string();
  }
  void TearDown() override { Services().Now = SavedNow; }
  std::string Info(const std::string& Path) const {
    return std::string("[Trash Info]\nPath=") + Path + "\nDeletionDate=" + Deleted + "\n";
  }
  static mode_t Mode(const std::string& P) {
    struct stat St;
    return ::lstat(P.c_str(), &St) == 0 ? St.st_mode & 07777 : 0;
  }
  TTempDir Dir;
  std::string Real;
  std::function<TDateTime()> SavedNow;
};

// Every name goes to the home trash under its own bytes; its note holds
// where it was, its bytes escaped as in a URL, and when.
TEST_F(TrashTest, HomeTrashKeepsEveryNameAndSaysWhereItWas) {
  const struct {
    std::string Name, Escaped;
  } Cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"two words.png", "two%20words.png"},
      {"bad\xff\xfename.jpg", "bad%FF%FEname.jpg"},
      {"caf\xc3\xa9 \xe9t\xe9.bmp", "caf%C3%A9%20%E9t%E9.bmp"},
      {"100%.gif", "100%25.gif"},
      {"a#b?c;d&e=f+g.tif", "a%23b%3Fc%3Bd%26e%3Df%2Bg.tif"},
      {"new\nline.pcx", "new%0Aline.pcx"},
      {".hidden", ".hidden"},
      {"no extension", "no%20extension"},
  };
  const std::string Trash = Dir / "data/Trash";  // not there yet
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Escaped);
    Dir.Write("my pics/" + C.Name, C.Name);
    const TTrashResult R = MoveToTrashAt(Dir / ("my pics/" + C.Name), Trash);
    ASSERT_EQ(R.Outcome, TTrashOutcome::Trashed);
    EXPECT_EQ(R.TrashedAs, Trash + "/files/" + C.Name);
    EXPECT_EQ(R.InfoFile, Trash + "/info/" + C.Name + ".trashinfo");
    EXPECT_FALSE(fs::exists(Dir / ("my pics/" + C.Name)));
    EXPECT_EQ(Dir.Read("data/Trash/files/" + C.Name), C.Name);
    EXPECT_EQ(Dir.Read("data/Trash/info/" + C.Name + ".trashinfo"), Info(Real + "/my%20pics/" + C.Escaped));
  }
  // The trash is the user's alone.
  for (const char* D : {"data/Trash", "data/Trash/files", "data/Trash/info"}) EXPECT_EQ(Mode(Dir / D), 0700u) << D;
  EXPECT_EQ(Mode(Dir / ("data/Trash/info/photo.jpg.trashinfo")), 0600u);
}

// Files of one name get names of their own; a stale note or a file without
// its note is never overwritten, and is left as it is.
TEST_F(TrashTest, NamesTakenGetANumberBeforeTheExtension) {
  const std::string Trash = Dir / "Trash";
  Dir.Write("Trash/files/stale.jpg", "a file without its note");
  Dir.Write("Trash/info/stale.2.jpg.trashinfo", "a note without its file");
  const struct {
    std::string From, Want;
  } Cases[] = {
      {"a/same.jpg", "same.jpg"},        {"b/same.jpg", "same.2.jpg"},   {"c/same.jpg", "same.3.jpg"},
      {"a/stale.jpg", "stale.3.jpg"},    {"a/README", "README"},         {"b/README", "README.2"},
      {"a/.profile", ".profile"},        {"b/.profile", ".profile.2"},   {"a/x.tar.gz", "x.tar.gz"},
      {"b/x.tar.gz", "x.tar.2.gz"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.From);
    Dir.Write(C.From, C.From);
    const TTrashResult R = MoveToTrashAt(Dir / C.From, Trash);
    ASSERT_EQ(R.Outcome, TTrashOutcome::Trashed);
    EXPECT_EQ(R.TrashedAs, Trash + "/files/" + C.Want);
    EXPECT_EQ(Dir.Read("Trash/files/" + C.Want), C.From);
    EXPECT_EQ(Dir.Read("Trash/info/" + C.Want + ".trashinfo"), Info(Real + "/" + C.From));
  }
  EXPECT_EQ(Dir.Read("Trash/files/stale.jpg"), "a file without its note");
  EXPECT_EQ(Dir.Read("Trash/info/stale.2.jpg.trashinfo"), "a note without its file");
  EXPECT_FALSE(fs::exists(Dir / "Trash/info/stale.jpg.trashinfo"));
  EXPECT_FALSE(fs::exists(Dir / "Trash/files/stale.2.jpg"));
  // A name too long for its note keeps its extension and whole characters.
  const std::string Long = std::string(170, 'x') + std::string(59, '\xe9') + "\xc3\xa9\xc3\xa9\xc3\xa9.jpeg";
  for (int I = 0; I < 2; ++I) {
    Dir.Write(std::to_string(I) + "/" + Long, "long");
    const TTrashResult R = MoveToTrashAt(Dir / (std::to_string(I) + "/" + Long), Trash);
    ASSERT_EQ(R.Outcome, TTrashOutcome::Trashed);
    const std::string Name = fs::path(R.TrashedAs).filename().string();
    EXPECT_LE(Name.size() + 10, 255u);
    EXPECT_EQ(Name.substr(Name.size() - 5), ".jpeg");
    EXPECT_NE(Name[Name.size() - (I ? 8 : 6)], '\xc3') << "a character cut in two";
    EXPECT_EQ(Dir.Read("Trash/files/" + Name), "long");
  }
}

// What cannot be moved is said, and nothing is left behind in the trash.
TEST_F(TrashTest, WhatCannotBeMovedIsLeftAlone) {
  const std::string Trash = Dir / "Trash";
  Dir.Write("pics/folder/inside.jpg", "x");
  fs::create_symlink(Dir / "pics/folder", Dir / "pics/link to folder");
  for (const std::string& P : {Dir / "pics/missing.jpg", Dir / "pics/folder", Dir / "pics/link to folder"}) {
    EXPECT_EQ(MoveToTrashAt(P, Trash).Outcome, TTrashOutcome::Failed) << P;
    EXPECT_TRUE(fs::exists(P) || P.ends_with("missing.jpg")) << P;
  }
  EXPECT_FALSE(fs::exists(Dir / "Trash"));
  // A link to a file is trashed as the link it is.
  Dir.Write("pics/target.jpg", "target");
  fs::create_symlink("target.jpg", Dir / "pics/link.jpg");
  const TTrashResult R = MoveToTrashAt(Dir / "pics/link.jpg", Trash);
  ASSERT_EQ(R.Outcome, TTrashOutcome::Trashed);
  EXPECT_TRUE(fs::is_symlink(R.TrashedAs));
  EXPECT_EQ(Dir.Read("pics/target.jpg"), "target");
}

// The trashes of a mount's top folder: the shared .Trash only when it is a
// real folder with the sticky bit, else .Trash-<uid>; the note's path is
// relative to the top folder. Tried here on a folder standing for a top.
TEST_F(TrashTest, TopFolderTrashes) {
  const std::string Uid = std::to_string(::getuid());
  enum TShared { None, Sticky, NotSticky, LinkToSticky };
  const struct {
    TShared Shared;
    std::string Want;  // the trash used, under the top folder
  } Cases[] = {{None, ".Trash-" + Uid},
               {Sticky, ".Trash/" + Uid},
               {NotSticky, ".Trash-" + Uid},
               {LinkToSticky, ".Trash-" + Uid}};
  int N = 0;
  for (const auto& C : Cases) {
    const std::string Top = Dir / ("top" + std::to_string(N++));
    SCOPED_TRACE(Top);
    Dir.Write(fs::path(Top).filename().string() + "/photos/a b\xff.jpg", "picture");
    if (C.Shared == Sticky || C.Shared == NotSticky) {
      fs::create_directory(Top + "/.Trash");
      ::chmod((Top + "/.Trash").c_str(), C.Shared == Sticky ? 01777 : 0777);
    } else if (C.Shared == LinkToSticky) {
      fs::create_directory(Top + "/elsewhere");
      ::chmod((Top + "/elsewhere").c_str(), 01777);
      fs::create_directory_symlink("elsewhere", Top + "/.Trash");
    }
    const TTrashResult R = MoveToTopDirTrash(Top + "/photos/a b\xff.jpg", Top);
    ASSERT_EQ(R.Outcome, TTrashOutcome::Trashed);
    EXPECT_EQ(R.TrashedAs, Top + "/" + C.Want + "/files/a b\xff.jpg");
    std::ifstream In(R.InfoFile);
    const std::string Note((std::istreambuf_iterator<char>(In)), {});
    EXPECT_EQ(Note, Info("photos/a%20b%FF.jpg"));
    EXPECT_EQ(Mode(Top + "/" + C.Want), 0700u);
    if (C.Shared == LinkToSticky) {
      EXPECT_TRUE(fs::is_empty(Top + "/elsewhere"));
    }
  }
  // Our own top trash must be our own real folder: a link there (someone
  // else's folder, perhaps) is not used, and no trash takes the file.
  const std::string Top = Dir / "top-linked";
  Dir.Write("top-linked/p.jpg", "p");
  Dir.Write("someone/else", "");
  fs::create_directory_symlink(Dir / "someone", Top + "/.Trash-" + Uid);
  EXPECT_EQ(MoveToTopDirTrash(Top + "/p.jpg", Top).Outcome, TTrashOutcome::NoTrash);
  EXPECT_EQ(Dir.Read("top-linked/p.jpg"), "p");
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "someone"), fs::directory_iterator()), 1);
}

TEST(TrashPlaces, MountTopOfFindsTheMountsTopFolder) {
  TTempDir Dir;
  Dir.Write("a/b/c.jpg", "");
  const std::string Top = MountTopOf(Dir / "a/b/c.jpg");
  struct stat File, TopSt, Above;
  ASSERT_EQ(::stat((Dir / "a/b/c.jpg").c_str(), &File), 0);
  ASSERT_EQ(::stat(Top.c_str(), &TopSt), 0);
  EXPECT_EQ(TopSt.st_dev, File.st_dev);
  EXPECT_EQ(fs::canonical(Dir.Path).string().rfind(Top == "/" ? "/" : Top + "/", 0), 0u) << Top;
  if (Top != "/") {
    ASSERT_EQ(::stat(fs::path(Top).parent_path().c_str(), &Above), 0);
    EXPECT_NE(Above.st_dev, File.st_dev);
  }
  EXPECT_EQ(MountTopOf("/proc/self"), "/proc");
}

// ---------------------------------------------------------------------------
// On file systems of their own, in a private mount namespace: a home trash
// that is read-only, a second mount with its top folder trash, and a
// read-only second mount.

TEST(TrashMounts, ReadOnlyTrashAndASecondFileSystem) {
  RunChildTestsInMountNamespace(
      "mount -t tmpfs tmpfs \"$ROOT\"\n"
      "mkdir -p \"$ROOT/home/data/Trash/files\" \"$ROOT/home/data/Trash/info\" \"$ROOT/home/pics\"\n"
      "mkdir -p \"$ROOT/rodata\" \"$ROOT/usb\" \"$ROOT/cdrom\"\n"
      "mount --bind \"$ROOT/home/data\" \"$ROOT/rodata\"\n"
      "mount -o remount,bind,ro \"$ROOT/rodata\"\n"
      "mount -t tmpfs tmpfs \"$ROOT/usb\"\n"
      "mount -t tmpfs tmpfs \"$ROOT/cdrom\"\n"
      "mkdir -p \"$ROOT/cdrom/disc\" && echo disc > \"$ROOT/cdrom/disc/p.jpg\"\n"
      "mount -o remount,ro \"$ROOT/cdrom\"\n",
      "TrashMountsChild.*", 2);
}

class TrashMountsChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (MountRoot().empty()) GTEST_SKIP() << "run by TrashMounts in its own mount namespace";
    Root = MountRoot();
  }
  std::string Root;
};

TEST_F(TrashMountsChild, ReadOnlyHomeTrashTakesNothing) {
  // The same file system as the pictures, mounted read-only.
  std::ofstream(Root + "/home/pics/p.jpg") << "p";
  EXPECT_EQ(MoveToTrashAt(Root + "/home/pics/p.jpg", Root + "/rodata/Trash").Outcome, TTrashOutcome::NoTrash);
  EXPECT_TRUE(fs::exists(Root + "/home/pics/p.jpg"));
  EXPECT_TRUE(fs::is_empty(Root + "/home/data/Trash/info"));
  EXPECT_TRUE(fs::is_empty(Root + "/home/data/Trash/files"));
}

TEST_F(TrashMountsChild, AFileOnAnotherMountGoesToThatMountsTrash) {
  std::ofstream(Root + "/usb/photo.jpg") << "photo";
  fs::create_directories(Root + "/usb/holiday");
  std::ofstream(Root + "/usb/holiday/x\xff.jpg") << "x";
  EXPECT_EQ(MountTopOf(Root + "/usb/holiday"), Root + "/usb");
  const std::string Uid = std::to_string(::getuid());
  for (const std::string Name : {"photo.jpg", "holiday/x\xff.jpg"}) {
    const TTrashResult R = MoveToTrashAt(Root + "/usb/" + Name, Root + "/home/data/Trash");
    ASSERT_EQ(R.Outcome, TTrashOutcome::Trashed) << Name;
    EXPECT_EQ(R.TrashedAs, Root + "/usb/.Trash-" + Uid + "/files/" + fs::path(Name).filename().string());
    std::ifstream In(R.InfoFile);
    const std::string Note((std::istreambuf_iterator<char>(In)), {});
    EXPECT_EQ(Note.substr(0, Note.find("\nDeletionDate=")),
              "[Trash Info]\nPath=" + std::string(Name == "photo.jpg" ? "photo.jpg" : "holiday/x%FF.jpg"));
  }
  // Never copied into the home trash.
  EXPECT_TRUE(fs::is_empty(Root + "/home/data/Trash/files"));
  // A read-only mount has no trash; its file stays.
  EXPECT_EQ(MoveToTrashAt(Root + "/cdrom/disc/p.jpg", Root + "/home/data/Trash").Outcome, TTrashOutcome::NoTrash);
  EXPECT_TRUE(fs::exists(Root + "/cdrom/disc/p.jpg"));
}

}  // namespace
