/*
 * Tests for the shell link writer. They cover how given names become desktop-entry file names, how
 * shell folders are resolved through a private registry folder, how long names are shortened, the
 * show-command, hot-key and icon fields, which language the error messages use, Windows-style
 * command-line splitting, and a real launch through gio. Before each test the fixture points the
 * registry variable at a temporary folder named after the process and stores two entries there: a
 * Desktop folder whose name has a blank, and an empty Favorites entry. TearDown clears the
 * variable and removes the folder. Every entry that gets written is checked with
 * desktop-file-validate.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/core/Registry.h"
#include "setup/ShellLnk.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& Name) {
  std::ifstream F(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

// Runs a command; answers its exit status and fills Output with what it wrote.
int RunCommand(const std::string& Command, std::string& Output) {
  Output.clear();
  // Standard error is merged into the pipe, so a failing command's own text ends up in Output for
  // the failure message.
  std::FILE* P = popen((Command + " 2>&1").c_str(), "r");
  if (!P) return -1;
  char Buf[512];
  while (std::size_t N = std::fread(Buf, 1, sizeof Buf, P)) Output.append(Buf, N);
  // pclose gives a wait status, not a bare exit code, but a clean exit still reads as 0.
  return pclose(P);
}

// desktop-file-validate finds nothing to say about the entry.
void ExpectValidEntry(const std::string& Name) {
  std::string Out;
  EXPECT_EQ(RunCommand("desktop-file-validate '" + Name + "'", Out), 0) << Out;
  // A zero status alone would still pass an entry the tool printed remarks about, so the output
  // must also be empty.
  EXPECT_EQ(Out, "") << Name;
}

class ShellLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs running at the same time out of each other's
    // folders.
    Dir = fs::temp_directory_path() / ("shelllink-test-" + std::to_string(getpid()));
    fs::create_directories(Dir / "registry");
    fs::create_directories(Dir / "desk top");
    setenv("PIXMIRA_REGISTRY_DIR", (Dir / "registry").c_str(), 1);
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    // The second argument creates the key when it does not exist yet.
    ASSERT_TRUE(Reg.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true));
    Reg.WriteString("Desktop", Path("desk top"));
    Reg.WriteString("Favorites", "");  // known key, unknown folder
    Reg.CloseKey();
  }
  void TearDown() override {
    unsetenv("PIXMIRA_REGISTRY_DIR");
    fs::remove_all(Dir);
  }
  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  fs::path Dir;
};

// The rules: no extension, or .lnk in any case, becomes .desktop; an unknown extension such as
// ".0" is kept and .desktop is added after it; a bare folder or an extension with no name gives
// "".
TEST_F(ShellLinkTest, FileNameRules) {
  const std::pair<const char*, const char*> Cases[] = {
      {"/links/Viewer", "/links/Viewer.desktop"},
      {"/links/Viewer.LNK", "/links/Viewer.desktop"},
      {"/links/Viewer.lnk", "/links/Viewer.desktop"},
      {"/links/Viewer.desktop", "/links/Viewer.desktop"},
      {"/links/Viewer 2.0", "/links/Viewer 2.0.desktop"},
      {"/links/", ""},
      {"/links/.lnk", ""},
      {"/links/.DESKTOP", ""},
  };
  for (const auto& [In, Out] : Cases) {
    TShellLink Link(nullptr);
    Link.SetFileName(In);
    EXPECT_EQ(Link.FileName(), Out) << In;
  }
}

TEST_F(ShellLinkTest, ShellFolders) {
  TShellLink Link(nullptr);
  Link.SetShellFolder(sfDesktop);
  // The folder was chosen before the name, so only the base name "Tool" is kept and placed in the
  // stored Desktop folder.
  Link.SetFileName("/x/Tool");
  EXPECT_EQ(Link.FileName(), Path("desk top") + "/Tool.desktop");
  EXPECT_EQ(ShellFolderPath(sfDesktop), Path("desk top"));
  EXPECT_EQ(ShellFolderPath(sfNone), "");
  // Folders nobody stored come from the desktop's own folders.
  setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
  EXPECT_EQ(ShellFolderPath(sfStartup), Path("config") + "/autostart");
  unsetenv("XDG_CONFIG_HOME");

  // A shell folder that is not known refuses the link rather than writing it
  // somewhere else.
  TShellLink Lost(nullptr);
  Lost.SetLangType(ltEnglish);
  Lost.SetFileName("/x/Tool");
  // Favorites is stored as an empty path, so the name is dropped, and any later SetFileName on
  // this link stays empty too.
  Lost.SetShellFolder(sfFavorites);
  EXPECT_EQ(Lost.FileName(), "");
  Lost.SetFileName("/x/Other");
  EXPECT_EQ(Lost.FileName(), "");
  // Saving a link without a name must throw; the message is English because of SetLangType above.
  try {
    Lost.Save();
    FAIL();
  } catch (const EShellLink& E) {
    EXPECT_EQ(E.Message(), "Link has no name or no folder.");
  }
  // Moving an existing name into a folder keeps it as it is.
  TShellLink Moved(nullptr);
  // Here the name comes first and the folder second: the .lnk is still replaced and the folder
  // part is swapped for the desktop folder.
  Moved.SetFileName("/x/Tool.lnk");
  Moved.SetShellFolder(sfDesktop);
  EXPECT_EQ(Moved.FileName(), Path("desk top") + "/Tool.desktop");
}

TEST_F(ShellLinkTest, LongNamesAreCutAndWrittenAsReported) {
  std::string Long;
  // Each "é" is two bytes and ".desktop" is eight, so an even total length shows that no character
  // was cut in half.
  for (int I = 0; I < 200; ++I) Long += "\xC3\xA9";  // 400 bytes of "é"
  TShellLink Link(nullptr);
  Link.SetTarget("/bin/true");
  Link.SetFileName(Path(Long));
  const std::string Name = fs::path(Link.FileName()).filename().string();
  EXPECT_LE(Name.size(), MaxLinkNameLength);
  EXPECT_EQ(Name.substr(Name.size() - 8), ".desktop");
  EXPECT_EQ(Name.size() % 2, 0u);  // no "é" split in two
  Link.Save();
  EXPECT_TRUE(fs::exists(Link.FileName()));
  ExpectValidEntry(Link.FileName());
  // The registry folder, the desktop folder and the new entry: a third entry means the shortened
  // name was written where FileName said.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 3);
}

TEST_F(ShellLinkTest, ShowCommandHotKeyAndIcon) {
  TShellLink Link(nullptr);
  // Each pair is a window state and the show command it maps to, checked in both directions.
  const std::pair<TWindowState, int> States[] = {{wsNormal, 1}, {wsMinimized, 7}, {wsMaximized, 3}};
  for (const auto& [State, Cmd] : States) {
    Link.SetWindowState(State);
    EXPECT_EQ(Link.ShowCmd(), Cmd);
    EXPECT_EQ(Link.WindowState(), State);
  }
  Link.SetHotKey(0x56 | scCtrl | scAlt);  // Ctrl+Alt+V
  // The key code stays in the low byte and the two modifiers come out as 0x06 in the high byte:
  // 0x0600 | 0x56 = 0x0656, which is 1622 in decimal as written below.
  EXPECT_EQ(Link.HotKeyWord(), 0x0656);
  EXPECT_EQ(Link.HotKey(), 0x56 | scCtrl | scAlt);

  TFileIcon Icon;
  Icon.SetFileName("/usr/share/icons/hicolor/48x48/apps/viewer.png");
  Icon.SetIconIndex(2);
  Link.SetFileIcon(&Icon);
  EXPECT_EQ(Link.FileIcon()->FileName(), Icon.FileName());
  EXPECT_EQ(Link.FileIcon()->IconIndex(), 2);
  // The link keeps its own copy of the icon, not the pointer it was given.
  EXPECT_NE(Link.FileIcon(), &Icon);

  Link.SetTarget("/bin/true");
  Link.SetFileName(Path("Viewer"));
  Link.Save();
  const std::string Text = ReadText(Path("Viewer.desktop"));
  // 3 is the maximized value, the last state set in the loop above.
  EXPECT_NE(Text.find("\nX-Pixmira-ShowCmd=3\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("\nX-Pixmira-HotKey=1622\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("\nIcon=/usr/share/icons/hicolor/48x48/apps/viewer.png\n"), std::string::npos);
  EXPECT_NE(Text.find("\nX-Pixmira-IconIndex=2\n"), std::string::npos);
  ExpectValidEntry(Path("Viewer.desktop"));
  // A launcher on the desktop starts only when its file may be run.
  EXPECT_NE(fs::status(Path("Viewer.desktop")).permissions() & fs::perms::owner_exec, fs::perms::none);
  // Saving again rewrites the link.
  Link.SetWindowState(wsMinimized);
  // A second save overwrites the same file, which now holds 7, the minimized value.
  Link.Save();
  EXPECT_NE(ReadText(Path("Viewer.desktop")).find("\nX-Pixmira-ShowCmd=7\n"), std::string::npos);
}

TEST_F(ShellLinkTest, MessagesFollowTheLastLanguageSet) {
  TShellLink A(nullptr), B(nullptr);
  // French is the default, and the language is shared: setting it on A changes the messages B
  // throws.
  EXPECT_EQ(A.LangType(), ltFrench);
  B.SetTarget("/bin/true");
  // The folder does not exist, so Save fails with the write error.
  B.SetFileName(Path("no such folder/Viewer"));
  auto Message = [&] {
    try {
      B.Save();
    } catch (const EShellLink& E) {
      return E.Message();
    }
    return std::string("saved");
  };
  EXPECT_EQ(Message(), "Erreur en écriture.");
  A.SetLangType(ltEnglish);
  EXPECT_EQ(Message(), "Write error.");
  A.SetLangType(ltFrench);
  EXPECT_EQ(Message(), "Erreur en écriture.");
}

// Windows rules: backslashes are literal unless a quote follows; 2n backslashes before a quote
// give n and the quote opens or closes; 2n+1 give n and a literal quote; "" inside quotes gives
// one quote; shell characters pass as they are.
TEST(ShellLinkCommandLine, SplitsAsWindowsPrograms) {
  const std::pair<const char*, std::vector<std::string>> Cases[] = {
      {"", {}},
      {"  a   b ", {"a", "b"}},
      {"/u:Pixmira", {"/u:Pixmira"}},
      {R"("with blank" x)", {"with blank", "x"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"("")", {""}},
      {R"(\"quoted\")", {"\"quoted\""}},
      {R"(back\slash "c:\dir\\" \\\"x)", {"back\\slash", "c:\\dir\\", "\\\"x"}},
      {R"("say ""hi""")", {"say \"hi\""}},
      {"100% $HOME `id`", {"100%", "$HOME", "`id`"}},
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(SplitCommandLine(In), Out) << In;
}

// A link written here is a valid desktop entry, and starting it gives the
// program exactly the arguments and folder the link holds.
TEST_F(ShellLinkTest, LaunchedLinkGetsItsArgumentsAndFolder) {
  const std::string Record = Path("record");
  const std::string Script = Path("record args.sh");
  {
    std::ofstream S(Script);
    // The script records its working folder and then each argument, each ended by a NUL; writing a
    // .tmp file and renaming it makes the record appear only when complete.
    S << "#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$@\" > '" << Record << ".tmp' && mv '" << Record << ".tmp' '"
      << Record << "'\n";
  }
  fs::permissions(Script, fs::perms::owner_all);
  // A quote and a percent sign in the folder name test escaping in the entry's Path and Exec
  // values.
  fs::create_directories(Path("work \"dir\" 100%"));

  TShellLink Link(nullptr);
  Link.SetTarget(Script);
  // Quoting, backslashes, %, $, backticks, single quotes and an empty argument, all of which must
  // reach the program untouched by field codes or a shell.
  Link.SetArguments(R"("with blank" "quote \"inner\"" 100% back\slash "c:\dir\\" $HOME `id` 'single' "")");
  Link.SetWorkingDir(Path("work \"dir\" 100%"));
  Link.SetDescription("Records what it was given");
  Link.SetFileName(Path("desk top") + "/Recorder");
  Link.Save();

  ExpectValidEntry(Link.FileName());
  std::string Out;

  // The skip comes after validation, so the entry is still checked on machines without gio.
  if (std::system("command -v gio >/dev/null 2>&1") != 0) GTEST_SKIP() << "gio (libglib2.0-bin) is missing";
  ASSERT_EQ(RunCommand("gio launch '" + Link.FileName() + "'", Out), 0) << Out;
  // gio starts the program and returns; wait for it to finish writing.
  for (int I = 0; I < 200 && !fs::exists(Record); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(Record));
  std::vector<std::string> Got;
  const std::string R = ReadText(Record);
  // Cuts the record at each NUL; a trailing piece with no NUL after it is not kept.
  for (std::size_t P = 0, Q; (Q = R.find('\0', P)) != std::string::npos; P = Q + 1) Got.push_back(R.substr(P, Q - P));
  // The working folder comes first, then the arguments: $HOME and `id` stay unexpanded, 'single'
  // keeps its quotes, and "" arrives as an empty argument.
  const std::vector<std::string> Want = {Path("work \"dir\" 100%"), "with blank", "quote \"inner\"", "100%",
                                         "back\\slash", "c:\\dir\\", "$HOME", "`id`", "'single'", ""};
  EXPECT_EQ(Got, Want);
}

}  // namespace
