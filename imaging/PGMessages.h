// The numbered message table of the pixel image library and its exception
// family. Every failure of the library is an EPixelGraphic whose text comes
// from this table (format readers and writers add their prefix, "BMP: "...).
#pragma once

#include <span>
#include <string>

#include "platform/core/SysUtils.h"

// One record of the table: its id and the text in English, German, French,
// Dutch, Spanish and a spare column.
struct TPGLangStrEntry {
  Byte Id;
  const char* Texts[6];
};

inline constexpr int PGLangStrEntryCount = 85;
extern const TPGLangStrEntry PGLangStrEntries[PGLangStrEntryCount];

// The column used by lookups (0 English ... 5 spare).
extern Byte PGLanguage;

// The text of record Id in column PGLanguage; empty for an unknown id or a
// record without text.
std::string GetPGString(int Id);
// The text with the first "%S1" (then "%S2", "%S3") replaced, each search
// running over the result of the previous replacement.
std::string GetPGString1(int Id, const std::string& S1);
std::string GetPGString2(int Id, const std::string& S1, const std::string& S2);
std::string GetPGString3(int Id, const std::string& S1, const std::string& S2, const std::string& S3);

// Raises EPixelGraphic when record i of Entries does not hold id i.
void CheckPGLangStrEntries(std::span<const TPGLangStrEntry> Entries = PGLangStrEntries);

// ---------------------------------------------------------------------------
// Exceptions

PIXMIRA_EXCEPTION(EPixelGraphic, Exception);
PIXMIRA_EXCEPTION(EPGXYIndexOutOfRange, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGNoPalette, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGInvalidPaletteIndex, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGCanWriteResolutionsEmpty, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGCannotWriteColorRes, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGFileFormatWritersEmpty, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGUnknownExtension, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGUnknownFileFormat, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGUnknownClipboardFormat, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGBMPFileFormatReader, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGJPGFileFormatReaderWriter, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGPNGFileFormatReaderWriter, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGPCXFileFormatReader, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGPxMFileFormatReader, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGPxMFileFormatWriter, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGTGAFileFormatReader, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGTIFFileFormatReader, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGTIFFileFormatWriter, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGInvalidBitCountNum, EPixelGraphic);
PIXMIRA_EXCEPTION(EPGInvalidSize, EPixelGraphic);
