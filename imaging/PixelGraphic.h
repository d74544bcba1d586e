// TPixelGraphic: the pixel image library's in-memory image. A device-
// independent bitmap of 1, 4, 8 or 24 bits per pixel (rows bottom-up, padded
// to 4 bytes, 24-bit pixels blue, green, red) with its own palette, a palette
// kind that says how colours map to indices, and conversion settings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/PGMessages.h"
#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"

enum TPGPixelFormat : Byte { pgf1Bit = 0, pgf4Bit = 1, pgf8Bit = 2, pgf24Bit = 3 };

// How a palette was made and how ColorToIndex maps a colour to an index.
enum TPGPaletteKind : Byte {
  pkNone = 0,           // no palette
  pkIdentity = 1,       // 24-bit: the colour itself
  pkCustom = 2,         // any palette: nearest entry
  pkBlackWhite = 3,     // black, white
  pkFourGrays = 4,      // black, 128, 192, white
  pkSystem16 = 5,       // the sixteen system colours
  pkFourLevels = 6,     // 0, 85, 170, 255
  pkGray16 = 7,         // 16 even grays
  pkGray236 = 8,        // 236 grays
  pkGray256 = 9,        // 256 grays
  pkCube5 = 10,         // 5 x 5 x 5 colour cube
  pkCube6 = 11,         // 6 x 6 x 6 colour cube
  pkStandard252 = 12,   // PGStandardPalette
};

// Long operations report progress; a handler that sets Abort stops them after
// the current row.
using TPGProgressEvent = std::function<void(TObject* Sender, int Position, int Total, bool& Abort)>;

// ---------------------------------------------------------------------------
// Library-wide settings and tables

// Gamma of the display; new and loaded images get it as their image gamma.
extern long double PGDisplayGamma;
// v clamped to 0..255 at index v + 510, for v = -510..510.
extern std::array<int32_t, 1021> PGClampTable;
void InitClampTable();
inline int PGClamp(int V) { return PGClampTable[V + 510]; }

// The 252 colours of palette kind 12 (the 16 system colours first).
extern const std::array<TColor, 252> PGStandardPalette;
// The 16 system colours of palette kind 5 (also the fixed colours of
// colour reduction).
extern const std::array<TColor, 16> PGSystemColors;

// The candidate grid of palette kind 12: for each of the 9 x 9 x 9 cells
// (81 ((R + 16) div 32) + 9 ((G + 16) div 32) + (B + 16) div 32) a run of
// palette indices, Starts[cell] .. Starts[cell + 1] - 1 in Indices.
struct TPGStandardGrid {
  std::array<uint16_t, 730> Starts;
  std::vector<Byte> Indices;
};
const TPGStandardGrid& PGStandardGrid();

class TPixelGraphic;

// The canvas of a TPixelGraphic. While it holds a handle, drawing goes to a
// platform bitmap made from the image's pixels; releasing the handle (the
// image does so before it touches its pixels) writes what was drawn back.
class TPGCanvas : public TCanvas {
 public:
  explicit TPGCanvas(TPixelGraphic* Image) : FImage(Image) {}
  ~TPGCanvas() override;
  void CreateHandle();
  void ReleaseHandle();
  bool HandleAllocated() const { return FBitmap != nullptr; }
  TPixelGraphic* Image() const { return FImage; }

  QImage* GetSurface() override;
  bool IsMonochrome() override;
  void Changed() override;

 private:
  TPixelGraphic* FImage;
  std::unique_ptr<TBitmap> FBitmap;
  bool FDrawn = false;
};

// Every canvas that holds a handle.
extern std::vector<TPGCanvas*> PGCanvasList;
// Releases the handles of the canvases of Image, the last first.
void ReleaseCanvasesOfBitmap(TPixelGraphic* Image);
void FreeAllPGCanvases();

// R + G + B, or with RGB weighting ((299 R + 587 G + 114 B) x 3) div 1000.
int ColorIntensity(TColor Color, bool RGBWeighting);

class TPixelGraphic : public TGraphic {
 public:
  TPixelGraphic();
  ~TPixelGraphic() override;

  // --- notification ---
  void BeginUpdate() { ++FUpdateLock; }
  void EndUpdate();
  // Fires OnChange when no update is open.
  void Changed() { Changed(this); }

