/*
 * Tests the registry wrapper TSAMRegistry and its key helpers against a file-backed store. Each
 * RegTest fixture test points PIXMIRA_REGISTRY_DIR at an empty folder of its own, then restores
 * the variable and removes the folder afterwards. The tests cover relative and absolute key paths,
 * key creation and case-insensitive lookup. They also check that a read-only open refuses writes,
 * and the order in which GetRegisteredOwner consults its two keys.
 */
#include "viewer/reg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every test gets an empty registry store of its own.
class RegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep concurrent runs and successive tests out of
    // each other's folders.
    Dir = fs::temp_directory_path() / ("pixmira-reg-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left from an earlier run that had the same process id and test name.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    // HadOld tells an unset variable apart from an empty one, so TearDown restores exactly the
    // prior state.
    const char* Old = std::getenv("PIXMIRA_REGISTRY_DIR");
    if (Old) Saved = Old;
    HadOld = Old != nullptr;
    setenv("PIXMIRA_REGISTRY_DIR", Dir.c_str(), 1);
  }
  void TearDown() override {
    if (HadOld)
      setenv("PIXMIRA_REGISTRY_DIR", Saved.c_str(), 1);
    else
      unsetenv("PIXMIRA_REGISTRY_DIR");
    fs::remove_all(Dir);
  }
  // Writes under HKEY_LOCAL_MACHINE and creates the key if needed, so GetRegisteredOwner can find
  // it.
  void Store(const std::string& Key, const std::string& Name, const std::string& Value) {
    TSAMRegistry R;
    R.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(R.OpenKeyWithAccess(KEY_ALL_ACCESS, Key, true));
    R.WriteString(Name, Value);
  }
  fs::path Dir;
  std::string Saved;
  bool HadOld = false;
};

// A leading backslash, even alone, makes a key absolute; everything else, the empty string
// included, is relative.
TEST(RegKeys, IsRelativeKey) {
  EXPECT_TRUE(IsRelativeKey(""));
  EXPECT_TRUE(IsRelativeKey("Software\\Tarnwick"));
  EXPECT_FALSE(IsRelativeKey("\\Software"));
  EXPECT_FALSE(IsRelativeKey("\\"));
}

TEST_F(RegTest, ConstructorDefaults) {
  TSAMRegistry R;
  EXPECT_EQ(R.RootKey(), HKEY_CURRENT_USER);
  EXPECT_TRUE(R.LazyWrite());
  EXPECT_EQ(R.Access(), KEY_ALL_ACCESS);
  EXPECT_EQ(R.CurrentKey(), HKEY(0));
}

TEST_F(RegTest, OpenRelativeAbsoluteAndCreate) {
  TSAMRegistry R;
  EXPECT_FALSE(R.OpenKeyWithAccess(KEY_READ, "Software\\Nowhere", false));
  EXPECT_EQ(R.CurrentKey(), HKEY(0));

  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_ALL_ACCESS, "Software\\Tarnwick", true));
  EXPECT_EQ(R.CurrentPath(), "Software\\Tarnwick");
  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_ALL_ACCESS, "Pixmira", true));
  EXPECT_EQ(R.CurrentPath(), "Software\\Tarnwick\\Pixmira");
  R.WriteString("Path", "/opt/pixmira");

  // An absolute key is opened from the root even with a key open.
  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_READ, "\\Software\\Tarnwick\\Pixmira", false));
  EXPECT_EQ(R.CurrentPath(), "Software\\Tarnwick\\Pixmira");
  EXPECT_EQ(R.ReadString("Path"), "/opt/pixmira");
  // Opened from the root, where no such key exists; the failed open keeps the current key
  // unchanged.
  EXPECT_FALSE(R.OpenKeyWithAccess(KEY_READ, "\\Pixmira", false));
  EXPECT_EQ(R.CurrentPath(), "Software\\Tarnwick\\Pixmira");

  // Names are found without regard to case.
  TSAMRegistry Other;
  ASSERT_TRUE(Other.OpenKeyWithAccess(KEY_QUERY_VALUE, "SOFTWARE\\tarnwick\\PIXMIRA", false));
  EXPECT_EQ(Other.ReadString("path"), "/opt/pixmira");
}

TEST_F(RegTest, EmptyKeyWithCreateOpensTheBaseKey) {
  TSAMRegistry R;
  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_ALL_ACCESS, "Software\\Tarnwick", true));
  R.WriteString("Here", "yes");
  // An empty relative key stays on the key already open rather than making a nameless child.
  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_ALL_ACCESS, "", true));
  EXPECT_EQ(R.ReadString("Here"), "yes");
}

TEST_F(RegTest, ReadOnlyMaskRefusesWrites) {
  TSAMRegistry R;
  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_ALL_ACCESS, "Software\\Tarnwick", true));
  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_QUERY_VALUE, "\\Software\\Tarnwick", false));
  EXPECT_THROW(R.WriteString("X", "1"), ERegistryException);
}

TEST_F(RegTest, RegisteredOwnerTable) {
  const std::string Win = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  const std::string NT = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // Nothing stored: the account's name answers for the first key.
  EXPECT_FALSE(GetRegisteredOwner().empty());
  // Only the second key holds a name.
  Store(Win, "RegisteredOwner", "");
  Store(NT, "RegisteredOwner", "Ada Lovelace");
  EXPECT_EQ(GetRegisteredOwner(), "Ada Lovelace");
  // Both hold one: the first wins.
  Store(Win, "RegisteredOwner", "Grace Hopper");
  EXPECT_EQ(GetRegisteredOwner(), "Grace Hopper");
}

}  // namespace
