// Saving the picture on show in one of six formats: the formats' dialog
// settings, which bitmap each command saves, the name the dialog proposes,
// and the write itself (on a scaled copy, so the picture on show never
// changes). No windows here: the main window's handlers ask these.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "platform/graphics/Graphics.h"

enum TSaveFormat { sfBitmap, sfGIF, sfJPEG, sfPCX, sfPNG, sfTIFF };
inline constexpr int SaveFormatCount = 6;

struct TSaveFormatInfo {
  const char* DefaultExt;  // the dialog's default extension
  const char* Filter;      // the dialog's filter
  const char* Extension;   // given to the proposed name, with its dot
  // The chosen folder is kept before the file is written (else after a
  // successful write).
  bool KeepFolderFirst;
};
const TSaveFormatInfo& SaveFormatInfo(TSaveFormat Format);

// What the picture area shows, the first that applies.
enum TShownPicture { spNothing, spThumbnails, spImage, spGIF, spJPEG };
TShownPicture ShownPicture(bool ThumbnailView, bool ImageShown, bool GIFVisible, bool JPEGVisible);

// Where a command takes its bitmap from.
enum TSaveSource { ssNothing, ssSheet, ssImage, ssGIFFrame, ssJPEG };
TSaveSource SaveSourceFor(TSaveFormat Format, TShownPicture Shown);

// What the proposed name is made from.
struct TSaveNameFacts {
  std::string SelectedFile;  // the file list's selected file ("" for none)
  std::string SheetFile;     // the thumbnail sheet's selected file
  std::string GIFFile;       // the GIF control's file
  int GIFFrame = 1;          // its current frame, 1-based
  std::string JPEGFile;      // the JPEG control's file
};
// The name (without folder) the dialog proposes; "" leaves the dialog's last
// name in place.
std::string ProposedSaveName(TSaveFormat Format, TSaveSource Source, const TSaveNameFacts& Facts);

// A bitmap of the graphic as it stands: a copy of a bitmap, anything else
// (icon, metafile, pixel image) drawn onto one. Nothing for no graphic or an
// empty one.
std::unique_ptr<TBitmap> BitmapOfGraphic(TGraphic* Graphic);

struct TSaveSettings {
  Word Depth = 24;
  Word JPEGQuality = 100;
  Word JPEGSmoothness = 0;
  Word JPEGBits = 24;  // 1, 4, 8 or 24: see writejpgfile
  Word TIFFWord1 = 1;
  Word TIFFWord2 = 0;
  int Zoom = 100;  // percent
  // Scales a bitmap in place by a factor (false when it could not); reduces
  // one to 256 colours (the GIF retry). Empty: ScaleBitmap, and
  // ReduceBitmapColors with dithering and RGB weighting.
  std::function<bool(TBitmap*, double)> Scale;
  std::function<void(TBitmap*)> Reduce;
};

// The message of every failed save.
inline constexpr const char* SaveFailedMessage = "Error - Save Failed!";

// Writes Source, scaled by Zoom / 100 on a copy, to FileName in Format.
// True when the file was written completely; a failure (also of the
// scaling: the file would not have the zoomed size) leaves any file that was
// there as it was. A GIF the writer refuses (more than 256 colours) is
// reduced to 256 colours and tried once more. Why, when given, gets the
// reason of a failure that has one to tell (a picture too large at its
// zoom), else stays empty.
bool SaveBitmapAs(TSaveFormat Format, const std::string& FileName, TBitmap* Source,
                  const TSaveSettings& Settings, std::string* Why = nullptr);
// The message of a failed save: SaveFailedMessage, and the reason below it
// when there is one.
std::string SaveFailedText(const std::string& Why);

// The options dialog's resolution list and the JPEG bits: 0..3 <-> 1, 4, 8, 24.
// -1 for bits that are none of these (the list stays as it is).
int JPEGResolutionIndex(int Bits);
int JPEGBitsOfIndex(int Index);

// A picture drawn stretched onto a new bitmap of W x H, as the clipboard gets
// it; nothing for an empty picture or size.
std::unique_ptr<TBitmap> StretchedCopy(TGraphic* Graphic, int W, int H);
// The memory a copy to the clipboard at W x H takes at its height: the
// bitmap drawn, its view, and the clipboard's file.
std::uint64_t ClipboardCopyBytes(int W, int H);
// Puts the picture, stretched to W x H, on the clipboard; false when there
// is nothing to put. A copy past the picture budget raises EOutOfResources
// before anything is made, and the clipboard keeps what it held.
bool CopyGraphicToClipboard(TGraphic* Graphic, int W, int H);

// The quality preview's file: one per program run, in a folder only the
// user can enter, made when a preview is first written and removed with its
// folder at exit.
std::string PreviewFileName();
// Whether FileName is the preview file; asking makes no folder.
bool IsPreviewFile(const std::string& FileName);
void RemovePreviewFile();
