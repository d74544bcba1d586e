/*
 * Tests TRegistry over a store kept as text files in a temporary folder. It covers key paths and
 * case, typed values, listing and deleting, well-known folder values built from the core services,
 * access masks, and recovery from hand-damaged store files. TempStore points the store at its
 * folder through an environment variable and swaps the Services folder callbacks for fixed paths.
 * It restores both when it goes out of scope, so each test starts with an empty store and known
 * folders.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/Registry.h"
#include "platform/core/Services.h"
#include "tests/platform/CoreTestUtil.h"

namespace {

// A registry store in a temporary folder, with fixed folder locations.
struct TempStore {
  TempStore() {
    setenv("PIXMIRA_REGISTRY_DIR", Dir.Path.c_str(), 1);
    // The services are saved before any callback is replaced, so the destructor can put the
    // originals back.
    Saved = Services();
    Services().HomeFolder = [] { return std::string("/home/u"); };
    Services().ConfigFolder = [] { return std::string("/home/u/.config"); };
    Services().DataFolder = [] { return std::string("/home/u/.local/share"); };
    Services().DesktopFolder = [] { return std::string("/home/u/Desk"); };
    Services().DocumentsFolder = [] { return std::string("/home/u/Docs"); };
  }
  ~TempStore() {
    Services() = Saved;
    unsetenv("PIXMIRA_REGISTRY_DIR");
  }
  TTempDir Dir;
  TCoreServices Saved;
};

// Opens keys with a chosen access mask through the class's protected hooks,
// the way a program's own registry subclass does.
class TMaskRegistry : public TRegistry {
 public:
  // A leading backslash makes the path absolute and is stripped. With CanCreate and a non-empty
  // path the key is created, otherwise only opened, each with the given Mask.
  bool OpenKeyWithAccess(REGSAM Mask, const std::string& Key, bool CanCreate) {
    bool Relative = IsRelative(Key);
    std::string S = Relative ? Key : Key.substr(1);
    HKEY Temp = 0;
    LONG R;
    if (CanCreate && !S.empty()) {
      DWORD Disposition;
      R = RegCreateKeyEx(GetBaseKey(Relative), S, 0, nullptr, REG_OPTION_NON_VOLATILE, Mask, nullptr, &Temp,
                         &Disposition);
    } else {
      R = RegOpenKeyEx(GetBaseKey(Relative), S, 0, Mask, &Temp);
    }
    // Returning before ChangeKey leaves the current key and path as they were.
    if (R != ERROR_SUCCESS) return false;
    // The path is joined to the current one only when a key is open and the name is relative:
    // current P with relative C gives P\C.
    ChangeKey(Temp, CurrentKey() != 0 && Relative ? CurrentPath() + "\\" + S : S);
    return true;
  }
};

}  // namespace

TEST(Registry, KeysValuesAndCase) {
  TempStore Store;
  {
    TRegistry R;
    EXPECT_EQ(R.RootKey(), HKEY_CURRENT_USER);
    // Nothing is stored yet, and this open does not create, so it fails.
    EXPECT_FALSE(R.OpenKey("Software\\Tarnwick\\Pixmira", false));
    // The leading backslash makes the path absolute, and CurrentPath drops it.
    ASSERT_TRUE(R.OpenKey("\\Software\\Tarnwick\\Pixmira", true));
    EXPECT_EQ(R.CurrentPath(), "Software\\Tarnwick\\Pixmira");
    R.WriteString("Path", "/opt/pixmira \"x\"\nline2");
    R.WriteExpandString("Exp", "%HOME%");
    R.WriteInteger("Count", -5);
    R.WriteBool("Flag", true);
    const unsigned char Bin[] = {0, 1, 0xFE};
    R.WriteBinaryData("Bin", Bin, 3);
    ASSERT_TRUE(R.OpenKey("Sub", true));
    EXPECT_EQ(R.CurrentPath(), "Software\\Tarnwick\\Pixmira\\Sub");
  }
  // A fresh object reads what the store kept, names without regard to case.
  TRegistry R;
  ASSERT_TRUE(R.OpenKey("SOFTWARE\\tarnwick\\PIXMIRA", false));
  EXPECT_EQ(R.ReadString("path"), "/opt/pixmira \"x\"\nline2");
  EXPECT_EQ(R.ReadString("EXP"), "%HOME%");
  EXPECT_EQ(R.ReadInteger("count"), -5);
  EXPECT_TRUE(R.ReadBool("FLAG"));
  unsigned char Buf[8] = {};
  EXPECT_EQ(R.ReadBinaryData("bin", Buf, 8), 3);
  EXPECT_EQ(Buf[2], 0xFE);
  EXPECT_EQ(R.GetDataType("Count"), rdInteger);
  EXPECT_EQ(R.GetDataType("Exp"), rdExpandString);
  // 22 characters plus the terminating zero.
  EXPECT_EQ(R.GetDataSize("Path"), 23);  // with the terminating zero
  EXPECT_EQ(R.GetDataSize("Nope"), -1);
  EXPECT_EQ(R.ReadString("Nope"), "");
  // A missing value reads as an empty string but raises when read as an integer. Reading a value
  // as the wrong type also raises.
  EXPECT_THROW(R.ReadInteger("Nope"), ERegistryException);
  EXPECT_THROW(R.ReadInteger("Path"), ERegistryException);
  EXPECT_THROW(R.ReadString("Count"), ERegistryException);
  TStringList L;
  R.GetValueNames(&L);
  // Names come back in alphabetical order, not the order they were written.
  EXPECT_EQ(Lines(L), V({"Bin", "Count", "Exp", "Flag", "Path"}));
  R.GetKeyNames(&L);
  EXPECT_EQ(Lines(L), V({"Sub"}));
  EXPECT_TRUE(R.KeyExists("sub"));
  EXPECT_TRUE(R.ValueExists("PATH"));
  EXPECT_TRUE(R.DeleteValue("path"));
  EXPECT_FALSE(R.ValueExists("Path"));
  EXPECT_FALSE(R.DeleteValue("Path"));
  // The whole branch goes, sub-keys included.
  R.CloseKey();
  // Once the key is closed, the path is taken from the root, and every key below it goes too.
  EXPECT_TRUE(R.DeleteKey("Software\\Tarnwick"));
  EXPECT_FALSE(R.KeyExists("Software\\Tarnwick\\Pixmira"));
  EXPECT_TRUE(R.KeyExists("Software"));
}

TEST(Registry, WellKnownValuesUnlessStored) {
  TempStore Store;
  TRegistry R;
  // This key was never stored; its values are computed from the fixed folders.
  ASSERT_TRUE(R.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"));
  struct {
    const char* Name;
    const char* Want;
  } User[] = {{"AppData", "/home/u/.config"},
              {"desktop", "/home/u/Desk"},
              {"Programs", "/home/u/.local/share/applications"},
              {"StartUp", "/home/u/.config/autostart"},
              {"Personal", "/home/u/Docs"},
              {"SendTo", ""}};
  // AppData is the config folder. Programs is the data folder plus "applications", and StartUp is
  // the config folder plus "autostart". SendTo has no folder and reads as empty.
  for (auto& C : User) EXPECT_EQ(R.ReadString(C.Name), C.Want) << C.Name;
  EXPECT_THROW(R.WriteString("Desktop", "x"), ERegistryException);  // opened read-only

  R.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(R.OpenKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", false));
  EXPECT_FALSE(R.ReadString("RegisteredOwner").empty());
  EXPECT_EQ(R.ReadString("ProgramFilesDir"), "/home/u/.local/opt");
  // Keys outside the well-known set do not exist until stored.
  EXPECT_FALSE(R.KeyExists("\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
  // A stored value wins over the well-known one.
  R.WriteString("RegisteredOwner", "Ada");
  // A stored value replaces the computed one and is found regardless of case.
  EXPECT_EQ(R.ReadString("registeredowner"), "Ada");
  ASSERT_TRUE(R.OpenKey("Explorer\\Shell Folders", false));
  EXPECT_EQ(R.ReadString("Common Programs"), "/home/u/.local/share/applications");
  TStringList L;
  R.OpenKey("\\SOFTWARE\\Microsoft\\Windows", false);
  R.GetKeyNames(&L);
  // Only CurrentVersion is listed under this key.
  EXPECT_EQ(Lines(L), V({"CurrentVersion"}));
}

TEST(Registry, AccessMasksAndTheBaseKeyRule) {
  TempStore Store;
  TMaskRegistry R;
  R.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_ALL_ACCESS, "Software\\Tarnwick", true));
  // Relative to the open key; the path grows.
  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_ALL_ACCESS, "App", true));
  EXPECT_EQ(R.CurrentPath(), "Software\\Tarnwick\\App");
  R.WriteString("Name", "x");
  // Absolute: from the root even with a key open.
  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_QUERY_VALUE, "\\Software\\Tarnwick\\App", false));
  EXPECT_EQ(R.CurrentPath(), "Software\\Tarnwick\\App");
  EXPECT_EQ(R.ReadString("NAME"), "x");
  // Under a query-only mask, writes raise, DeleteValue fails and creating a sub-key is denied.
  EXPECT_THROW(R.WriteString("Name", "y"), ERegistryException);
  EXPECT_FALSE(R.DeleteValue("Name"));
  HKEY Sub;
  EXPECT_EQ(RegCreateKeyEx(R.CurrentKey(), "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Sub, nullptr),
            ERROR_ACCESS_DENIED);
  // Can create with an empty key: opens the base key itself.
  ASSERT_TRUE(R.OpenKeyWithAccess(KEY_READ, "", true));
  EXPECT_EQ(R.ReadString("Name"), "x");
  EXPECT_FALSE(R.OpenKeyWithAccess(KEY_READ, "\\Software\\Missing", false));
  // The earlier empty relative open joined the path with "\" and an empty name, giving the
  // trailing separator. The failed open changes nothing.
  EXPECT_EQ(R.CurrentPath(), "Software\\Tarnwick\\App\\");  // a failed open keeps the key
  // An unknown handle is reported as invalid, not closed.
  EXPECT_EQ(RegCloseKey(12345678), ERROR_INVALID_HANDLE);
}

TEST(Registry, StoreFileIsTextAndSurvivesDamage) {
  TempStore Store;
  {
    TRegistry R;
    // The key name contains % and ], which the store must escape.
    ASSERT_TRUE(R.OpenKey("A\\B%c]", true));
    R.WriteString("", "default");
    R.WriteInteger("N", 42);
  }
  std::string Text = Store.Dir.Read("HKEY_CURRENT_USER.reg");
  // % is stored as %25, the empty value name as @, and 42 as the eight hex digits 0000002A.
  EXPECT_NE(Text.find("[A\\B%25c]]\n@=sz:\"default\"\n\"N\"=dword:0000002A\n"), std::string::npos) << Text;
  // Hand-damaged lines are skipped; the rest still reads.
  Store.Dir.Write("HKEY_CURRENT_USER.reg", Text + "\"bad\"=dword:zz\n\"bin\"=hex(3):0\n[X]\n\"ok\"=sz:\"1\"\n\"q\"=sz:\"unterminated\n");
  TRegistry R;
  ASSERT_TRUE(R.OpenKey("a\\b%C]", false));
  EXPECT_EQ(R.ReadString(""), "default");
  EXPECT_EQ(R.ReadInteger("n"), 42);
  ASSERT_TRUE(R.OpenKey("\\X", false));
  TStringList L;
  R.GetValueNames(&L);
  // Of X's lines, only "ok" survives.
  EXPECT_EQ(Lines(L), V({"ok"}));
}
