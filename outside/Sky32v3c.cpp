/*
 * Implements the outside imaging library's entry points over the pixel image library. Reads go
 * through ReadFile, which opens the file, takes its first image with the given format reader and
 * hands it to the caller as a new platform bitmap through HandOver. Writes go through WriteFile,
 * which loads the caller's bitmap into a pixel image and saves it into a TSafeFileStream that is
 * committed only when saving returned normally. fileinfo picks a header parser by the file's
 * lower-case extension alone, either a library GetInfo function or one of the local GIF, ICO, EMF
 * and WMF parsers, then clamps every number into the 16-bit outputs. Every entry point turns
 * exceptions into the failure result 0, and the JPEG and TIFF writers set a library-wide setting
 * only for the duration of one write.
 */
#include "outside/Sky32v3c.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/FormatsRegistration.h"
#include "imaging/JPGFormat.h"
#include "imaging/PCXFormat.h"
#include "imaging/PNGFormat.h"
#include "imaging/TIFFormat.h"
#include "outside/SkyPCXWriter.h"

namespace {

// Results are 16-bit, 1 for success and 0 for failure, matching what the viewer expects from every
// entry point.
constexpr TSkyResult Success = 1, Failure = 0;

// Returns the text after the last dot, lower-cased, or empty when there is no dot or the last dot
// lies in a folder name: "dir.v2/pic" gives "", "a/B.TIF" gives "tif". Only ASCII letters are
// folded.
std::string LowerExtension(const std::string& File) {
  const size_t Dot = File.find_last_of('.');
  const size_t Slash = File.find_last_of('/');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return "";
  std::string E = File.substr(Dot + 1);
  for (char& C : E)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return E;
}

// Copies at most 63 characters plus the terminator, so a 64-byte buffer always ends up
// zero-terminated; a null buffer is skipped.
void CopyText(char* Buffer, const std::string& Text) {
  if (!Buffer) return;
  const size_t N = std::min<size_t>(Text.size(), 63);
  std::memcpy(Buffer, Text.data(), N);
  Buffer[N] = 0;
}

// Negative values become 0 and anything above 32767 becomes 32767, so a 70000-pixel width is
// reported as 32767.
int16_t Clamp16(int64_t V) { return int16_t(std::clamp<int64_t>(V, 0, INT16_MAX)); }

// Header fields of the types the image library has no reader for.
bool GIFInfo(TStream* S, TPGImageInfo& Info) {
  Byte H[13];
  // Reads the signature and logical screen descriptor (13 bytes); the six signature bytes, with
  // their version, become Details.
  if (S->Read(H, 13) != 13 || std::memcmp(H, "GIF8", 4) != 0) return false;
  Info.Details = std::string(reinterpret_cast<const char*>(H), 6);
  Info.Width = GetLE16(H + 6);
  Info.Height = GetLE16(H + 8);
  // With a global colour table (flag 0x80) the depth is its size field plus one, so 0x87 gives 8
  // bits; without a table it comes from the colour resolution in bits 4 to 6.
  Info.BitsPerPixel = (H[10] & 0x80) ? (H[10] & 7) + 1 : ((H[10] >> 4) & 7) + 1;
  return true;
}

// The largest, deepest image of an icon file, as the platform's icon shows it.
bool ICOInfo(TStream* S, TPGImageInfo& Info) {
  Byte H[6];
  // The header words must be 0 and 1; a file that lists no images fails.
  if (S->Read(H, 6) != 6 || GetLE16(H) != 0 || GetLE16(H + 2) != 1) return false;
  const int Count = GetLE16(H + 4);
  if (Count == 0) return false;
  int64_t Best = -1;
  for (int I = 0; I < Count; ++I) {
    Byte E[16];
    if (S->Read(E, 16) != 16) return false;
    // A stored width or height of 0 stands for 256.
    const int W = E[0] ? E[0] : 256, Hgt = E[1] ? E[1] : 256;
    int Bits = GetLE16(E + 6);
    // When the entry gives no bit count, it is derived from the colour count: 0 gives 8, up to 2
    // gives 1, up to 16 gives 4, anything more 8.
    if (Bits == 0) Bits = E[2] == 0 ? 8 : E[2] <= 2 ? 1 : E[2] <= 16 ? 4 : 8;
    // Area dominates and depth breaks ties: 48x48 at 8 bits scores 147464 and beats 32x32 at 32
    // bits with 65568. The strict comparison keeps the first of equal entries.
    const int64_t Score = int64_t(W) * Hgt * 64 + Bits;
    if (Score > Best) {
      Best = Score;
      Info.Width = W;
      Info.Height = Hgt;
      Info.BitsPerPixel = Bits;
    }
  }
  Info.ImageCount = Count;
  return true;
}

bool EMFInfo(TStream* S, TPGImageInfo& Info) {
  Byte H[44];
  // Needs record type 1 and the signature at offset 40 of the first record.
  if (S->Read(H, 44) != 44 || GetLE32(H) != 1 || std::memcmp(H + 40, " EMF", 4) != 0) return false;
  const auto I32 = [&](int At) { return int64_t(int32_t(GetLE32(H + At))); };
  // The bounds are inclusive, so left 0 and right 99 give 100 pixels; a reversed rectangle clamps
  // to 0.
  Info.Width = int(std::clamp<int64_t>(I32(16) - I32(8) + 1, 0, INT32_MAX));
  Info.Height = int(std::clamp<int64_t>(I32(20) - I32(12) + 1, 0, INT32_MAX));
  Info.BitsPerPixel = 24;
  return true;
}

// Placeable metafiles carry their size in units per inch; shown at 96 dpi.
bool WMFInfo(TStream* S, TPGImageInfo& Info) {
  Byte H[22];
  if (S->Read(H, 22) != 22) return false;
  Info.BitsPerPixel = 24;
  // Without the placeable key only the metafile type word is checked, for 1 or 2, and the size
  // stays unset, so fileinfo reports 0 by 0.
  if (GetLE32(H) != 0x9AC6CDD7u) return GetLE16(H) == 1 || GetLE16(H) == 2;
  const int Inch = GetLE16(H + 14);
  // A zero units-per-inch value is accepted with no size, which keeps the divisions below from
  // dividing by zero.
  if (Inch == 0) return true;
  const auto I16 = [&](int At) { return int64_t(int16_t(GetLE16(H + At))); };
  // The corners are signed 16-bit; a box from 0 to 2880 at 1440 units per inch is two inches,
  // 2880*96/1440 = 192 pixels.
  Info.Width = int(std::abs(I16(10) - I16(6)) * 96 / Inch);
  Info.Height = int(std::abs(I16(12) - I16(8)) * 96 / Inch);
  return true;
}

// Hands the picture to the caller as a new platform bitmap.
TSkyResult HandOver(TPixelGraphic& Image, int16_t Depth, TSkyBitmap* Bitmap, HPALETTE* Palette) {
  // Only a true-colour picture meeting a display of 8 bits or less is reduced: a 256-colour
  // palette is chosen from the picture, then its pixels are mapped onto that palette.
  if (Depth <= 8 && Image.PixelFormat() == pgf24Bit) {
    TPixelGraphic Reduced;
    Reduced.SetFormatAndSize(Image.Width(), Image.Height(), pgf8Bit);
    Reduced.ReduceColors(&Image, 256, false);
    Reduced.CopyPixelsFrom(&Image);
    Image.Assign(&Reduced);
  }
  // The bitmap stays in the unique_ptr until SaveToBitmap returns, so a throwing conversion frees
  // it; after release the caller owns it.
  auto Result = std::make_unique<TBitmap>();
  Image.SaveToBitmap(Result.get());
  *Bitmap = Result.release();
  if (Palette) *Palette = 0;
  return Success;
}

using TReader = void (*)(TStream*, TPixelGraphic*, int, TObject*);

TSkyResult ReadFile(TReader Read, const char* File, int16_t Depth, TSkyBitmap* Bitmap, HPALETTE* Palette) {
  // Outputs are cleared before anything can fail, so every failure comes with a null bitmap and a
  // 0 palette.
  if (!File || !Bitmap) return Failure;
  *Bitmap = nullptr;
  if (Palette) *Palette = 0;
  try {
    TFileStream S(File, fmOpenRead);
    TPixelGraphic Image;
    Image.SetWarningPolicy(0);
    // Index 0: only the first image of a multi-image file is read.
    Read(&S, &Image, 0, nullptr);
    // A reader that produced no pixels counts as failure even when it did not throw.
    if (Image.Empty()) return Failure;
    return HandOver(Image, Depth, Bitmap, Palette);
  } catch (const std::exception&) {
    return Failure;
  }
}

// Writes the bitmap through the library's writer for Extension, into a
// temporary file renamed over the target when all went well.
TSkyResult WriteFile(const char* File, TSkyBitmap Bitmap, const std::string& Extension,
                     const std::function<void(TPixelGraphic&, TStream&)>& Write = nullptr) {
  if (!File || !Bitmap) return Failure;
  try {
    TPixelGraphic Image;
    Image.LoadFromBitmap(Bitmap);
    // The library converts to a resolution the format takes without asking.
    Image.SetSaveConfirmation(0);
    TSafeFileStream S(File);
    // A custom writer replaces the lookup by extension. Commit runs only when writing returned; an
    // exception skips it and the stream's destructor removes the temporary file, leaving the
    // target untouched.
    if (Write) Write(Image, S);
    else Image.SaveToStreamAs(&S, Extension);
    S.Commit();
    return Success;
  } catch (const std::exception&) {
    return Failure;
  }
}

}  // namespace

