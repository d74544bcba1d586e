/*
 * Checks the SysUtils helpers: path pieces, case-insensitive mask matching, directory search with
 * FindFirst/FindNext and FindAll, file creation, copy, rename and delete, integer and float
 * conversion with format pictures, saturating byte sums, Format, string case and replace helpers,
 * and date encoding, formatting and parsing. Each search test creates its files under a TTempDir,
 * which deletes them again. The date tests swap the clock held in Services().Now and put the saved
 * one back before they end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/Services.h"
#include "platform/core/SysUtils.h"
#include "tests/platform/CoreTestUtil.h"

TEST(SysUtilsPaths, NamePieces) {
  // ExtractFilePath keeps the trailing slash and ExtractFileDir drops it, except for the root "/";
  // the extension runs from the last dot of the last component only, so "/a/b.d/c" has none and
  // ".bashrc" is all extension, while a trailing slash leaves an empty file name.
  struct {
    const char* Name;
    const char* Path;
    const char* Dir;
    const char* File;
    const char* Ext;
  } Cases[] = {
      {"/a/b/c.bmp", "/a/b/", "/a/b", "c.bmp", ".bmp"},
      {"/a/b.d/c", "/a/b.d/", "/a/b.d", "c", ""},
      {"c.tar.gz", "", "", "c.tar.gz", ".gz"},
      {"/x", "/", "/", "x", ""},
      {"/a/.bashrc", "/a/", "/a", ".bashrc", ".bashrc"},
      {"/a/b/", "/a/b/", "/a/b", "", ""},
  };
  for (auto& C : Cases) {
    EXPECT_EQ(ExtractFilePath(C.Name), C.Path) << C.Name;
    EXPECT_EQ(ExtractFileDir(C.Name), C.Dir) << C.Name;
    EXPECT_EQ(ExtractFileName(C.Name), C.File) << C.Name;
    EXPECT_EQ(ExtractFileExt(C.Name), C.Ext) << C.Name;
  }
  // Only the last component's extension changes; the dot in folder "a.b" is ignored, and a name
  // without one gets the new extension appended.
  EXPECT_EQ(ChangeFileExt("/a.b/c.GIF", ".bmp"), "/a.b/c.bmp");
  EXPECT_EQ(ChangeFileExt("/a.b/c", ".bmp"), "/a.b/c.bmp");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  // All trailing slashes go, yet the root stays "/".
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  // "." and ".." are resolved, and a relative name is prefixed with the current folder.
  EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
  EXPECT_EQ(ExpandFileName("x/y"), GetCurrentDir() + "/x/y");
}

TEST(SysUtilsMasks, MatchLikeWindows) {
  // Matching ignores case, non-ASCII letters included ("Ärger" against "ä*"); "*.*" also matches a
  // name without a dot, "*." matches only such names, "readme.*" matches plain "readme", "?" needs
  // exactly one character, and "*" matches the empty name.
  struct {
    const char* Name;
    const char* Mask;
    bool Match;
  } Cases[] = {
      {"a.bmp", "*.bmp", true},   {"A.BMP", "*.bmp", true},     {"a.bmpx", "*.bmp", false},
      {"bmp", "*.bmp", false},    {"noext", "*.*", true},       {"a.b.c", "*.*", true},
      {"noext", "*.", true},      {"a.b", "*.", false},         {"abc", "a?c", true},
      {"ac", "a?c", false},       {"readme", "readme.*", true}, {"README.TXT", "readme.*", true},
      {"x.jpeg", "*.jp*g", true}, {"Ärger.GIF", "ä*.gif", true}, {"", "*", true},
  };
  for (auto& C : Cases) EXPECT_EQ(MatchesMask(C.Name, C.Mask), C.Match) << C.Name << " ~ " << C.Mask;
}

namespace {

// Collects what FindFirst and FindNext return, marking folders with a trailing slash; FindClose is
// called only when FindFirst succeeded, since it returns 0 on success.
std::vector<std::string> List(const std::string& Path, int Attr) {
  std::vector<std::string> R;
  TSearchRec F;
  if (FindFirst(Path, Attr, F) == 0) {
    do R.push_back(F.Name + ((F.Attr & faDirectory) ? "/" : ""));
    while (FindNext(F) == 0);
    FindClose(F);
  }
  return R;
}

}  // namespace

TEST(SysUtilsFiles, FindFirstFiltersAndSorts) {
  TTempDir T;
  T.Write("b.bmp", "12345");
  T.Write("A.BMP", "1");
  T.Write("c.txt", "");
  T.Write(".hidden.bmp", "");
  T.Write("Sub/x", "");
  // The fifo and the dangling link both end in ".bmp" yet appear in no case below, not even with
  // faAnyFile.
  ASSERT_EQ(mkfifo((T / "pipe.bmp").c_str(), 0600), 0);
  ASSERT_EQ(symlink("nowhere", (T / "dangling.bmp").c_str()), 0);
  using V = std::vector<std::string>;
  struct {
    const char* Mask;
    int Attr;
    V Want;
  } Cases[] = {
      {"*.bmp", 0, V{"A.BMP", "b.bmp"}},
      {"*.BMP", faArchive, V{"A.BMP", "b.bmp"}},
      {"*.bmp", faHidden, V{".hidden.bmp", "A.BMP", "b.bmp"}},
      {"*.*", faDirectory, V{"A.BMP", "b.bmp", "c.txt", "Sub/"}},
      {"*.*", faAnyFile, V{".hidden.bmp", "A.BMP", "b.bmp", "c.txt", "Sub/"}},
      {"a.bmp", 0, V{"A.BMP"}},
      {"*.gif", faAnyFile, V{}},
  };
  // Attr 0 lists visible regular files, faHidden adds names starting with a dot, faDirectory adds
  // folders; masks ignore case and results come sorted ignoring case, so "A.BMP" precedes "b.bmp"
  // and ".hidden.bmp" comes first.
  for (auto& C : Cases) EXPECT_EQ(List(T / C.Mask, C.Attr), C.Want) << C.Mask;

  TSearchRec F;
  // For one plain writable file, Size is its byte count (5), Attr is only faArchive, and Time
  // matches FileAge.
  ASSERT_EQ(FindFirst(T / "b.bmp", faAnyFile, F), 0);
  EXPECT_EQ(F.Size, 5);
  EXPECT_EQ(F.Attr, faArchive);
  EXPECT_EQ(F.Time, FileAge(T / "b.bmp"));
  EXPECT_NE(F.Time, -1);
  FindClose(F);
  // A search in a folder that does not exist returns 3, not 0.
  EXPECT_EQ(FindFirst(T / "missing/*.*", faAnyFile, F), 3);
}

// Several masks in one reading of the folder: each entry once, sorted as
// FindFirst sorts; folders only without looking at the files.
TEST(SysUtilsFiles, FindAllTakesManyMasks) {
  TTempDir T;
  // ".Hid/x" makes a hidden folder; "link" below is a symlink to Sub and is listed as a folder.
  for (const char* N : {"b.bmp", "A.GIF", "a.gif", "c.txt", ".h.gif", "Sub/x", ".Hid/x", "Zed/x"}) T.Write(N, "1");
  ASSERT_EQ(mkfifo((T / "pipe.gif").c_str(), 0600), 0);
  ASSERT_EQ(symlink("nowhere", (T / "dangling.gif").c_str()), 0);
  ASSERT_EQ(symlink((T / "Sub").c_str(), (T / "link").c_str()), 0);
  using V = std::vector<std::string>;
  struct {
    V Masks;
    int Attr;
    bool FoldersOnly;
    V Want;
  } Cases[] = {
      {V{"*.bmp", "*.gif", "*.GIF"}, 0, false, V{"A.GIF", "a.gif", "b.bmp"}},
      {V{"*.gif", "b.BMP"}, faHidden, false, V{".h.gif", "A.GIF", "a.gif", "b.bmp"}},
      {V{"*"}, faDirectory, true, V{"link/", "Sub/", "Zed/"}},
      {V{"*"}, faDirectory | faHidden, true, V{".Hid/", "link/", "Sub/", "Zed/"}},
      {V{"z*"}, faDirectory, true, V{"Zed/"}},
      {V{}, faAnyFile, false, V{}},
  };
  for (auto& C : Cases) {
    V Got;
    for (const TSearchRec& F : FindAll(T.Path, C.Masks, C.Attr, C.FoldersOnly))
      Got.push_back(F.Name + ((F.Attr & faDirectory) ? "/" : ""));
    EXPECT_EQ(Got, C.Want) << C.Masks.size() << " " << C.Attr;
  }
  int Error = 0;
  // For a missing folder FindAll returns nothing and reports the error code through the pointer.
  EXPECT_TRUE(FindAll(T / "missing", {"*"}, faAnyFile, false, &Error).empty());
  EXPECT_EQ(Error, 3);
}

// A folder large enough to be looked at by several threads: every entry
// keeps its own size and attributes, in name order, kinds filtered as in a
// small folder.
TEST(SysUtilsFiles, FindAllLooksAtEveryEntryOfALargeFolder) {
  TTempDir T;
  const int Count = 3000;
  auto Name = [](int I) {
    char N[32];
    // Even indices give upper-case names and odd ones lower-case, so only a case-insensitive sort
    // yields F0000, f0001, F0002 in number order.
    std::snprintf(N, sizeof N, I % 2 ? "f%04d.png" : "F%04d.PNG", I);
    return std::string(N);
  };
  for (int I = 0; I < Count; ++I) {
    // Sizes cycle through 0..96 bytes, and every 101st file is made read-only, so each entry's
    // size and attributes can be told apart from its neighbours'.
    T.Write(Name(I), std::string(size_t(I % 97), 'x'));
    if (I % 101 == 0) {
      ASSERT_EQ(chmod((T / Name(I)).c_str(), 0444), 0);
    }
  }
  for (const char* N : {".h.png", "n.txt", "d.png/x"}) T.Write(N, "1");
  ASSERT_EQ(mkfifo((T / "p.png").c_str(), 0600), 0);
  ASSERT_EQ(symlink("nowhere", (T / "x.png").c_str()), 0);
  for (int Attr : {0, faHidden | faDirectory}) {
    const std::vector<TSearchRec> Found = FindAll(T.Path, {"*.bmp", "*.png"}, Attr);
    const size_t Extra = Attr ? 2 : 0;  // ".h.png" first, "d.png" after the F/f names
    // The fifo, the dangling link and "n.txt" must never be counted.
    ASSERT_EQ(Found.size(), size_t(Count) + Extra) << Attr;
    if (Attr) {
      EXPECT_EQ(Found.front().Name, ".h.png");
      EXPECT_EQ(Found[1].Name, "d.png");
      EXPECT_EQ(Found[1].Attr & faDirectory, faDirectory);
    }
    for (int I = 0; I < Count; ++I) {
      const TSearchRec& F = Found[Extra + size_t(I)];
      ASSERT_EQ(F.Name, Name(I));
      EXPECT_EQ(F.Size, I % 97) << F.Name;
      // Attributes are exactly faArchive, plus faReadOnly for the files made read-only.
      EXPECT_EQ(F.Attr, faArchive | (I % 101 == 0 ? faReadOnly : 0)) << F.Name;
      EXPECT_EQ(F.Time, FileAge(T / F.Name)) << F.Name;
    }
  }
}

TEST(SysUtilsFiles, ExistenceCreationRenameDelete) {
  TTempDir T;
  T.Write("f.txt", "x");
  EXPECT_TRUE(FileExists(T / "f.txt"));
  // FileExists is false for a folder and DirectoryExists false for a file.
  EXPECT_FALSE(FileExists(T.Path));
  EXPECT_TRUE(DirectoryExists(T.Path));
  EXPECT_FALSE(DirectoryExists(T / "f.txt"));
  // Every missing folder of the chain is created, a trailing slash allowed; the chain fails where
  // a component is a file.
  EXPECT_TRUE(ForceDirectories(T / "a/b/c/"));
  EXPECT_TRUE(DirectoryExists(T / "a/b/c"));
  EXPECT_FALSE(ForceDirectories(T / "f.txt/sub"));
  // DeleteFile refuses a folder, and RemoveDir refuses "a" because it still holds b/c.
  EXPECT_FALSE(DeleteFile(T / "a"));
  EXPECT_FALSE(RemoveDir(T / "a"));
  T.Write("g.txt", "y");
  EXPECT_FALSE(RenameFile(T / "f.txt", T / "g.txt"));  // never replaces
  EXPECT_TRUE(RenameFile(T / "f.txt", T / "a/h.txt"));
  EXPECT_EQ(T.Read("a/h.txt"), "x");
  EXPECT_TRUE(DeleteFile(T / "a/h.txt"));
  EXPECT_FALSE(FileExists(T / "a/h.txt"));
  T.Write("c.txt", "copy me");
  // With true the copy refuses an existing target, so the second call fails; with false it
  // overwrites.
  EXPECT_TRUE(CopyFile(T / "c.txt", T / "d.txt", true));
  EXPECT_FALSE(CopyFile(T / "c.txt", T / "d.txt", true));
  T.Write("c.txt", "again");
  EXPECT_TRUE(CopyFile(T / "c.txt", T / "d.txt", false));
  EXPECT_EQ(T.Read("d.txt"), "again");
  // Neither a folder nor a fifo can be copied.
  EXPECT_FALSE(CopyFile(T / "a", T / "e.txt", false));
  ASSERT_EQ(mkfifo((T / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(CopyFile(T / "fifo", T / "e.txt", false));
  // Copies and moves keep a program runnable, also from one file system to another.
  T.Write("prog", "#!/bin/sh\n");
  ASSERT_EQ(chmod((T / "prog").c_str(), 0750), 0);
  EXPECT_TRUE(CopyFile(T / "prog", T / "prog2", true));
  struct stat St;
  ASSERT_EQ(stat((T / "prog2").c_str(), &St), 0);
  // The copy keeps the permission bits 0750.
  EXPECT_EQ(St.st_mode & 0777, 0750u);
  if (DirectoryExists("/dev/shm")) {
    // The process id keeps the name apart from other runs of this test; the moved file must keep
    // its mode there too.
    const std::string Away = "/dev/shm/pmcore-move-" + std::to_string(getpid());
    EXPECT_TRUE(RenameFile(T / "prog2", Away));
    EXPECT_FALSE(FileExists(T / "prog2"));
    ASSERT_EQ(stat(Away.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0750u);
    unlink(Away.c_str());
  }
  EXPECT_GT(DiskFree(T.Path), 0);
  EXPECT_GE(DiskSize(T.Path), DiskFree(T.Path));
  // DiskFree answers -1 for a path that does not exist.
  EXPECT_EQ(DiskFree(T / "nope"), -1);
  EXPECT_EQ(FileGetAttr(T / "a") & faDirectory, faDirectory);
  EXPECT_EQ(FileSetAttr(T / "g.txt", faReadOnly), 0);
  EXPECT_EQ(FileGetAttr(T / "g.txt") & faReadOnly, faReadOnly);

  std::string Old = GetCurrentDir();
  ChDir(T / "a");
  EXPECT_EQ(GetCurrentDir(), T / "a");
  ChDir(Old);
  try {
    // A failed ChDir raises EInOutError carrying ENOENT as its code.
    ChDir(T / "nope");
    FAIL();
  } catch (const EInOutError& E) {
    EXPECT_EQ(E.ErrorCode, ENOENT);
  }
}

TEST(SysUtilsFiles, CommandLine) {
  EXPECT_TRUE(FileExists(ParamStr(0)));
  // An index past ParamCount yields an empty string rather than an error.
  EXPECT_EQ(ParamStr(ParamCount() + 1), "");
  EXPECT_EQ(GetTempDir().back(), '/');
}

TEST(SysUtilsNumbers, IntegerConversion) {
  struct {
    const char* Text;
    bool Ok;
    int Value;
  } Cases[] = {
      {"42", true, 42},   {" -7 ", true, -7},      {"+3", true, 3},           {"$FF", true, 255},
      {"0x10", true, 16}, {"$FFFFFFFF", true, -1}, {"2147483648", false, 0},  {"-2147483648", true, INT32_MIN},
      {"", false, 0},     {"12a", false, 0},       {"1.5", false, 0},         {"- 1", false, 0},
  };
  for (auto& C : Cases) {
    EXPECT_EQ(StrToIntDef(C.Text, -99), C.Ok ? C.Value : -99) << C.Text;
    if (!C.Ok) {
      try {
        StrToInt(C.Text);
        ADD_FAILURE() << C.Text;
      } catch (const EConvertError& E) {
        // The message quotes the rejected text exactly as given.
        EXPECT_EQ(E.Message(), std::string("'") + C.Text + "' is not a valid integer value");
      }
    }
  }
  // The digit count is a minimum width: 255 is padded to four digits, while 0xABCDE keeps all
  // five.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0xABCDE, 2), "ABCDE");
  EXPECT_EQ(IntToStr(-12), "-12");
}

TEST(SysUtilsNumbers, FloatConversionAndPictures) {
  EXPECT_DOUBLE_EQ(StrToFloat(" 2.5 "), 2.5);
  // Only '.' is a decimal separator, and "nan" is refused.
  EXPECT_THROW(StrToFloat("2,5"), EConvertError);
  EXPECT_THROW(StrToFloat("nan"), EConvertError);
  struct {
    double V;
    const char* Text;
  } Floats[] = {{1.5, "1.5"},     {100, "100"},    {-0.25, "-0.25"}, {1e20, "1E20"},
                {0.0001, "0.0001"}, {0.00001, "1E-5"}, {1.0 / 3, "0.333333333333333"}, {0, "0"}};
  // Up to 15 significant digits are written (1/3 gives fifteen 3s); 0.0001 stays plain while
  // 0.00001 becomes "1E-5", and large values such as 1e20 use the E form.
  for (auto& C : Floats) EXPECT_EQ(FloatToStr(C.V), C.Text) << C.V;
  struct {
    const char* Fmt;
    double V;
    const char* Text;
  } Pics[] = {{"0", 2.4, "2"},           {"0.00", 3.14159, "3.14"}, {"#,##0", 1234567.4, "1,234,567"},
              {"#,##0", 12, "12"},       {"0.00", -0.001, "0.00"},  {"#,##0.00", -1234.5, "-1,234.50"},
              {"0.##", 2.5, "2.5"},      {"0 K", 12.6, "13 K"},     {"#", 0, ""}, {"#0.####", 0.125, "0.125"}, {"$0.00", 2.5, "$2.50"}, {"$0.00", -2.5, "-$2.50"}};
  // Pictures round half away from zero (12.6 gives "13"), "," groups thousands, "#" drops zeros,
  // literal text such as " K" or "$" is kept with the minus before it, and -0.001 rounded to
  // "0.00" loses its sign.
  for (auto& C : Pics) EXPECT_EQ(FormatFloat(C.Fmt, C.V), C.Text) << C.Fmt;
}

// A size no picture can have is answered as more than any budget, and stays
// so whatever is added to it; ordinary sums are exact.
TEST(SysUtilsMemory, SizeSumsSaturateRatherThanWrap) {
  const std::uint64_t Most = ~std::uint64_t(0);
  // The test treats this size as one no picture can have.
  const std::uint64_t Impossible = PictureBytes(std::int64_t(1) << 40, 1, 24);
  struct {
    std::initializer_list<std::uint64_t> Parts;
    std::uint64_t Sum;
  } Cases[] = {{{}, 0},
               {{1, 2, 3}, 6},
               {{PictureBytes(100, 100, 24), 4096}, PictureBytes(100, 100, 24) + 4096},
               {{Impossible, 1}, Most},
               {{Impossible, PictureBudget}, Most},
               {{Most - 5, 3, 3}, Most},
               {{Most / 2 + 1, Most / 2 + 1}, Most}};
  // Sums clamp at Most instead of wrapping: Most/2+1 is 2^63, and two of them would make 2^64,
  // which wraps to 0 without the clamp; likewise (Most-5)+3+3.
  for (const auto& C : Cases) EXPECT_EQ(BytesSum(C.Parts), C.Sum);
  // Adding 64 MiB to an impossible size still gives more than PictureBudget.
  EXPECT_GT(BytesSum({Impossible, std::uint64_t(64) << 20}), PictureBudget);
}

TEST(SysUtilsStrings, Format) {
  struct {
    std::string Got;
    const char* Want;
  } Cases[] = {
      {Format("%dx%d, %d colors, %s K", {640, 480, 256, "12"}), "640x480, 256 colors, 12 K"},
      {Format("%5d|%-5d|%.3d", {42, 42, 7}), "   42|42   |007"},
      {Format("%x %.4x", {255, 10}), "FF 000A"},
      {Format("%.2f %f %g", {3.14159, 2.0, 0.5}), "3.14 2.00 0.5"},
      {Format("%n", {1234567.891}), "1,234,567.89"},
      {Format("%e", {1234.5}), "1.23450000000000E+003"},
      {Format("%1:s %0:s %s", {"a", "b"}), "b a b"},
      {Format("%*d|%.*s", {4, 7, 2, "abc"}), "   7|ab"},
      {Format("100%%", {}), "100%"},
      {Format("[%s]", {'x'}), "[x]"},
  };
  for (auto& C : Cases) EXPECT_EQ(C.Got, C.Want);
  // A type mismatch or too few arguments raise EConvertError.
  EXPECT_THROW(Format("%d", {"x"}), EConvertError);
  EXPECT_THROW(Format("%s %s", {"x"}), EConvertError);
  EXPECT_THROW(Format("%d", {1.5}), EConvertError);
}

TEST(SysUtilsStrings, CaseTrimReplaceDecode) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  // UpperCase changes ASCII letters only, and the Ansi variants also change letters such as é and
  // Ä.
  EXPECT_EQ(UpperCase("abcé"), "ABCé");
  EXPECT_EQ(AnsiUpperCase("abcé"), "ABCÉ");
  EXPECT_EQ(AnsiLowerCase("ÄB"), "äb");
  EXPECT_EQ(CompareText("abc", "ABD") < 0, true);
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  EXPECT_FALSE(SameText("Hello", "Hell"));
  EXPECT_TRUE(AnsiSameText("Ärger", "äRGER"));
  // Without rfReplaceAll only the first match is replaced, and matching is case sensitive unless
  // rfIgnoreCase is given, so "%DATE%" survives.
  EXPECT_EQ(StringReplace("a-b-c", "-", "+", 0), "a+b-c");
  EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
  EXPECT_EQ(StringReplace("xAbyaB", "ab", "_", rfReplaceAll | rfIgnoreCase), "x_y_");
  EXPECT_EQ(StringReplace("%date% %DATE%", "%date%", "D", rfReplaceAll), "D %DATE%");
  EXPECT_EQ(DecodeText("caf\xC3\xA9"), "café");
  // The three leading bytes are dropped, and bytes that aren't valid UTF-8 are read one by one
  // into the characters the last expectation shows.
  EXPECT_EQ(DecodeText("\xEF\xBB\xBFok"), "ok");
  EXPECT_EQ(DecodeText("caf\xE9 \x80"), "café €");
}

TEST(SysUtilsDates, EncodeDecodeAndFormat) {
  // Day 0 is 1899-12-30, so 2000-01-01 is day 36526; 2001 has no February 29 and hour 24 is
  // refused.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  TDateTime T = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 250);
  Word Y, M, D, H, N, S, Ms;
  DecodeDate(T, Y, M, D);
  DecodeTime(T, H, N, S, Ms);
  EXPECT_EQ(std::vector<int>({Y, M, D, H, N, S, Ms}), std::vector<int>({2024, 2, 29, 13, 5, 9, 250}));
  // DayOfWeek counts Sunday as 1, so Thursday is 5.
  EXPECT_EQ(DayOfWeek(T), 5);  // Thursday
  struct {
    const char* Fmt;
    const char* Text;
  } Cases[] = {
      {"dd/mm/yyyy", "29/02/2024"},
      {"hh:nn:ss", "13:05:09"},
      {"dddd, mmmm d, yyyy", "Thursday, February 29, 2024"},
      {"ddddd", "2/29/2024"},
      {"tt", "1:05:09 PM"},
      {"t", "1:05 PM"},
      {"c", "2/29/2024 1:05:09 PM"},
      {"h:mm am/pm 'at' yy", "1:05 pm at 24"},
      {"ddd mmm z", "Thu Feb 250"},
  };
  // "ddddd" and "t"/"tt" are short date and times, "c" combines them, "mm" after "h" means
  // minutes, "z" gives milliseconds, quoted text is literal, and "am/pm" keeps its lower case.
  for (auto& C : Cases) EXPECT_EQ(FormatDateTime(C.Fmt, T), C.Text) << C.Fmt;
  // With a zero time part, "c" writes only the date.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 2, 29)), "2/29/2024");
  EXPECT_EQ(DateToStr(T), "2/29/2024");
  EXPECT_EQ(TimeToStr(T), "1:05:09 PM");
  EXPECT_EQ(FileDateToDateTime(DateTimeToFileDate(EncodeDate(2020, 5, 6) + EncodeTime(7, 8, 10, 0))),
            EncodeDate(2020, 5, 6) + EncodeTime(7, 8, 10, 0));
}

TEST(SysUtilsDates, ParseDatesAndTimes) {
  auto Saved = Services().Now;
  // A fixed clock makes the missing year of "7/4" and the century of "99" predictable; these cases
  // expect 2026 and 2099.
  Services().Now = [] { return EncodeDate(2026, 3, 4); };
  struct {
    const char* Text;
    TDateTime Want;  // -1: invalid
  } Dates[] = {{"2/29/2024", EncodeDate(2024, 2, 29)}, {" 12/31/99", EncodeDate(2099, 12, 31)},
               {"7/4", EncodeDate(2026, 7, 4)},        {"2/30/2024", -1},
               {"13/1/2024", -1},                     {"1/2/2024x", -1},
               {"", -1}};
  for (auto& C : Dates) {
    if (C.Want < 0) {
      EXPECT_THROW(StrToDate(C.Text), EConvertError) << C.Text;
    }
    else EXPECT_EQ(StrToDate(C.Text), C.Want) << C.Text;
  }
  struct {
    const char* Text;
    TDateTime Want;
  } Times[] = {{"1:05:09 PM", EncodeTime(13, 5, 9, 0)}, {"12:00 am", 0},  {"00:00", 0},
               {"23:59:59.250", EncodeTime(23, 59, 59, 250)}, {"5 PM", EncodeTime(17, 0, 0, 0)},
               {"24:00", -1}, {"13:00 PM", -1}, {"5", -1}};
  for (auto& C : Times) {
    if (C.Want < 0) {
      EXPECT_THROW(StrToTime(C.Text), EConvertError) << C.Text;
    }
    else EXPECT_DOUBLE_EQ(StrToTime(C.Text), C.Want) << C.Text;
  }
  TDateTime T = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0);
  // Text from DateTimeToStr and DateToStr parses back to the same value.
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(T)), T);
  EXPECT_EQ(StrToDate(DateToStr(T)), EncodeDate(2024, 2, 29));
  EXPECT_THROW(StrToDateTime("2/29/2024 x"), EConvertError);
  // Restoring the clock lets later tests see real time.
  Services().Now = Saved;
}

TEST(SysUtilsDates, NowComesFromTheReplaceableClock) {
  auto Saved = Services().Now;
  Services().Now = [] { return EncodeDate(2001, 9, 8) + 0.5; };
  // Date() keeps the whole day and Time() the fraction; 0.5 of a day is 12:00.
  EXPECT_EQ(Date(), EncodeDate(2001, 9, 8));
  EXPECT_EQ(Time(), 0.5);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", Now()), "2001-09-08 12:00");
  Services().Now = Saved;
  // With the saved clock back, Now returns real time again.
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}
