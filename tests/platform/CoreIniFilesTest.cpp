/*
 * Tests TIniFile on files in a temporary folder. Reading covers values, booleans, integers,
 * section and key lists and duplicate keys, with names matched regardless of case. Writing,
 * replacing and deleting entries are checked against the exact file text. A first write creates
 * missing folders, and EIniFileException is raised when the file cannot be written. A second
 * TIniFile on the same file sees the first's writes without being reopened.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/core/IniFiles.h"
#include "tests/platform/CoreTestUtil.h"

TEST(IniFile, ReadsLikeTheProfileFunctions) {
  TTempDir T;
  // The text has CRLF line ends, a comment, a line without '=' and a key repeated in another case,
  // and reading must cope with each.
  T.Write("setup.ini",
          "; installer\r\n[MAIN]\r\nAppName = Pixmira \r\nInstPath=\"<program files>\\Pixmira\"\r\n"
          "RunOnStart=1\r\nOnDesktop=0x1\r\nOnQuickLaunch=True\r\nDiskSpace=abc\r\nnoequals\r\n"
          "[FILES]\r\nName0=viewer.exeX\r\nGroup0=\r\nname0=dup\r\n[Caf\xE9]\r\nk=\xE9t\xE9\r\n");
  TIniFile Ini(T / "setup.ini");
  // Spaces around the value are trimmed. The next check shows surrounding double quotes are
  // removed too.
  EXPECT_EQ(Ini.ReadString("main", "APPNAME", ""), "Pixmira");
  EXPECT_EQ(Ini.ReadString("MAIN", "InstPath", ""), "<program files>\\Pixmira");
  EXPECT_EQ(Ini.ReadString("MAIN", "FolderName", "dflt"), "dflt");
  EXPECT_EQ(Ini.ReadString("NOPE", "AppName", "dflt"), "dflt");
  struct {
    const char* Key;
    bool Want;
  } Bools[] = {{"RunOnStart", true}, {"OnDesktop", true}, {"OnQuickLaunch", false}, {"Missing", false}};
  for (auto& C : Bools) EXPECT_EQ(Ini.ReadBool("MAIN", C.Key, false), C.Want) << C.Key;
  // A value that is not a number gives back the default, here 7.
  EXPECT_EQ(Ini.ReadInteger("MAIN", "DiskSpace", 7), 7);
  EXPECT_TRUE(Ini.ReadBool("MAIN", "Missing", true));
  EXPECT_EQ(Ini.ReadString("FILES", "NAME0", ""), "viewer.exeX");  // the first of equal keys
  TStringList L;
  Ini.ReadSection("files", &L);
  // Keys are listed in file order. The lower-case name0 repeat is left out.
  EXPECT_EQ(Lines(L), V({"Name0", "Group0"}));
  Ini.ReadSectionValues("FILES", &L);
  EXPECT_EQ(Lines(L), V({"Name0=viewer.exeX", "Group0="}));
  Ini.ReadSections(&L);
  EXPECT_EQ(Lines(L), V({"MAIN", "FILES", "Café"}));
  EXPECT_EQ(Ini.ReadString("café", "K", ""), "été");
  EXPECT_TRUE(Ini.SectionExists("Files"));
  EXPECT_TRUE(Ini.ValueExists("files", "group0"));
  EXPECT_FALSE(Ini.ValueExists("files", "Group1"));
}

TEST(IniFile, WritesRoundTripAndKeepTheRest) {
  TTempDir T;
  std::string Name = T / "Pixmira.ini";
  TIniFile Ini(Name);
  // A file that does not exist yet reads as empty, so defaults come back.
  EXPECT_EQ(Ini.ReadString("PRINTSETTINGS", "Units", "x"), "x");  // missing file
  Ini.WriteString("PRINTSETTINGS", "Units", "Inches");
  Ini.WriteBool("PRINTSETTINGS", "Center", true);
  Ini.WriteFloat("PRINTSETTINGS", "Left", 0.75);
  Ini.WriteInteger("Other", "N", -3);
  // Writing an existing key under another case replaces it in place and stores the name as given.
  // The expected text keeps UNITS=cm on the first line of its section.
  Ini.WriteString("printsettings", "UNITS", "cm");
  // Booleans are written as 1, and sections are separated by a blank line.
  EXPECT_EQ(T.Read("Pixmira.ini"), "[PRINTSETTINGS]\nUNITS=cm\nCenter=1\nLeft=0.75\n\n[Other]\nN=-3\n");
  TIniFile Again(Name);
  EXPECT_DOUBLE_EQ(Again.ReadFloat("PrintSettings", "left", 0), 0.75);
  EXPECT_EQ(Again.ReadInteger("other", "n", 0), -3);
  // A second object's writes are seen by the first.
  Again.WriteString("Other", "M", "x");
  EXPECT_EQ(Ini.ReadString("OTHER", "m", ""), "x");
  Ini.WriteString("Other", "Evil", "x\n[MAIN]\nAppName=y");
  // Line breaks in a written value become spaces, so the value cannot open a new section or key.
  EXPECT_EQ(Ini.ReadString("Other", "Evil", ""), "x [MAIN] AppName=y");
  EXPECT_FALSE(Ini.SectionExists("MAIN"));
  Ini.DeleteKey("Other", "evil");
  Ini.DeleteKey("other", "N");
  Ini.EraseSection("PrintSettings");
  // Key deletion ignores case, and erasing a section removes its header, its keys and the blank
  // line before the next section.
  EXPECT_EQ(T.Read("Pixmira.ini"), "[Other]\nM=x\n");
}

// The first write in a new profile makes the settings folders it needs.
TEST(IniFile, WritingIntoMissingFoldersMakesThem) {
  TTempDir T;
  TIniFile Ini(T / "config/pixmira/Pixmira.ini");
  Ini.WriteString("PRINTSETTINGS", "FitToPage", "True");
  EXPECT_EQ(T.Read("config/pixmira/Pixmira.ini"), "[PRINTSETTINGS]\nFitToPage=True\n");
}

TEST(IniFile, UnwritableFileRaises) {
  TTempDir T;
  T.Write("plain", "a file, not a folder");
  // "plain" is a file, so no folder can be made under it and the write must fail.
  TIniFile Ini(T / "plain/x.ini");
  try {
    Ini.WriteString("A", "B", "C");
    FAIL();
  } catch (const EIniFileException& E) {
    EXPECT_EQ(E.Message(), "Unable to write to " + (T / "plain/x.ini"));
  }
  // The failed write leaves nothing stored, so the default comes back.
  EXPECT_EQ(Ini.ReadString("A", "B", "none"), "none");
  // A FIFO is not read (that would wait for a writer forever).
  ASSERT_EQ(mkfifo((T / "fifo.ini").c_str(), 0600), 0);
  TIniFile Fifo(T / "fifo.ini");
  EXPECT_EQ(Fifo.ReadString("A", "B", "none"), "none");
}