TSkyResult InitDll(void*) {
  try {
    // The library is started only when no reader is registered, and formats are registered only
    // when no png reader exists, so repeated calls register nothing twice.
    if (FileFormatReaders.empty()) InitPGraphicUnit();
    const bool HasFormats = std::any_of(FileFormatReaders.begin(), FileFormatReaders.end(),
                                        [](const auto& R) { return R->Extension == "png"; });
    if (!HasFormats) RegisterFormatReadersWriters();
    return Success;
  } catch (const std::exception&) {
    return Failure;
  }
}

TSkyResult fileinfo(const char* File, char* Format, int16_t* Width, int16_t* Height, int16_t* Bits, int16_t* Images,
                    int16_t* Colors, char* Details, int) {
  if (!File) return Failure;
  // The parser follows the extension, not the content; an unknown extension leaves Ok false and
  // the call fails.
  const std::string Ext = LowerExtension(File);
  TPGImageInfo Info;
  std::string Name;
  bool Ok = false;
  try {
    TFileStream S(File, fmOpenRead);
    if (Ext == "bmp") {
      // As the display reads it: every header it shows (V4, V5 and 32-bit
      // pictures too), not only those the pixel library reads.
      const TBitmapFileInfo B = ReadBitmapFileInfo(&S);
      Info.Width = B.Width;
      Info.Height = B.Height;
      Info.BitsPerPixel = B.BitCount;
      // Header sizes 12 and 64 are reported as OS/2, every other size as Windows.
      Info.Details = std::string(B.HeaderSize == 12 || B.HeaderSize == 64 ? "OS/2" : "Windows") +
                     (B.TopDown ? ", Top-Down" : "");
      Name = "BMP";
      Ok = true;
    } else if (Ext == "jpg" || Ext == "jpeg" || Ext == "jpe") {
      JPGGetInfo(&S, 0, Info);
      Name = "JPEG";
      Ok = true;
    } else if (Ext == "pcx") {
      PCXGetInfo(&S, 0, Info);
      Name = "PCX";
      Ok = true;
    } else if (Ext == "png") {
      PNGGetInfo(&S, 0, Info);
      Name = "PNG";
      Ok = true;
    } else if (Ext == "tif" || Ext == "tiff") {
      TIFGetInfo(&S, 0, Info);
      Name = "TIFF";
      Ok = true;
    } else if (Ext == "gif") {
      Name = "GIF";
      Ok = GIFInfo(&S, Info);
    } else if (Ext == "ico") {
      Name = "ICO";
      Ok = ICOInfo(&S, Info);
    } else if (Ext == "emf") {
      Name = "EMF";
      Ok = EMFInfo(&S, Info);
    } else if (Ext == "wmf") {
      Name = "WMF";
      Ok = WMFInfo(&S, Info);
    }
  } catch (const std::exception&) {
    Ok = false;
  }
  // On failure every number and Details are reset, so partly parsed values never reach the caller;
  // Format is emptied as well, though Name was already set.
  if (!Ok) Info = TPGImageInfo{};
  CopyText(Format, Ok ? Name : "");
  CopyText(Details, Info.Details);
  if (Width) *Width = Clamp16(Info.Width);
  // A top-down BMP gives a negative height in its header.
  if (Height) *Height = Clamp16(Info.Height < 0 ? -int64_t(Info.Height) : int64_t(Info.Height));
  if (Bits) *Bits = Clamp16(Info.BitsPerPixel);
  if (Images) *Images = Clamp16(Info.ImageCount);
  // Up to 256 colours as a count; anything deeper is true colour (0).
  if (Colors) *Colors = Info.BitsPerPixel >= 1 && Info.BitsPerPixel <= 8 ? int16_t(1 << Info.BitsPerPixel) : 0;
  return Ok ? Success : Failure;
}

