/*
 * Fills the library's format lists. The options are first reset to their defaults, then each
 * reader and each writer is registered in turn, with separate classes for the JPG, JPEG and JIF
 * extensions and for TIF and TIFF.
 */
#include "imaging/FormatsRegistration.h"

#include "imaging/JPGFormat.h"
#include "imaging/PCXFormat.h"
#include "imaging/PNGFormat.h"
#include "imaging/PxMFormat.h"
#include "imaging/TGAFormat.h"
#include "imaging/TIFFormat.h"

void RegisterFormatReadersWriters() {
  // Because the reset comes first, calling this again also restores any option the program has
  // changed.
  SetDefaultFormatOptions();
  RegisterFileFormatReader(std::make_unique<TJPGFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TJPEGFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TJIFFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TPNGFileFormatReader>());
  // PCX is registered only as a reader, and no writer for it appears below.
  RegisterFileFormatReader(std::make_unique<TPCXFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TPBMFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TPGMFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TPPMFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TTGAFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TTIFFileFormatReader>());
  RegisterFileFormatReader(std::make_unique<TTIFFFileFormatReader>());

  // Writers are registered after all the readers, in the same order of formats.
  RegisterFileFormatWriter(std::make_unique<TJPGFileFormatWriter>());
  RegisterFileFormatWriter(std::make_unique<TJPEGFileFormatWriter>());
  RegisterFileFormatWriter(std::make_unique<TJIFFileFormatWriter>());
  RegisterFileFormatWriter(std::make_unique<TPNGFileFormatWriter>());
  RegisterFileFormatWriter(std::make_unique<TPBMFileFormatWriter>());
  RegisterFileFormatWriter(std::make_unique<TPGMFileFormatWriter>());
  RegisterFileFormatWriter(std::make_unique<TPPMFileFormatWriter>());
  RegisterFileFormatWriter(std::make_unique<TTGAFileFormatWriter>());
  RegisterFileFormatWriter(std::make_unique<TTIFFileFormatWriter>());
  RegisterFileFormatWriter(std::make_unique<TTIFFFileFormatWriter>());
}
