/*
 * Maps file-name bytes to the text a user sees, and that text back to bytes. Units splits a name
 * into characters with Utf8SequenceLength, and Shown replaces each invalid byte with U+FFFD.
 * NameFromAnswer and PathFromAnswer keep a name's own bytes wherever the user's answer still
 * matches what was shown. For an answer containing U+FFFD, they ask the file system (Exists,
 * EntryShownAs) which entry it stands for.
 */
#include "platform/core/FileNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"

namespace {

// These are the UTF-8 bytes of U+FFFD. An answer that contains them may stand for bytes that were
// not valid UTF-8.
const std::string Replacement = "\xEF\xBF\xBD";  // U+FFFD

// One character of a name: a whole valid UTF-8 sequence, or one byte that
// is not part of one.
struct TUnit {
  std::size_t Pos, Len;
  bool Valid;
};

std::vector<TUnit> Units(const std::string& S) {
  std::vector<TUnit> U;
  for (std::size_t I = 0; I < S.size();) {
    const std::size_t N = Utf8SequenceLength(S, I);
    // A byte that begins no valid sequence becomes a unit of its own. The loop therefore always
    // advances, and every byte belongs to exactly one unit.
    U.push_back({I, N ? N : 1, N != 0});
    I += N ? N : 1;
  }
  return U;
}

std::string_view Shown(const std::string& S, const TUnit& U) {
  return U.Valid ? std::string_view(S).substr(U.Pos, U.Len) : std::string_view(Replacement);
}

std::string_view Raw(const std::string& S, const TUnit& U) { return std::string_view(S).substr(U.Pos, U.Len); }

bool Exists(const std::string& Path) {
  struct stat St;
  // lstat does not follow links, so a link counts as existing even when its target is gone.
  return ::lstat(Path.c_str(), &St) == 0;
}

// The one entry of Folder ("" for the current one) shown as Text; "" when
// there is none, or more than one.
std::string EntryShownAs(const std::string& Folder, const std::string& Text) {
  std::unique_ptr<DIR, int (*)(DIR*)> D(::opendir(Folder.empty() ? "." : Folder.c_str()), ::closedir);
  if (!D) return "";
  std::string Found;
  int Count = 0;
  while (dirent* E = ::readdir(D.get()))
    if (ShownName(E->d_name) == Text && ++Count == 1) Found = E->d_name;
  // Count keeps rising past the first match, so two entries shown alike give "" rather than a
  // guess.
  return Count == 1 ? Found : "";
}

std::vector<std::string> Components(const std::string& Path) {
  std::vector<std::string> C;
  std::size_t Start = 0;
  while (Start <= Path.size()) {
    std::size_t End = Path.find(PathDelim, Start);
    if (End == std::string::npos) End = Path.size();
    if (End > Start) C.push_back(Path.substr(Start, End - Start));
    Start = End + 1;
  }
  return C;
}

}  // namespace

std::size_t Utf8SequenceLength(const std::string& S, std::size_t At) {
  const auto B = [&](std::size_t I) { return At + I < S.size() ? static_cast<unsigned char>(S[At + I]) : 0u; };
  const auto Cont = [&](std::size_t I) { return (B(I) & 0xC0) == 0x80; };
  const unsigned C = B(0);
  // B returns 0 past the end of S. A sequence cut off by the end of S therefore fails its
  // continuation checks and gives 0.
  if (At >= S.size()) return 0;
  if (C < 0x80) return 1;
  if (C >= 0xC2 && C <= 0xDF) return Cont(1) ? 2 : 0;
  if (C >= 0xE0 && C <= 0xEF) {
    // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
    const unsigned Lo = C == 0xE0 ? 0xA0 : 0x80, Hi = C == 0xED ? 0x9F : 0xBF;
    return B(1) >= Lo && B(1) <= Hi && Cont(2) ? 3 : 0;
  }
  if (C >= 0xF0 && C <= 0xF4) {
    // Nothing overlong (F0 80..8F) and nothing above U+10FFFF (F4 90..).
    const unsigned Lo = C == 0xF0 ? 0x90 : 0x80, Hi = C == 0xF4 ? 0x8F : 0xBF;
    return B(1) >= Lo && B(1) <= Hi && Cont(2) && Cont(3) ? 4 : 0;
  }
  return 0;
}

