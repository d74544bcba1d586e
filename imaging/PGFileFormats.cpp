/*
 * Keeps the global lists of format readers and writers, maps an image to a colour resolution, and
 * starts and ends the library. InitPGraphicUnit resets the settings, empties everything through
 * DonePGraphicUnit, creates the BMP writer, registers every format and finally checks that the
 * JPEG and PNG libraries match their headers. FindReaderForStream sorts the readers by extension,
 * then looks for a signature match first and an extension match second. The sort keeps equal
 * extensions in registration order.
 */
#include "imaging/PGFileFormats.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "imaging/BMPFormat.h"
#include "imaging/FormatsRegistration.h"

std::vector<std::unique_ptr<TFileFormatReader>> FileFormatReaders;
std::vector<std::unique_ptr<TFileFormatWriter>> FileFormatWriters;
bool PGGammaCorrection = true;
bool PGDIB16BitExpand = true;

namespace {
// A BMP writer held apart from FileFormatWriters, created on first use by PGBMPWriter and dropped
// by DonePGraphicUnit.
std::unique_ptr<TFileFormatWriter> OwnBMPWriter;

// Only ASCII letters are folded; other bytes pass unchanged.
std::string Lower(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return S;
}
}  // namespace

// ---------------------------------------------------------------------------
// Colour resolutions

std::string ColorResolutionName(TPGColorResolution R) { return GetPGString(8 + R); }

TPGColorResolution ImageColorResolution(TPixelGraphic* Image) {
  switch (Image->PixelFormat()) {
    // Any pixel format other than 1, 4 or 8 bits falls to crTrueColor.
    case pgf1Bit: return Image->PaletteKind() == pkBlackWhite ? crBlackWhite : crTwoColors;
    case pgf4Bit:
      return Image->PaletteKind() == pkSystem16 ? crSystem16 : Image->PaletteKind() == pkGray16 ? crGray16 : crColors16;
    case pgf8Bit: return Image->PaletteKind() == pkGray256 ? crGray256 : crColors256;
    default: return crTrueColor;
  }
}

// Row r is the order tried for an image of resolution r. Each row starts with r itself and holds
// all eight values once: a crGray16 image tries 16 grays, then 16 colours, then 256 grays.
const TPGColorResolution PGResolutionFallback[8][8] = {
    {crBlackWhite, crTwoColors, crGray16, crSystem16, crColors16, crGray256, crColors256, crTrueColor},
    {crTwoColors, crColors16, crColors256, crTrueColor, crSystem16, crBlackWhite, crGray16, crGray256},
    {crGray16, crColors16, crGray256, crColors256, crTrueColor, crSystem16, crBlackWhite, crTwoColors},
    {crSystem16, crColors16, crColors256, crTrueColor, crGray16, crGray256, crBlackWhite, crTwoColors},
    {crColors16, crColors256, crTrueColor, crSystem16, crGray16, crGray256, crBlackWhite, crTwoColors},
    {crGray256, crColors256, crTrueColor, crGray16, crColors16, crSystem16, crBlackWhite, crTwoColors},
    {crColors256, crTrueColor, crColors16, crSystem16, crGray256, crGray16, crBlackWhite, crTwoColors},
    {crTrueColor, crColors256, crColors16, crSystem16, crGray256, crGray16, crBlackWhite, crTwoColors},
};

// ---------------------------------------------------------------------------
// The lists

void RegisterFileFormatReader(std::unique_ptr<TFileFormatReader> Reader) {
  // Nothing is checked for duplicates; two readers with one extension both stay.
  FileFormatReaders.push_back(std::move(Reader));
}

void RegisterFileFormatWriter(std::unique_ptr<TFileFormatWriter> Writer) {
  FileFormatWriters.push_back(std::move(Writer));
}

// One line per reader and per writer.
void RegisterPGFileFormats() {
  RegisterFileFormatReader(std::make_unique<TBMPFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TDIBFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TRLEFileFormatReader>());

  RegisterFileFormatWriter(std::make_unique<TBMPFileFormatWriter>());
  RegisterFileFormatWriter(std::make_unique<TDIBFileFormatWriter>());

  RegisterFormatReadersWriters();  // JPEG, PNG, PCX, PBM/PGM/PPM, TGA, TIFF
}

