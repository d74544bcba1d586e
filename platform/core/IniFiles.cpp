/*
 * Keeps an INI file's lines in memory and edits them in place, so the lines not edited are written
 * back as they were loaded. Every read and write starts with Load, which reparses only when the
 * file's stamp has changed. Every write edits FLines, then Save rewrites the whole file through
 * TSafeFileStream and records the new stamp. Sections run from a header to the next header. Only
 * the first header of a name and the first line of a key are found by lookups.
 */
#include "platform/core/IniFiles.h"

TIniFile::TIniFile(const std::string& FileName) : FFileName(FileName) {}

void TIniFile::Load() {
  TFileStamp Now = FileStamp(FFileName);
  if (FLoaded && Now == FStamp) return;
  FLines.clear();
  // The stamp is taken before reading, so a file that fails to read stays empty until its stamp
  // changes.
  FStamp = Now;
  FLoaded = true;
  if (!Now.Exists) return;  // missing, a folder or a special file: empty
  TStringList L;
  try {
    L.LoadFromFile(FFileName);
  } catch (const EStreamError&) {
    return;  // unreadable reads as empty, like a missing file
  }
  for (int I = 0; I < L.Count(); ++I) FLines.push_back(L.Strings(I));
}

void TIniFile::Save() {
  std::string Text;
  for (auto& Line : FLines) Text += Line + "\n";
  try {
    // A new profile has no settings folder yet: the first write makes it.
    const std::string Dir = ExtractFileDir(FFileName);
    if (!Dir.empty()) ForceDirectories(Dir);
    TSafeFileStream S(FFileName);
    S.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
    S.Commit();
  } catch (const EStreamError&) {
    // The unsaved edit is dropped from memory, and the next call reloads what is on disk.
    FLoaded = false;  // read the file again next time
    throw EIniFileException("Unable to write to " + FFileName);
  }
  FStamp = FileStamp(FFileName);
}

namespace {

// "[Name]" -> Name, else false.
bool SectionHeader(const std::string& Line, std::string& Name) {
  std::string T = Trim(Line);
  // Text after the first "]" is ignored, so "[ Main ] ;x" names Main, and "[]" names an empty
  // section.
  if (T.size() < 2 || T.front() != '[') return false;
  size_t Close = T.find(']');
  if (Close == std::string::npos) return false;
  Name = Trim(T.substr(1, Close - 1));
  return true;
}

}  // namespace

bool TIniFile::ParseKey(const std::string& Line, TKeyLine& Out) {
  std::string T = TrimLeft(Line);
  // Comment lines and lines starting with "[" are never keys, and neither is a line with an empty
  // key such as "=x". Out may be filled even when false is returned.
  if (T.empty() || T[0] == ';' || T[0] == '[') return false;
  size_t Eq = T.find('=');
  if (Eq == std::string::npos) return false;
  Out.Key = Trim(T.substr(0, Eq));
  Out.Value = Trim(T.substr(Eq + 1));
  // One pair of matching quotes is stripped, so "a b" in quotes reads as a b. A lone quote stays.
  if (Out.Value.size() >= 2 && (Out.Value.front() == '"' || Out.Value.front() == '\'') &&
      Out.Value.back() == Out.Value.front())
    Out.Value = Out.Value.substr(1, Out.Value.size() - 2);
  return !Out.Key.empty();
}

int TIniFile::FindSection(const std::string& Section) const {
  std::string Name;
  std::string Want = Trim(Section);
  for (size_t I = 0; I < FLines.size(); ++I)
    if (SectionHeader(FLines[I], Name) && AnsiSameText(Name, Want)) return static_cast<int>(I);
  return -1;
}

int TIniFile::SectionEnd(int Header) const {
  std::string Name;
  size_t I = static_cast<size_t>(Header) + 1;
  while (I < FLines.size() && !SectionHeader(FLines[I], Name)) ++I;
  return static_cast<int>(I);
}

int TIniFile::FindKey(int Header, const std::string& Ident) const {
  std::string Want = Trim(Ident);
  TKeyLine K;
  for (int I = Header + 1, End = SectionEnd(Header); I < End; ++I)
    if (ParseKey(FLines[static_cast<size_t>(I)], K) && AnsiSameText(K.Key, Want)) return I;
  return -1;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) {
  Load();
  int H = FindSection(Section);
  int I = H < 0 ? -1 : FindKey(H, Ident);
  TKeyLine K;
  if (I < 0 || !ParseKey(FLines[static_cast<size_t>(I)], K)) return Default;
  return K.Value;
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) {
  return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
  // Default goes in as 1 or 0, and any nonzero number reads as true.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& Section, const std::string& Ident, double Default) {
  std::string S = ReadString(Section, Ident, "");
  try {
    // An empty or missing value gives Default without calling StrToFloat, and text that StrToFloat
    // rejects also gives Default.
    return S.empty() ? Default : StrToFloat(S);
  } catch (const EConvertError&) {
    return Default;
  }
}

