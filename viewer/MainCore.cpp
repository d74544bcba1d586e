/*
 * Implements the window-free rules: reading and writing the NAME=value settings lines, the
 * settings path, clamps for the panel sizes and the window bounds, the command-line path with its
 * "~n" components expanded, thumbnail key moves, scroll positions and zoom arithmetic. Settings go
 * from lines through FindValue and ReadInt into ReadSettingsLines, which range-checks some of
 * them, and back out through WriteSettingsLines. The written names are upper-cased, and
 * FindValue's case-blind match reads them back. Only ExpandShortPathName, and CommandLinePath
 * through it, look at the disk.
 */
#include "viewer/MainCore.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "platform/core/SysUtils.h"

namespace {

std::string Lower(std::string S) {
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

std::string Upper(std::string S) {
  for (char& C : S) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

// Any byte up to and including the space counts as a blank, control characters included; an
// all-blank string gives "".
std::string TrimBlanks(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
  return S.substr(B, E - B);
}

// The value of Name in NAME=value lines, found without regard to case.
bool FindValue(const std::vector<std::string>& Lines, const std::string& Name, std::string& Value) {
  // The first matching line wins, and the split is at the first '=', so a value may itself hold
  // '='. The name is not trimmed, so " Width=5" does not match Width.
  const std::string Key = Upper(Name);
  for (const std::string& Line : Lines) {
    size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    if (Upper(Line.substr(0, Eq)) == Key) {
      Value = Line.substr(Eq + 1);
      return true;
    }
  }
  return false;
}

// A decimal integer after trimming blanks; anything else keeps Default.
int ReadInt(const std::vector<std::string>& Lines, const std::string& Name, int Default) {
  std::string Text;
  if (!FindValue(Lines, Name, Text)) return Default;
  Text = TrimBlanks(Text);
  if (Text.empty()) return Default;
  const char* First = Text.data();
  // std::from_chars takes no leading '+', so it is stepped over here; "-7" still reads as -7.
  if (*First == '+') ++First;
  int Value = 0;
  auto [End, Err] = std::from_chars(First, Text.data() + Text.size(), Value);
  // Trailing text ("12px") or a number beyond int's range rejects the whole value rather than
  // keeping a part of it.
  if (Err != std::errc() || End != Text.data() + Text.size()) return Default;
  return Value;
}

}  // namespace

TViewerSettings ReadSettingsLines(const std::vector<std::string>& Lines,
                                  const TViewerSettings& Defaults) {
  TViewerSettings S = Defaults;
  S.WindowState = ReadInt(Lines, "WindowState", Defaults.WindowState);
  // An out-of-range state falls back to the default, and only state 0 reads the bounds below.
  if (S.WindowState < 0 || S.WindowState > 2) S.WindowState = Defaults.WindowState;
  if (S.WindowState == 0) {
    S.Width = ReadInt(Lines, "Width", Defaults.Width);
    S.Height = ReadInt(Lines, "Height", Defaults.Height);
    S.Top = ReadInt(Lines, "Top", Defaults.Top);
    S.Left = ReadInt(Lines, "Left", Defaults.Left);
    // A window of no size cannot be found again by the user.
    if (S.Width < 1) S.Width = Defaults.Width;
    if (S.Height < 1) S.Height = Defaults.Height;
  }
  S.Orient = ReadInt(Lines, "Orient", Defaults.Orient);
  if (S.Orient < 0 || S.Orient > 4) S.Orient = Defaults.Orient;
  // WDir and HDir are taken here without a range check.
  S.WDir = ReadInt(Lines, "WDir", Defaults.WDir);
  S.HDir = ReadInt(Lines, "HDir", Defaults.HDir);
  S.MainMenu = ReadInt(Lines, "MainMenu", Defaults.MainMenu);
  std::string Text;
  // An empty LastPath keeps the default path.
  if (FindValue(Lines, "LastPath", Text) && !Text.empty()) S.LastPath = Text;
  S.FilterIndex = ReadInt(Lines, "FilterIndex", Defaults.FilterIndex);
  // Any value other than FALSE in some case gives true, e.g. "no" or " FALSE" with a leading
  // blank.
  if (FindValue(Lines, "ShowTips", Text)) S.ShowTips = Upper(Text) != "FALSE";
  S.TipIndex = ReadInt(Lines, "TipIndex", Defaults.TipIndex);
  return S;
}

std::vector<std::string> WriteSettingsLines(const TViewerSettings& S) {
  std::vector<std::string> L;
  auto Put = [&L](const char* Name, const std::string& Value) {
    // Names go out upper-cased; FindValue matches them whatever their case.
    L.push_back(Upper(Name) + "=" + Value);
  };
  Put("WindowState", std::to_string(S.WindowState));
  if (S.WindowState == 0) {
    Put("Left", std::to_string(S.Left));
    Put("Top", std::to_string(S.Top));
    Put("Width", std::to_string(S.Width));
    Put("Height", std::to_string(S.Height));
  }
  Put("WDir", std::to_string(S.WDir));
  Put("HDir", std::to_string(S.HDir));
  Put("Orient", std::to_string(S.Orient));
  Put("MainMenu", std::to_string(S.MainMenu));
  Put("FilterIndex", std::to_string(S.FilterIndex));
  Put("LastPath", S.LastPath);
  Put("ShowTips", S.ShowTips ? "TRUE" : "FALSE");
  Put("TipIndex", std::to_string(S.TipIndex));
  return L;
}

std::string SettingsFileName(const std::string& AppDataDir, const std::string& ProgramDir) {
  // The separator is added only to a non-empty folder, so with both folders empty the name is the
  // bare relative "Pixmira.cfg".
  std::string Dir = AppDataDir.empty() ? ProgramDir : AppDataDir + "/Tarnwick";
  if (!Dir.empty() && Dir.back() != '/') Dir += '/';
  return Dir + "Pixmira.cfg";
}

int ClampDirPanelWidth(int W, int ClientWidth) {
  // E.g. ClientWidth 600 gives a range of 40..560; ClientWidth 60 gives Max = max(40, 20) = 40, so
  // every W becomes 40.
  const int Max = std::max(MinDirPanel, ClientWidth - MinDirPanel);
  return std::clamp(W, MinDirPanel, Max);
}

TRect KeepTitleBarOnScreen(int Left, int Top, int Width, int Height, const TRect& Work) {
  // A side is cut to the work area's size and never drops below 1, even for an empty work area.
  const int W = std::clamp(Width, 1, std::max(1, Work.Width())), H = std::clamp(Height, 1, std::max(1, Work.Height()));
  // The sums are in 64 bits so a far-off Left cannot overflow. The whole width must fit, but only
  // the top TitleBarGrip rows. E.g. a 1920 wide work area with Left 1800 and W 800 fails, and Left
  // moves to 1120.
  const bool TitleBarOn = std::int64_t(Left) >= Work.Left && std::int64_t(Left) + W <= Work.Right &&
                          Top >= Work.Top && std::int64_t(Top) + TitleBarGrip <= Work.Bottom;
  if (TitleBarOn) return Bounds(Left, Top, W, H);
  // Moved the least that puts the whole window on the screen.
  return Bounds(std::clamp(Left, Work.Left, std::max(Work.Left, Work.Right - W)),
                std::clamp(Top, Work.Top, std::max(Work.Top, Work.Bottom - H)), W, H);
}

TPoint TitleBarMiddle(int Left, int Top, int Width) {
  // Width / 2 is added in 64 bits and the result is clamped back into int's range.
  return TPoint{int(std::clamp<std::int64_t>(std::int64_t(Left) + Width / 2, INT32_MIN, INT32_MAX)), Top};
}

int ClampDirTreeHeight(int H) { return std::clamp(H, MinDirTreePercent, MaxDirTreePercent); }

int FilterIndexForType(int TypeIndex) {
  // Types 6, 7 and 8 share item 4, and any other index, 0 or negative included, gives 9, which is
  // also TViewerSettings' default FilterIndex.
  switch (TypeIndex) {
    case 1: return 0;
    case 2: return 3;
    case 3: return 1;
    case 4: return 5;
    case 5: return 2;
    case 6:
    case 7:
    case 8: return 4;
    case 9: return 6;
    case 10: return 7;
    case 11: return 8;
    default: return 9;
  }
}

namespace {
// The window system's key codes, as the controls layer delivers them.
constexpr Word KeyPageUp = 0x21, KeyPageDown = 0x22, KeyEnd = 0x23, KeyHome = 0x24, KeyUp = 0x26,
               KeyDown = 0x28;
}  // namespace

int ThumbnailKeySelection(Word Key, int Selected, int Count) {
  // An empty sheet has nothing to select.
  if (Count <= 0) return Selected;
  switch (Key) {
    case KeyPageUp: return Selected < 10 ? 0 : Selected - 10;
    // E.g. with Count 25, Selected 13 goes to 23, and Selected 15 goes to the last cell, 24.
    case KeyPageDown: return Selected < Count - 11 ? Selected + 10 : Count - 1;
    case KeyEnd: return Count - 1;
    case KeyHome: return 0;
    case KeyUp: return Selected > 0 ? Selected - 1 : Selected;
    case KeyDown: return Selected < Count - 1 ? Selected + 1 : Selected;
    default: return Selected;
  }
}

int ScrollPositionFor(int Position, int Extent, int Low, int High) {
  // Low is brought into view first, then High, so a range longer than Extent ends up showing its
  // end. E.g. Position 0, Extent 100, Low 150, High 180 gives 80.
  if (Position > Low) Position = Low;
  if (Position + Extent < High) Position = High - Extent;
  return Position;
}

namespace {

// The n-th folder of Dir (in listing order) whose name, lower-cased and
// without blanks, begins with Prefix; empty when there are fewer than n.
std::string NthFolderWithPrefix(const std::string& Dir, const std::string& Prefix, int N) {
  std::string Found;
  TSearchRec F;
  // Dir arrives ending in the delimiter, as ExpandShortPathName builds it.
  if (FindFirst(Dir + "*", faDirectory, F) != 0) return Found;
  int Count = 0;
  do {
    if (!(F.Attr & faDirectory)) continue;
    std::string Squeezed;
    for (char C : Lower(F.Name))
      if (C != ' ') Squeezed += C;
    // Only matching folders are counted, so N = 0 never matches and gives "".
    if (Squeezed.starts_with(Prefix) && ++Count == N) {
      Found = F.Name;
      break;
    }
  } while (FindNext(F) == 0);
  FindClose(F);
  return Found;
}

}  // namespace

std::string ExpandShortPathName(const std::string& Path) {
  const size_t LastDelim = Path.rfind(PathDelim);
  // A path with no '~' or no delimiter comes back unchanged.
  if (Path.find('~') == std::string::npos || LastDelim == std::string::npos) return Path;
  std::string Result;
  size_t Start = 0;
  // Start never passes LastDelim, so each find below meets a delimiter and End is never npos.
  while (Start <= LastDelim) {
    const size_t End = Path.find(PathDelim, Start);
    const std::string Component = Path.substr(Start, End - Start);  // without its "/"
    Start = End + 1;
    const size_t Tilde = Component.find('~');
    // A real folder of that name is taken as it is: "~" is an ordinary
    // character in Linux names.
    if (Tilde == std::string::npos || Tilde + 1 >= Component.size() ||
        !std::isdigit(static_cast<unsigned char>(Component[Tilde + 1])) ||
        DirectoryExists(Result + Component)) {
      Result += Component + PathDelim;
      continue;
    }
    const std::string Long =
        NthFolderWithPrefix(Result, Lower(Component.substr(0, Tilde)), Component[Tilde + 1] - '0');
    // With no folder to stand for, the component stays as written rather than
    // being dropped, which would name another folder.
    Result += (Long.empty() ? Component : Long) + PathDelim;
  }
  // The last component, the file name, is appended untouched.
  return Result + Path.substr(LastDelim + 1);
}

std::string CommandLinePath(const std::string& Arg, const std::string& CurrentDir) {
  if (Arg.empty()) return Arg;
  std::string Path = Arg;
  // A path counts as absolute only when its first character is the delimiter.
  if (Path[0] != PathDelim) Path = IncludeTrailingPathDelimiter(CurrentDir) + Path;
  return ExpandFileName(ExpandShortPathName(Path));
}

int ZoomedSide(int Zoom, int Side) {
  if (Side <= 0 || Zoom <= 0) return 0;
  const std::int64_t Product = std::int64_t(Zoom) * Side;
  std::int64_t Q = Product / 100;
  const std::int64_t R = Product % 100;
  // Halves go to the even neighbour: Zoom 150 on Side 3 gives 450, i.e. Q 4 and R 50, staying 4;
  // on Side 5 it gives 750, i.e. Q 7, becoming 8.
  if (R > 50 || (R == 50 && (Q & 1))) ++Q;
  // E.g. Zoom 1 on Side 10 gives 0, which is raised to 1.
  if (Q < 1) Q = 1;
  return Q > 0x7FFFFFFF ? 0x7FFFFFFF : int(Q);
}

// Integer halving drops the odd pixel: Box 500 and Size 301 give 99.
int PlaceOffset(int Box, int Size) { return Size > Box ? 0 : (Box - Size) / 2; }
