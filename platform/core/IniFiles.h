// Ini files: [Section] headers and Key=Value lines, found without regard to
// case. Reads see the file as it is on disk (a missing file reads as empty);
// every write goes straight to the file, safely (temporary file renamed over
// it). Text is UTF-8, read also as Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Classes.h"

PIXMIRA_EXCEPTION(EIniFileException, Exception);

class TIniFile : public TObject {
 public:
  explicit TIniFile(const std::string& FileName);

  const std::string& FileName() const { return FFileName; }

  // Blanks around the value are dropped, and one pair of enclosing quotes.
  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
  // Decimal, or hexadecimal after "0x" or "$"; Default when no integer.
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
  // An integer other than 0 is True ("1" True, "Yes" gives Default).
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
  double ReadFloat(const std::string& Section, const std::string& Ident, double Default);

  // Raise EIniFileException "Unable to write to <file>" when the file cannot
  // be written. Line breaks in names and values are written as blanks.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  // Writes "1" or "0".
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  void WriteFloat(const std::string& Section, const std::string& Ident, double Value);

  // The keys of the section, in file order (each once).
  void ReadSection(const std::string& Section, TStrings* Strings);
  void ReadSections(TStrings* Strings);
  // Key=Value lines of the section, in file order.
  void ReadSectionValues(const std::string& Section, TStrings* Strings);
  bool SectionExists(const std::string& Section);
  bool ValueExists(const std::string& Section, const std::string& Ident);
  void EraseSection(const std::string& Section);
  void DeleteKey(const std::string& Section, const std::string& Ident);
  // Writes go to the file at once; nothing is pending.
  void UpdateFile() {}

 private:
  struct TKeyLine {
    std::string Key;
    std::string Value;
  };
  void Load();
  void Save();
  int FindSection(const std::string& Section) const;
  int SectionEnd(int Header) const;
  static bool ParseKey(const std::string& Line, TKeyLine& Out);
  int FindKey(int Header, const std::string& Ident) const;

  std::string FFileName;
  std::vector<std::string> FLines;
  // What the lines were read from, to read the file again when it changes.
  TFileStamp FStamp;
  bool FLoaded = false;
};