  // --- size and format ---
  // Recreates the pixel memory (zeroed); the same values again clear the
  // image to the background instead.
  void SetFormatAndSize(int AWidth, int AHeight, TPGPixelFormat APixelFormat);
  int Width() override { return FWidth; }
  int Height() override { return FHeight; }
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  bool Empty() override;
  TPGPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPGPixelFormat Value);
  int BitCount() const;
  int MaxPaletteCount() const;
  int64_t RowBytes() const { return FRowBytes; }
  int64_t ImageBytes() const { return FImageBytes; }
  // The pixel memory (bottom row first), or nullptr.
  Byte* Bits();
  // Size of a packed DIB or BMP file of the image (58 + 4 x palette count + image bytes).
  int64_t GetPackedSize() const;

  void Clear();

  // --- pixels ---
  // Raw values: palette index below 24 bits, colour at 24 bits. Outside the
  // image (or without pixel memory) reads give the background and writes do
  // nothing, unless the range check is on.
  uint32_t GetPixel(int X, int Y);
  void SetPixel(int X, int Y, uint32_t Value);
  TColor GetPixelColor(int X, int Y);
  void SetPixelColor(int X, int Y, TColor Color);
  // First byte of image row Y (0 = top), or nullptr.
  Byte* GetScanLine(int Y);

  uint32_t Background() const { return FBackground; }
  void SetBackground(uint32_t Value) { FBackground = Value; }
  TColor GetBackgroundColor();
  void SetBackgroundColor(TColor Color);

  // --- palette ---
  int PaletteCount() const { return FPaletteCount; }
  virtual void SetPaletteCount(int Count);
  TColor GetPaletteEntry(int Index) const;
  virtual void SetPaletteEntry(int Index, TColor Color);
  TPGPaletteKind PaletteKind() const { return FPaletteKind; }
  virtual void SetPaletteKind(TPGPaletteKind Kind);
  void AssignPalette(TPixelGraphic* Source);
  // Classifies the palette as filled (gray palette flag and kind).
  void DetectPaletteKind();
  bool GrayPalette() const { return FGrayPalette; }
  bool RGBWeighting() const { return FRGBWeighting; }
  virtual void SetRGBWeighting(bool Value);
  bool ColorCache() const { return FColorCache; }
  virtual void SetColorCache(bool Value);
  virtual void ClearColorCache();
  // The palette index for a colour by the palette kind (kind 1: the colour).
  virtual uint32_t ColorToIndex(TColor Color);
  // The platform palette (0 for a 24-bit image or an empty palette).
  virtual HPALETTE GetPalette();
  HPALETTE Palette() override { return GetPalette(); }

  // --- settings ---
  bool Dithering() const { return FDithering; }
  void SetDithering(bool Value) { FDithering = Value; }
  Byte Resampling() const { return FResampling; }
  void SetResampling(Byte Value) { FResampling = Value > 2 ? 2 : Value; }
  Byte WarningPolicy() const { return FWarningPolicy; }
  // Values above 3 are kept: each reader says what they mean (libjpeg's own
  // report for JPEG, a box with OK for PNG).
  void SetWarningPolicy(Byte Value) { FWarningPolicy = Value; }
  bool RangeCheck() const { return FRangeCheck; }
  void SetRangeCheck(bool Value) { FRangeCheck = Value; }
  Byte SaveConfirmation() const { return FSaveConfirmation; }
  void SetSaveConfirmation(Byte Value) { FSaveConfirmation = Value; }
  long double ImageGamma() const { return FImageGamma; }
  void SetImageGamma(long double Value) { FImageGamma = Value; }

  // --- conversion ---
  void CopyPixelsFrom(TPixelGraphic* Source);
  void StretchCopyRect(int DstLeft, int DstTop, int DstWidth, int DstHeight, int SrcLeft, int SrcTop,
                       int SrcWidth, int SrcHeight, TPixelGraphic* Source);
  void CopyRect(int DstLeft, int DstTop, int DstWidth, int DstHeight, int SrcLeft, int SrcTop,
                TPixelGraphic* Source);
  // Error diffusion steps (also used directly by writers that dither).
  void InitDitherState();
  void NextDitherRow();
  void DitherPixel(int X, int Y, int Red, int Green, int Blue);
  void FreeDitherState();

  // Chooses at most Count colours for Source and makes them this image's
  // palette (with the 16 fixed colours appended when AddFixedColors).
  void ReduceColors(TPixelGraphic* Source, int Count, bool AddFixedColors);

  // --- canvas ---
  // Drawing on it is pending until the image next touches its pixels.
  TPGCanvas* GetCanvas();
  void ReleaseCanvas();

  // --- TGraphic ---
  void Assign(TPersistent* Source) override;
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  // Draws the image stretched into Rect of a canvas with a raster operation.
  void DrawToDC(TCanvas* DC, const TRect& Rect, LongWord RasterOperation, bool ForceBackground);

  // --- exchange with DIBs, streams, files, bitmaps and the clipboard ---
  // Reads a packed DIB (12-byte core or 40-byte info header, colour table,
  // pixels) from the stream's position.
  void ReadDIB(TStream* Stream, bool Core);
  // The packed DIB: 40-byte info header, colour table, pixels as in memory.
  void WriteDIB(TStream* Stream);
  // Entries of the colour table WriteDIB writes: below 24 bits never 0
  // (an empty palette is written as black entries) nor more than the format has.
  int DIBColorCount() const;
  // Loads image Index of the stream through the reader registry; Hint is a
  // file extension (any case, with or without dot) for formats without a
  // signature.
  void LoadFromStreamExt(TStream* Stream, const std::string& Hint, int Index);
  void LoadFromStream(TStream* Stream) override { LoadFromStreamExt(Stream, "", 0); }
  void LoadFromStreamHint(TStream* Stream, const std::string& Hint) { LoadFromStreamExt(Stream, Hint, 0); }
  void LoadFromFile(const std::string& FileName) override { LoadFromFileExt(FileName, 0); }
  void LoadFromFileExt(const std::string& FileName, int Index);
  // The extension in lower case without its dot.
  static std::string GetExtensionHint(const std::string& FileName);
  // Saves through the writer of the file's extension, converting a copy when
  // the writer cannot take the image's colour resolution. A failed save
  // leaves any file that was there untouched.
  void SaveToFile(const std::string& FileName) override;
  void SaveToStreamAs(TStream* Stream, const std::string& Extension);
  void SaveWithWriter(bool ToFile, const std::string& FileName, TStream* Stream, const std::string& Extension);
  // Always BMP, whatever the image.
  void SaveToStream(TStream* Stream) override;
  // The stored Data property: a 32-bit length, then a BMP.
  void ReadData(TStream* Stream);
  void WriteData(TStream* Stream);
  void LoadFromBitmap(TBitmap* Bitmap);
  void SaveToBitmap(TBitmap* Bitmap);
  // Packed DIBs (formats 2 and 8).
  void LoadFromClipboardFormat(Word AFormat, const std::vector<Byte>& Data, HPALETTE APalette) override;
  void SaveToClipboardFormat(Word& AFormat, std::vector<Byte>& Data, HPALETTE& APalette) override;

  TPGProgressEvent OnProgress;
  TNotifyEvent OnProgressBegin;
  TNotifyEvent OnProgressEnd;

  static TPGPixelFormat BitCountToPixelFormat(int BitCount);

 protected:
  void Changed(TObject* Sender) override;
  // Completes drawing queued through the canvas before the pixel memory is
  // touched directly.
  void FlushPending() {
    if (FFlushPending) Flush();
  }
  // Raises when the size claims pixels that have no memory (an allocation
  // failed): such an image is never written out as if it had them.
  void CheckPixelMemory() const;
  void Flush();
  // Fires OnProgress; true when the handler asks to abort.
  bool Progress(int Position, int Total);
  void ProgressBegin();
  void ProgressEnd();

 private:
  struct TDitherState {
    // (width + 2) triples red, green, blue; pixel x at triple x + 1. Errors
    // are kept at sixteen times their size.
    std::vector<int32_t> Current, Next;
    std::array<int32_t, 511> Limit;  // index e + 255
  };
  // The 5-6-5 colour cache of a custom palette: an index per cell and a bit
  // per cell that holds one.
  struct TColorCacheTables {
    Byte Index[65536];
    Byte Filled[8192];
  };
  uint32_t NearestPaletteIndex(int R, int G, int B) const;
  uint32_t CachedColorToIndex(int R, int G, int B);
  void SetHeaderColor(int Index, TColor Color);
  bool PaletteIsGray() const;
  // The colour of a palette index as the display shows it: entry 0 (or
  // black) stands for indices beyond the palette.
  TColor PaletteColor(uint32_t Index) const;
  void ReadColor(int X, int Y, int& R, int& G, int& B);
  void StoreColor(int X, int Y, int R, int G, int B);
  void MedianCut(TPixelGraphic* Source, int Count);
  void CorrectGamma();
  void Octree(TPixelGraphic* Source, int Count);

  struct TFreeDeleter {
    void operator()(Byte* P) const;
  };

  uint32_t FBackground = 0;
  TPGPixelFormat FPixelFormat = pgf24Bit;
  std::unique_ptr<Byte[], TFreeDeleter> FBits;
  std::vector<Byte> FDIBHeader;  // 40-byte info header and the colour table
  bool FDithering = true;
  std::unique_ptr<TDitherState> FDither;
  bool FColorCache = true;
  int FHeight = 0;
  bool FGrayPalette = false;
  long double FImageGamma = 1.8L;
  int64_t FImageBytes = 0;
  int FPaletteCount = 0;
  int64_t FRowBytes = 0;
  std::unique_ptr<std::vector<TColor>> FPaletteHandle;
  std::unique_ptr<TColorCacheTables> FCacheTables;
  bool FCacheStale = true;
  TColor FLastColor = 0;
  uint32_t FLastIndex = 0;
  bool FParametersChanged = true;
  bool FPaletteChanged = false;
  std::vector<TColor> FPalette;
  TPGPaletteKind FPaletteKind = pkIdentity;
  bool FRGBWeighting = true;
  Byte FResampling = 2;
  int FUpdateLock = 0;
  Byte FWarningPolicy = 2;
  bool FRangeCheck = false;
  Byte FSaveConfirmation = 2;
  bool FFlushPending = false;
  int FWidth = 0;
  std::unique_ptr<TPGCanvas> FCanvas;
  friend class TPGCanvas;
};