namespace {

// A line break in a name or value would start a new line of the file (a key
// or section nobody wrote): it is written as a blank.
std::string OneLine(const std::string& S) {
  std::string R = S;
  for (char& C : R)
    if (C == '\r' || C == '\n') C = ' ';
  return R;
}

}  // namespace

void TIniFile::WriteString(const std::string& ASection, const std::string& AIdent, const std::string& Value) {
  Load();
  std::string Section = OneLine(ASection), Ident = OneLine(AIdent);
  std::string Line = Trim(Ident) + "=" + OneLine(Value);
  int H = FindSection(Section);
  if (H < 0) {
    if (!FLines.empty() && !Trim(FLines.back()).empty()) FLines.push_back("");
    FLines.push_back("[" + Trim(Section) + "]");
    FLines.push_back(Line);
  } else if (int I = FindKey(H, Ident); I >= 0) {
    FLines[static_cast<size_t>(I)] = Line;
  } else {
    // After the section's last non-blank line.
    int At = SectionEnd(H);
    while (At > H + 1 && Trim(FLines[static_cast<size_t>(At - 1)]).empty()) --At;
    // Example: for "[A]", "a=1", "", "[B]", SectionEnd is 3. The blank line at 2 is stepped over,
    // so the key goes in at 2 and the blank line still comes before [B].
    FLines.insert(FLines.begin() + At, Line);
  }
  Save();
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string& Section, const std::string& Ident, double Value) {
  WriteString(Section, Ident, FloatToStr(Value));
}

void TIniFile::ReadSection(const std::string& Section, TStrings* Strings) {
  Load();
  Strings->BeginUpdate();
  try {
    Strings->Clear();
    int H = FindSection(Section);
    if (H >= 0) {
      TStringList Seen;
      TKeyLine K;
      // Seen drops later lines of a key already listed. Reads never reach those lines, because
      // FindKey stops at the first.
      for (int I = H + 1, End = SectionEnd(H); I < End; ++I)
        if (ParseKey(FLines[static_cast<size_t>(I)], K) && Seen.IndexOf(K.Key) < 0) {
          Seen.Add(K.Key);
          Strings->Add(K.Key);
        }
    }
  } catch (...) {
    // EndUpdate must run on failure too, or Strings would stay in its update state.
    Strings->EndUpdate();
    throw;
  }
  Strings->EndUpdate();
}

void TIniFile::ReadSections(TStrings* Strings) {
  Load();
  Strings->BeginUpdate();
  try {
    Strings->Clear();
    std::string Name;
    for (auto& Line : FLines)
      if (SectionHeader(Line, Name) && Strings->IndexOf(Name) < 0) Strings->Add(Name);
  } catch (...) {
    Strings->EndUpdate();
    throw;
  }
  Strings->EndUpdate();
}

void TIniFile::ReadSectionValues(const std::string& Section, TStrings* Strings) {
  TStringList Keys;
  ReadSection(Section, &Keys);
  Strings->BeginUpdate();
  try {
    Strings->Clear();
    for (int I = 0; I < Keys.Count(); ++I)
      Strings->Add(Keys.Strings(I) + "=" + ReadString(Section, Keys.Strings(I), ""));
  } catch (...) {
    Strings->EndUpdate();
    throw;
  }
  Strings->EndUpdate();
}

bool TIniFile::SectionExists(const std::string& Section) {
  Load();
  return FindSection(Section) >= 0;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
  Load();
  int H = FindSection(Section);
  return H >= 0 && FindKey(H, Ident) >= 0;
}

void TIniFile::EraseSection(const std::string& Section) {
  Load();
  int H = FindSection(Section);
  // Nothing is saved when the section is absent. Reads only ever see the first header of a name,
  // but the loop below removes each one.
  if (H < 0) return;
  // Every header of that name goes, with its lines.
  while (H >= 0) {
    FLines.erase(FLines.begin() + H, FLines.begin() + SectionEnd(H));
    H = FindSection(Section);
  }
  Save();
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  Load();
  int H = FindSection(Section);
  int I = H < 0 ? -1 : FindKey(H, Ident);
  // An absent key leaves the file unwritten. Only the first line of the key goes, so a repeated
  // key's next line becomes the one read.
  if (I < 0) return;
  FLines.erase(FLines.begin() + I);
  Save();
}
