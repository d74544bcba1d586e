// Files made to be costly (written by tests/data/budget/make_crafted.py):
// each is refused, or shown within the picture budget, in under 2 s, by the
// viewer's shared loader and by the thumbnail reader (its cell drawn as the
// sheet draws it). Memory is the resident memory the process gains, which
// holds under the address sanitizer too (its shadow is inside the margin).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "graphics/GIFImage.h"
#include "platform/core/SysUtils.h"
#include "tests/support/PeakHeap.h"
#include "viewer/ImageLoad.h"
#include "viewer/ThumbRead.h"
#include "viewer/Thumbnail.h"

namespace {

namespace fs = std::filesystem;

// What a road may hold besides the picture budget: the sanitizer's shadow
// and the program's own working memory.
constexpr std::int64_t Margin = std::int64_t(512) << 20;
constexpr double Seconds = 2.0;

enum class TRoad { Loader, Thumbnail };

struct TCrafted {
  const char* Name;
  // Within the budget on that road: shown; otherwise refused. A thumbnail
  // may be decoded at a reduced size where the loader needs the whole one.
  bool ShownByLoader, ShownInThumbnail;
  bool Shown(TRoad Road) const { return Road == TRoad::Loader ? ShownByLoader : ShownInThumbnail; }
};

const TCrafted Crafted[] = {
    {"screen12000.gif", false, false},      {"picture12000.gif", false, false},
    {"frames16x8000.gif", false, false},    {"frames60x4000.gif", false, false},
    {"progressive30000.jpg", false, false}, {"progressive65500.jpg", false, false},
    {"progressive12300.jpg", false, true},  {"scans10000.jpg", false, false},
    {"rle14000.bmp", true, true},           {"grey10000.png", true, true},
};

// The crafted file Name, written for this test into a folder of its own.
class TCraftedFolder {
 public:
  TCraftedFolder() {
    char Template[] = "/tmp/pixmira-budget-XXXXXX";
    Dir = ::mkdtemp(Template);
  }
  ~TCraftedFolder() { fs::remove_all(Dir); }
  std::string Make(const std::string& Name) {
    const std::string Script = std::string(PIXMIRA_TEST_DATA) + "/budget/make_crafted.py";
    const std::string Command = "/usr/bin/python3 " + Script + " " + Dir.string() + " " + Name;
    EXPECT_EQ(std::system(Command.c_str()), 0) << Command;
    return (Dir / Name).string();
  }
  fs::path Dir;
};

// Reads Path by Road; true when a picture came out.
bool Read(TRoad Road, const std::string& Path) {
  if (Road == TRoad::Loader) {
    TPicture Picture;
    try {
      return LoadImageFile(Path, GetImageTypeIndex(Path), &Picture, 24) == TImageLoadResult::Loaded &&
             Picture.Graphic() && !Picture.Graphic()->Empty();
    } catch (const Exception&) {
      return false;
    }
  }
  TGIFImage Gif(nullptr);
  TCellPicture Cell = ReadCellPicture(Path, 64, 64, &Gif);
  if (Cell.Graphic) {
    TBitmap Sheet;
    Sheet.SetSize(64, 64);
    Sheet.Canvas()->StretchDraw(ThumbPictureRect(Cell.Width, Cell.Height, 64, 64), Cell.Graphic);
  }
  return Cell.Graphic && !Cell.Error;
}

class CraftedFiles : public ::testing::TestWithParam<std::tuple<TCrafted, TRoad>> {};

TEST_P(CraftedFiles, RefusedOrShownWithinTheBudgetQuickly) {
  const auto [File, Road] = GetParam();
  TCraftedFolder Folder;
  const std::string Path = Folder.Make(File.Name);
  bool Shown = false;
  const auto Start = std::chrono::steady_clock::now();
  const std::int64_t Peak = PeakResidentDuring([&] { Shown = Read(Road, Path); });
  const double Took = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  EXPECT_EQ(Shown, File.Shown(Road));
  EXPECT_LT(Took, Seconds);
  std::printf("%s: %.2f s, %lld MB\n", File.Name, Took, static_cast<long long>(Peak >> 20));
  if (Peak >= 0) {
    EXPECT_LT(Peak, std::int64_t(PictureBudget) + Margin) << (Peak >> 20) << " MB";
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<TCrafted, TRoad>>& Info) {
  std::string Name = std::get<0>(Info.param).Name;
  for (char& C : Name)
    if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
  return Name + (std::get<1>(Info.param) == TRoad::Loader ? "_Loader" : "_Thumbnail");
}

INSTANTIATE_TEST_SUITE_P(Budget, CraftedFiles,
                         ::testing::Combine(::testing::ValuesIn(Crafted),
                                            ::testing::Values(TRoad::Loader, TRoad::Thumbnail)),
                         CaseName);

}  // namespace