TSkyResult readpcxfile(const char* File, int16_t Depth, int, TSkyBitmap* Bitmap, HPALETTE* Palette, int, int) {
  return ReadFile(PCXRead, File, Depth, Bitmap, Palette);
}

TSkyResult readpngfile(const char* File, int16_t Depth, int, TSkyBitmap* Bitmap, HPALETTE* Palette, int, int) {
  return ReadFile(PNGRead, File, Depth, Bitmap, Palette);
}

TSkyResult readtiffile(const char* File, int16_t Depth, int, TSkyBitmap* Bitmap, HPALETTE* Palette, int, int, int) {
  return ReadFile(TIFRead, File, Depth, Bitmap, Palette);
}

TSkyResult writebmpfile(const char* File, int16_t, TSkyBitmap Bitmap, HPALETTE, int, int) {
  return WriteFile(File, Bitmap, "bmp");
}

TSkyResult writejpgfile(const char* File, int16_t Quality, int16_t Smoothness, int16_t Bits, TSkyBitmap Bitmap,
                        HPALETTE, int, int) {
  return WriteFile(File, Bitmap, "jpg", [&](TPixelGraphic& Image, TStream& S) {
    // JPEG keeps no palette: the picture is first brought to the resolution
    // asked for, then written with 8 bits per sample. Dithering is off, as
    // its noise would only cost compression.
    TPixelGraphic Target;
    // Bits 1: thresholded to black and white without dithering, then widened to 256 grays, so the
    // JPEG comes out grayscale.
    if (Bits == 1) {
      TPixelGraphic Mono;
      Mono.SetFormatAndSize(Image.Width(), Image.Height(), pgf1Bit);
      Mono.SetPaletteKind(pkBlackWhite);
      Mono.SetDithering(false);
      Mono.CopyPixelsFrom(&Image);
      Target.SetFormatAndSize(Image.Width(), Image.Height(), pgf8Bit);
      Target.SetPaletteKind(pkGray256);
      Target.SetDithering(false);
      Target.CopyPixelsFrom(&Mono);
    } else if (Bits == 4 || Bits == 8) {
      TPixelGraphic Reduced;
      Reduced.SetFormatAndSize(Image.Width(), Image.Height(), Bits == 4 ? pgf4Bit : pgf8Bit);
      Reduced.ReduceColors(&Image, Bits == 4 ? 16 : 256, false);
      Reduced.SetDithering(false);
      Reduced.CopyPixelsFrom(&Image);
      Target.SetFormatAndSize(Image.Width(), Image.Height(), pgf24Bit);
      Target.CopyPixelsFrom(&Reduced);
    } else {
      Target.SetFormatAndSize(Image.Width(), Image.Height(), pgf24Bit);
      Target.SetDithering(false);
      Target.CopyPixelsFrom(&Image);
    }
    // The quality is a library-wide setting: saved, set for this write clamped to 0..100, and
    // restored on both the normal and the exception path.
    const Byte Saved = PGJPGQuality;
    PGJPGQuality = Byte(std::clamp<int>(Quality, 0, 100));
    try {
      JPGWrite(&S, &Target, nullptr, Smoothness);
    } catch (...) {
      PGJPGQuality = Saved;
      throw;
    }
    PGJPGQuality = Saved;
  });
}

