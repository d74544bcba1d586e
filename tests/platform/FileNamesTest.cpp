// File names are bytes: what a user is shown for a name, the bytes an edited
// answer stands for, a file dialog's answer found back on the file system,
// and names compared without regard to case that never merge odd bytes.
#include "platform/core/FileNames.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/SysUtils.h"
#include "tests/platform/CoreTestUtil.h"

namespace {

namespace fs = std::filesystem;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD, as shown for a stray byte

TEST(FileNames, ShownNameDecodesOnlyWhatIsValid) {
  const struct {
    std::string Name, Shown;
  } Cases[] = {
      {"plain.jpg", "plain.jpg"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7.png", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7.png"},
      {"bad\xFF\xFE" "name.jpg", "bad" + R + R + "name.jpg"},
      {"caf\xE9.bmp", "caf" + R + ".bmp"},                       // Latin-1
      {"cut\xE2\x82.gif", "cut" + R + R + ".gif"},                // a sequence cut short
      {"over\xC0\xAF.tif", "over" + R + R + ".tif"},              // an overlong "/"
      {"sur\xED\xA0\x80.pcx", "sur" + R + R + R + ".pcx"},        // a surrogate
      {"big\xF4\x90\x80\x80", "big" + R + R + R + R},             // above U+10FFFF
      {"\x80", R},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(ShownName(C.Name), C.Shown) << C.Name;
    EXPECT_EQ(IsValidUtf8(C.Name), C.Name == C.Shown) << C.Name;
    EXPECT_EQ(NameFromAnswer(C.Name, C.Shown), C.Name) << "unedited: the same bytes";
  }
}

TEST(FileNames, AnEditKeepsTheBytesOfWhatWasNotEdited) {
  const std::string Bad = "bad\xFF\xFE" "name.jpg";
  const std::string Shown = "bad" + R + R + "name.jpg";
  const struct {
    std::string Name, Answer, Want;
  } Cases[] = {
      {Bad, "bad" + R + R + "name.png", "bad\xFF\xFE" "name.png"},          // the extension
      {Bad, "new " + Shown, "new bad\xFF\xFE" "name.jpg"},                  // in front
      {Bad, "bad" + R + R + "-2name.jpg", "bad\xFF\xFE-2name.jpg"},         // in between
      {Bad, "bad" + R + "name.jpg", "bad\xFF" "name.jpg"},                  // one character less
      {Bad, "good.jpg", "good.jpg"},                                        // all new
      {Bad, "", ""},
      {Bad, "bad\xFF\xFE" "name.gif", "bad\xFF\xFE" "name.gif"},            // bytes as answered
      {"a.jpg", "b.jpg", "b.jpg"},
      {"caf\xC3\xA9.jpg", "caf\xC3\xA9s.jpg", "caf\xC3\xA9s.jpg"},
      {"\xE9t\xE9.bmp", R + "t" + R + " 2.bmp", "\xE9t\xE9 2.bmp"},
  };
  for (const auto& C : Cases) EXPECT_EQ(NameFromAnswer(C.Name, C.Answer), C.Want) << C.Answer;
}

// A file dialog shows folders and names decoded: its answer is found back
// on the file system, and the proposed name keeps its bytes.
TEST(FileNames, ADialogsAnswerIsFoundOnTheFileSystem) {
  TTempDir Dir;
  for (const char* D : {"pics\xFF", "two\xFE", "two\xFD", "plain"}) fs::create_directories(Dir / D);
  Dir.Write("plain/old\xE9.bmp", "");
  Dir.Write("plain/x\xFF.bmp", "");
  Dir.Write("plain/x\xFE.bmp", "");
  const std::string P = Dir.Path + "/";
  const struct {
    std::string Answer, Proposed, Want;
  } Cases[] = {
      // As proposed, shown or as bytes.
      {P + "pics" + R + "/bad" + R + ".png", P + "pics\xFF/bad\xFE.png", P + "pics\xFF/bad\xFE.png"},
      {P + "pics\xFF/bad\xFE.png", P + "pics\xFF/bad\xFE.png", P + "pics\xFF/bad\xFE.png"},
      // The proposed name in another folder, and an edited one.
      {P + "plain/bad" + R + ".png", P + "pics\xFF/bad\xFE.png", P + "plain/bad\xFE.png"},
      {P + "pics" + R + "/bad" + R + " 2.png", P + "pics\xFF/bad\xFE.png", P + "pics\xFF/bad\xFE 2.png"},
      // Another folder shown with a stray byte: the one entry shown so.
      {P + "pics" + R + "/new.png", P + "plain/a.png", P + "pics\xFF/new.png"},
      // An existing file chosen to be replaced.
      {P + "plain/old" + R + ".bmp", P + "plain/a.bmp", P + "plain/old\xE9.bmp"},
      // Two entries shown alike: none is guessed.
      {P + "two" + R + "/a.png", P + "plain/a.png", P + "two" + R + "/a.png"},
      {P + "plain/x" + R + ".bmp", P + "plain/a.bmp", P + "plain/x" + R + ".bmp"},
      // Plain names pass as they are.
      {P + "plain/new.png", P + "pics\xFF/bad\xFE.png", P + "plain/new.png"},
      {P + "plain/new.png", "", P + "plain/new.png"},
  };
  for (const auto& C : Cases) EXPECT_EQ(PathFromAnswer(C.Answer, C.Proposed), C.Want) << C.Answer;
}

// Names compared without regard to case: letters fold, stray bytes never
// stand for one another.
TEST(FileNames, NamesWithStrayBytesNeverCompareAlike) {
  const struct {
    std::string A, B;
    bool Same;
  } Cases[] = {
      {"Photo.JPG", "photo.jpg", true},
      {"\xC3\x89t\xC3\xA9.bmp", "\xC3\xA9T\xC3\x89.BMP", true},  // Été, éTÉ
      {"A\xFF.jpg", "a\xFF.JPG", true},
      {"a\xFF.jpg", "a\xFE.jpg", false},
      {"a\xFF.jpg", "a" + R + ".jpg", false},
      {"a\xE9.jpg", "a\xC3\xA9.jpg", false},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(AnsiSameText(C.A, C.B), C.Same) << C.A << " | " << C.B;
    EXPECT_EQ(AnsiCompareText(C.A, C.B) == 0, C.Same) << C.A << " | " << C.B;
  }
  EXPECT_LT(AnsiCompareText("a\xFE", "a\xFF"), 0);
  EXPECT_GT(AnsiCompareText("a\xFF", "a\xFE"), 0);
}

}  // namespace