int CompareReaderWriters(const TFileFormatReaderWriter* A, const TFileFormatReaderWriter* B) {
  // "JPG" against "jpeg" compares "jpg" and "jpeg": 'g' follows 'e', so the result is 1.
  const int C = Lower(A->Extension).compare(Lower(B->Extension));
  return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

namespace {
template <class T>
void SortList(std::vector<std::unique_ptr<T>>& List) {
  auto Less = [](const std::unique_ptr<T>& A, const std::unique_ptr<T>& B) {
    return CompareReaderWriters(A.get(), B.get()) < 0;
  };
  // The stable sort keeps readers with equal extensions in registration order, which decides the
  // first match found.
  if (!std::is_sorted(List.begin(), List.end(), Less)) std::stable_sort(List.begin(), List.end(), Less);
}
}  // namespace

void SortFileFormatReaders() { SortList(FileFormatReaders); }
void SortFileFormatWriters() { SortList(FileFormatWriters); }

TFileFormatReader* FindReaderForStream(TStream* Stream, const std::string& Hint) {
  try {
    // A leading dot is stripped and case folded, so ".JPG" and "jpg" give the same key.
    const std::string Ext = Lower(!Hint.empty() && Hint[0] == '.' ? Hint.substr(1) : Hint);
    // Zero-filled, so a stream shorter than 17 bytes shows zeros past its end to CheckHeader.
    Byte Header[17] = {};
    const int64_t Start = Stream->Position();
    try {
      Stream->Read(Header, sizeof Header);
    } catch (...) {
      Stream->SetPosition(Start);
      throw;
    }
    Stream->SetPosition(Start);
    SortFileFormatReaders();
    // Signature readers are tried first. Those with HasMagic are never matched by extension, so a
    // hint of "jpg" cannot select the JPEG reader for a stream without its signature.
    for (auto& R : FileFormatReaders)
      if (R->HasMagic && R->CheckHeader(Header)) return R.get();
    if (!Ext.empty())
      for (auto& R : FileFormatReaders)
        if (!R->HasMagic && Lower(R->Extension) == Ext) return R.get();
  } catch (...) {
  }
  return nullptr;
}

TFileFormatWriter* PGBMPWriter() {
  if (!OwnBMPWriter) OwnBMPWriter = std::make_unique<TBMPFileFormatWriter>();
  return OwnBMPWriter.get();
}

// ---------------------------------------------------------------------------
// Start-up

long double PGPower(long double Base, long double Exponent) {
  // The checks run in this order, so PGPower(-2, 0) is 1 and PGPower(0, -1) is 0. Only then is a
  // negative base refused. Otherwise the result is exp(Exponent * ln Base): PGPower(4, 0.5) is 2.
  if (Exponent == 0) return 1;
  if (Base == 0) return 0;
  if (Base == 1) return 1;
  if (Base < 0) throw EPixelGraphic("Invalid Argument");
  return std::exp(Exponent * std::log(Base));
}

namespace {

// Manager must be the first member: the library's err pointer is cast back to this record to reach
// Jump.
struct TJPEGCheckError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// The JPEG and PNG headers compiled in must match the libraries loaded: the
// libraries' own structure checks and version numbers tell.
void CheckImageLibraries() {
  jpeg_decompress_struct Info;
  TJPEGCheckError Error;
  Info.err = jpeg_std_error(&Error.Manager);
  Error.Manager.error_exit = [](j_common_ptr C) { std::longjmp(reinterpret_cast<TJPEGCheckError*>(C->err)->Jump, 1); };
  if (setjmp(Error.Jump)) {
    char Text[JMSG_LENGTH_MAX] = {};
    Error.Manager.format_message(reinterpret_cast<j_common_ptr>(&Info), Text);
    jpeg_destroy_decompress(&Info);
    throw EPixelGraphic("jpeg_decompress_struct: the JPEG library and its header differ (" + std::string(Text) + ")");
  }
  // jpeg_create_decompress passes the header's version and structure size. A mismatch calls
  // error_exit, which jumps back to the setjmp branch above, where the message is formatted before
  // the struct is destroyed.
  jpeg_create_decompress(&Info);
  jpeg_destroy_decompress(&Info);

  const png_uint_32 Loaded = png_access_version_number();
  // Dividing by 100 ignores the last two digits, so versions differing only there are accepted.
  if (Loaded / 100 != PNG_LIBPNG_VER / 100)
    throw EPixelGraphic("png_struct: the PNG library " + std::to_string(Loaded) + " and its header " +
                        std::to_string(PNG_LIBPNG_VER) + " differ");
}

}  // namespace

void InitPGraphicUnit() {
  CheckPGLangStrEntries();
  PGLanguage = 0;
  InitClampTable();
  PGDisplayGamma = 1.8L;
  PGGammaCorrection = true;
  PGDIB16BitExpand = true;
  // Clears the lists and the BMP writer first, so a second call does not register every format
  // twice.
  DonePGraphicUnit();
  PGBMPWriter();
  RegisterPGFileFormats();
  // Runs after the lists are built, so a mismatch raises with the registry already filled.
  CheckImageLibraries();
}

void DonePGraphicUnit() {
  FreeAllPGCanvases();
  OwnBMPWriter.reset();
  FileFormatReaders.clear();
  FileFormatWriters.clear();
}
