// TFileSource keeps a whole file inside a window definition ("FileData") and,
// when the window is loaded, writes it out to a fresh temporary file of its
// own, which it deletes again when it is destroyed or given another file.
#pragma once

#include <string>

#include "platform/core/Classes.h"

class TFileSource : public TComponent {
 public:
  explicit TFileSource(TComponent* AOwner);
  ~TFileSource() override;

  bool Compress() const { return FCompress; }
  // True also sets Store.
  void SetCompress(bool Value);
  const std::string& DisplayLabel() const { return FDisplayLabel; }
  void SetDisplayLabel(const std::string& Value) { FDisplayLabel = Value; }
  const std::string& Extension() const { return FExtension; }
  void SetExtension(const std::string& Value) { FExtension = Value; }
  // The file's path; empty when that file does not exist (any more).
  std::string FileName() const;
  // Deletes the component's own temporary file, if any, and takes Value (not
  // owned); Extension becomes Value's extension.
  void SetFileName(const std::string& Value);
  bool Store() const { return FStore; }
  void SetStore(bool Value) { FStore = Value; }

  // Whether "FileData" is kept in the window definition, or else FileName.
  bool FileDataStored() const { return FStore; }
  bool FileNameStored() const { return !FStore; }
  // The "FileData" reader: writes the kept bytes out to a new temporary file,
  // which becomes FileName and is owned. Damaged data raises; no file is left.
  void ReadData(TStream* Stream);
  // The "FileData" writer: keeps the bytes of FileName.
  void WriteData(TStream* Stream);

  // A new empty file in the program's private temporary folder, named "~fs",
  // the current seconds, a counter and Extension. It is created exclusively
  // and readable by its owner only (and runnable when it is a program).
  std::string MakeTempFileName();

 private:
  void DeleteOwnedFile();

  bool FCompress = false;
  std::string FDisplayLabel;
  std::string FExtension;
  std::string FFileName;
  bool FStore = false;
  bool FOwnsFile = false;
};

// The installer's private temporary folder: created on first use, readable by
// its owner only, in the first of the temporary folder, the user's cache
// folder and the program's folder whose file system runs programs; removed
// with everything in it when the program ends, also by SIGTERM, SIGINT or
// SIGHUP.
std::string PrivateTempFolder();