bool IsValidUtf8(const std::string& Name) {
  for (std::size_t I = 0; I < Name.size();) {
    const std::size_t N = Utf8SequenceLength(Name, I);
    if (!N) return false;
    I += N;
  }
  return true;
}

std::string ShownName(const std::string& Name) {
  if (IsValidUtf8(Name)) return Name;
  std::string R;
  for (const TUnit& U : Units(Name)) R += Shown(Name, U);
  return R;
}

std::string NameFromAnswer(const std::string& Name, const std::string& Answer) {
  const std::vector<TUnit> N = Units(Name), A = Units(Answer);
  // The comparison is between the shown form of Name's unit and the raw bytes of the answer's
  // unit. A U+FFFD the user left in place therefore matches the invalid byte it replaced.
  std::size_t Head = 0;
  while (Head < N.size() && Head < A.size() && Shown(Name, N[Head]) == Raw(Answer, A[Head])) ++Head;
  std::size_t Tail = 0;
  while (Tail < N.size() - Head && Tail < A.size() - Head &&
         Shown(Name, N[N.size() - 1 - Tail]) == Raw(Answer, A[A.size() - 1 - Tail]))
    ++Tail;
  const std::size_t HeadBytes = Head ? N[Head - 1].Pos + N[Head - 1].Len : 0;
  const std::size_t TailFrom = Tail ? N[N.size() - Tail].Pos : Name.size();
  const std::size_t EditFrom = Head ? A[Head - 1].Pos + A[Head - 1].Len : 0;
  const std::size_t EditTo = Tail ? A[A.size() - Tail].Pos : Answer.size();
  return Name.substr(0, HeadBytes) + Answer.substr(EditFrom, EditTo - EditFrom) + Name.substr(TailFrom);
}

std::string PathFromAnswer(const std::string& Answer, const std::string& Proposed) {
  // An unedited answer, in either form, returns the proposal's exact bytes without touching the
  // file system.
  if (Answer == Proposed || Answer == ShownName(Proposed)) return Proposed;
  const std::size_t Slash = Answer.rfind(PathDelim);
  const std::string Name = Slash == std::string::npos ? Answer : Answer.substr(Slash + 1);
  // The folders: the proposal's own while the answer follows it, then
  // whatever the file system holds under the names shown.
  const std::vector<std::string> Want = Components(Slash == std::string::npos ? "" : Answer.substr(0, Slash));
  const std::vector<std::string> Had = Components(ExtractFileDir(Proposed));
  const bool Absolute = !Answer.empty() && Answer[0] == PathDelim;
  // Following starts only when both paths are absolute or both relative. Once a component differs,
  // it stays off for the rest of the path.
  bool Following = Absolute == (!Proposed.empty() && Proposed[0] == PathDelim);
  std::string Folder = Absolute ? std::string(1, PathDelim) : std::string();
  for (std::size_t I = 0; I < Want.size(); ++I) {
    std::string Part = Want[I];
    Following = Following && I < Had.size() && ShownName(Had[I]) == Part;
    // While following, the proposal's bytes are kept. Otherwise, a component with U+FFFD that
    // names nothing as written is looked up by its shown form, and it stays as typed when no
    // single entry matches.
    if (Following) Part = Had[I];
    else if (!Exists(Folder + Part) && Part.find(Replacement) != std::string::npos)
      if (std::string Entry = EntryShownAs(Folder, Part); !Entry.empty()) Part = Entry;
    Folder += Part + PathDelim;
  }
  const std::string ProposedName = ExtractFileName(Proposed);
  // The order of preference is: the proposal's own name, then an entry that exists as typed, then
  // the one entry shown as typed. Last comes the answer merged into the proposal's name bytes.
  if (!ProposedName.empty() && Name == ShownName(ProposedName)) return Folder + ProposedName;
  if (Exists(Folder + Name)) return Folder + Name;
  if (Name.find(Replacement) != std::string::npos)
    if (std::string Entry = EntryShownAs(Folder, Name); !Entry.empty()) return Folder + Entry;
  return Folder + NameFromAnswer(ProposedName, Name);
}
