// The main window's rules that need no window: the settings file, the
// command line, short path names and the thumbnail keys. Kept apart from
// the window so that they can be tried without one.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "viewer/ImageLoad.h"

// The window's remembered state, as NAME=value lines of Pixmira.cfg.
struct TViewerSettings {
  int WindowState = 0;  // 0 normal, 1 minimised, 2 maximised
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Orient = 1;  // tool-bar position 0..4
  int WDir = 160;  // pixels
  int HDir = 40;   // percent of the window height
  int MainMenu = 1;
  std::string LastPath;
  int FilterIndex = 9;
  bool ShowTips = true;
  int TipIndex = 0;
};

// Reads the settings from NAME=value lines. Names are matched without regard
// to case; a missing key, an empty value or one that is not a decimal integer
// leaves the value of Defaults. The bounds are read only when WindowState is 0.
TViewerSettings ReadSettingsLines(const std::vector<std::string>& Lines,
                                  const TViewerSettings& Defaults);
// The lines written at close, in their order; the bounds only when
// WindowState is 0.
std::vector<std::string> WriteSettingsLines(const TViewerSettings& S);

// Pixmira.cfg in the folder Tarnwick under AppDataDir, or in ProgramDir when
// AppDataDir is empty.
std::string SettingsFileName(const std::string& AppDataDir, const std::string& ProgramDir);

// The directory panel width kept between MinDirPanel and the client width less
// room for the picture side.
inline constexpr int MinDirPanel = 40;
int ClampDirPanelWidth(int W, int ClientWidth);
// The directory tree height in percent, kept so that the file list below it
// still has room.
inline constexpr int MinDirTreePercent = 10;
inline constexpr int MaxDirTreePercent = 90;
int ClampDirTreeHeight(int H);

// The window's bounds made no larger than the work area Work and, unless
// its title bar (the top TitleBarGrip pixels) lies wholly on Work, moved the
// least that puts the whole window there: a window restored after a screen
// went away can still be reached.
inline constexpr int TitleBarGrip = 30;
TRect KeepTitleBarOnScreen(int Left, int Top, int Width, int Height, const TRect& Work);
// The middle of the window's top edge (the screen it belongs to holds it).
TPoint TitleBarMiddle(int Left, int Top, int Width);

// GetImageTypeIndex is in ImageLoad, with the loaders.
// The filter box item for a file of the given image type index.
int FilterIndexForType(int TypeIndex);

// Expands components written in the short "~n" form to the real names of the
// folders they stand for. Other components keep their case; the last one
// (the file name) is kept as it stands.
std::string ExpandShortPathName(const std::string& Path);

// The command-line path made absolute against CurrentDir, then expanded.
std::string CommandLinePath(const std::string& Arg, const std::string& CurrentDir);

// The thumbnail selection after the virtual key Key (Page Up, Page Down,
// End, Home, Up, Down), from Selected among Count cells.
int ThumbnailKeySelection(Word Key, int Selected, int Count);

// The scroll position that brings [Low, High) into a view Extent long,
// moving as little as possible from Position.
int ScrollPositionFor(int Position, int Extent, int Low, int High);

// A side of the picture on show at Zoom percent: Round(Zoom x Side x 0.01)
// with halves to even, computed in integers (the product in floating point
// mis-rounds); at least 1 for a side of at least 1.
int ZoomedSide(int Zoom, int Side);
// Where a picture Size long goes in a box Box long: centred, or at 0 when
// it is larger than the box.
int PlaceOffset(int Box, int Size);