TSkyResult writepcxfile(const char* File, int16_t, TSkyBitmap Bitmap, HPALETTE, int, int) {
  return WriteFile(File, Bitmap, "pcx", [](TPixelGraphic& Image, TStream& S) { WritePCX(&S, &Image); });
}

TSkyResult writepngfile(const char* File, int16_t, int, TSkyBitmap Bitmap, HPALETTE, int, int) {
  return WriteFile(File, Bitmap, "png");
}

TSkyResult writetiffile(const char* File, int16_t Compression, int, int16_t, TSkyBitmap Bitmap, HPALETTE, int, int,
                        int) {
  return WriteFile(File, Bitmap, "tif", [&](TPixelGraphic& Image, TStream& S) {
    const int32_t Saved = PGTIFCompression;
    // Every value but 32773 writes uncompressed (1); the library-wide setting is restored on both
    // paths like the JPEG quality.
    PGTIFCompression = uint16_t(Compression) == 32773 ? 32773 : 1;
    try {
      Image.SaveToStreamAs(&S, "tif");
    } catch (...) {
      PGTIFCompression = Saved;
      throw;
    }
    PGTIFCompression = Saved;
  });
}

// No scanner support: always fails.
TSkyResult selectsource(void*, int16_t) { return Failure; }

TSkyResult aquireimage(void*, int16_t, int, int, TSkyBitmap* Bitmap, HPALETTE* Palette, int, int) {
  // Outputs are cleared as for a failed read.
  if (Bitmap) *Bitmap = nullptr;
  if (Palette) *Palette = 0;
  return Failure;
}
