// Feeds arbitrary bytes to the viewer's settings reader as the lines of
// Pixmira.cfg, and checks that what is written back reads back the same.
// fuzz-link: viewer
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/MainCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<std::string> Lines;
  std::string Line;
  // Splits on '\n' only, so a '\r' stays inside its line; the last line is kept even when empty,
  // so empty input gives one empty line and two newlines give three lines.
  for (size_t I = 0; I < Size; ++I) {
    const char C = static_cast<char>(Data[I]);
    if (C == '\n') {
      Lines.push_back(Line);
      Line.clear();
    } else {
      Line += C;
    }
  }
  Lines.push_back(Line);
  // Both reads get the same Defaults, so the round trip compares results that differ only by their
  // lines.
  TViewerSettings Defaults;
  Defaults.Width = 553;
  Defaults.Height = 411;
  Defaults.LastPath = "/opt/pixmira";
  const TViewerSettings S = ReadSettingsLines(Lines, Defaults);
  // Whatever the bytes, the read settings must keep these ranges; std::abort makes the fuzzer
  // report an input that breaks them.
  if (S.WindowState < 0 || S.WindowState > 2 || S.Orient < 0 || S.Orient > 4 || S.Width < 1 ||
      S.Height < 1)
    std::abort();
  // Writing S and reading it back must leave every compared field unchanged.
  const TViewerSettings Back = ReadSettingsLines(WriteSettingsLines(S), Defaults);
  if (Back.WindowState != S.WindowState || Back.Left != S.Left || Back.Top != S.Top ||
      Back.Width != S.Width || Back.Height != S.Height || Back.Orient != S.Orient ||
      Back.WDir != S.WDir || Back.HDir != S.HDir || Back.MainMenu != S.MainMenu ||
      Back.LastPath != S.LastPath || Back.FilterIndex != S.FilterIndex ||
      Back.ShowTips != S.ShowTips || Back.TipIndex != S.TipIndex)
    std::abort();
  // These helpers get values straight from arbitrary input.
  ClampDirPanelWidth(S.WDir, S.Width);
  ClampDirTreeHeight(S.HDir);
  ThumbnailKeySelection(static_cast<Word>(S.TipIndex), S.FilterIndex, S.WDir);
  return 0;
}
