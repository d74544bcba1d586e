/*
 * Emulates the registry with one text file per root key, named after the root, in RegistryFolder.
 * Each Reg* function takes StoreLock, turns the key into a root and path through Resolve, and
 * reads the root's tree through LoadRoot, which parses the file again only when its stamp has
 * changed. A write holds the folder's lock file, loads again, changes the tree and rewrites the
 * whole file. A fixed list of well-known values is computed from Services when not stored, and
 * their keys count as present. TRegistry keeps a current handle and path and builds on these
 * functions.
 */
#include "platform/core/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

#include "platform/core/Services.h"

// ---------------------------------------------------------------------------
// The store

namespace {

using TPath = std::vector<std::string>;

// Unicode case folding, so that "Software" and "SOFTWARE" land on the same map entry.
std::string Fold(const std::string& S) {
  return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())).toCaseFolded().toUtf8().toStdString();
}

// Empty parts are dropped, so "\A\\B\" gives {"A","B"} and an empty key gives the empty path,
// meaning the root itself.
TPath SplitPath(const std::string& Key) {
  TPath R;
  size_t Start = 0;
  for (size_t I = 0; I <= Key.size(); ++I)
    if (I == Key.size() || Key[I] == '\\') {
      if (I > Start) R.push_back(Key.substr(Start, I - Start));
      Start = I + 1;
    }
  return R;
}

// Data holds the raw bytes; a REG_DWORD is four bytes, least significant first.
struct TValue {
  std::string Name;
  DWORD Type = REG_NONE;
  std::string Data;
};

// Name keeps the spelling it was created with, which enumeration and serializing show, while
// lookups go through folded names; map order makes both come out sorted by folded name.
struct TNode {
  std::string Name;
  std::map<std::string, std::unique_ptr<TNode>> Keys;  // by folded name
  std::map<std::string, TValue> Values;                // by folded name
};

// Answers nullptr for any other value, which is how Resolve tells root constants from opened
// handles.
const char* RootName(HKEY Root) {
  switch (Root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    default: return nullptr;
  }
}

// ---- text form: "[Key\Path]" headers, then "name"=type:data lines

// Two hexadecimal digits at S[I], or -1.
int HexByte(const std::string& S, size_t I) {
  // Both cases of letters are read: "7f" and "7F" both give 127.
  if (I + 2 > S.size()) return -1;
  int V = 0;
  for (size_t K = I; K < I + 2; ++K) {
    char C = S[K];
    int D = (C >= '0' && C <= '9') ? C - '0' : (C >= 'A' && C <= 'F') ? C - 'A' + 10 : (C >= 'a' && C <= 'f') ? C - 'a' + 10 : -1;
    if (D < 0) return -1;
    V = V * 16 + D;
  }
  return V;
}

// Control bytes and 0x7F become \xHH, so byte 1 is written as \x01; bytes from 0x80 up pass as
// they are, which keeps UTF-8 intact.
std::string EscapeString(const std::string& S) {
  std::string R = "\"";
  for (unsigned char C : S) {
    switch (C) {
      case '\\': R += "\\\\"; break;
      case '"': R += "\\\""; break;
      case '\n': R += "\\n"; break;
      case '\r': R += "\\r"; break;
      case '\t': R += "\\t"; break;
      default:
        if (C < ' ' || C == 0x7F) R += "\\x" + IntToHex(C, 2);
        else R += static_cast<char>(C);
    }
  }
  return R + "\"";
}

// Reads a quoted string at S[I]; I moves past it. False when malformed.
bool UnescapeString(const std::string& S, size_t& I, std::string& Out) {
  Out.clear();
  if (I >= S.size() || S[I] != '"') return false;
  for (++I; I < S.size(); ++I) {
    char C = S[I];
    if (C == '"') {
      ++I;
      return true;
    }
    if (C != '\\') {
      Out += C;
      continue;
    }
    if (++I >= S.size()) return false;
    switch (S[I]) {
      case 'n': Out += '\n'; break;
      case 'r': Out += '\r'; break;
      case 't': Out += '\t'; break;
      case 'x': {
        int V = HexByte(S, I + 1);
        if (V < 0) return false;
        Out += static_cast<char>(V);
        I += 2;
        break;
      }
      default: Out += S[I];
    }
  }
  return false;
}

std::string EscapeKeyName(const std::string& S) {
  std::string R;
  // '%' and control bytes become %HH, so a key name with a line break stays on its header line and
  // reads back the same.
  for (unsigned char C : S) R += (C < ' ' || C == '%' || C == 0x7F) ? "%" + IntToHex(C, 2) : std::string(1, static_cast<char>(C));
  return R;
}

std::string UnescapeKeyName(const std::string& S) {
  std::string R;
  for (size_t I = 0; I < S.size(); ++I) {
    // A '%' not followed by two hexadecimal digits stays a literal '%'.
    int V = S[I] == '%' ? HexByte(S, I + 1) : -1;
    if (V >= 0) {
      R += static_cast<char>(V);
      I += 2;
    } else {
      R += S[I];
    }
  }
  return R;
}

void Serialize(const TNode& Node, const std::string& Path, std::string& Out) {
  // Every key below the root gets a header even with no values, so empty keys survive a save; the
  // root gets one only when it has values.
  if (!Path.empty() || !Node.Values.empty()) {
    Out += "[" + Path + "]\n";
    for (auto& [F, V] : Node.Values) {
      // "@" stands for the unnamed default value.
      Out += V.Name.empty() ? "@" : EscapeString(V.Name);
      Out += "=";
      if (V.Type == REG_SZ) Out += "sz:" + EscapeString(V.Data);
      else if (V.Type == REG_EXPAND_SZ) Out += "expand:" + EscapeString(V.Data);
      else if (V.Type == REG_DWORD && V.Data.size() == 4) {
        std::uint32_t D = 0;
        for (int I = 3; I >= 0; --I) D = (D << 8) | static_cast<unsigned char>(V.Data[static_cast<size_t>(I)]);
        Out += "dword:" + IntToHex(D, 8);
      } else {
        // The type number is written in decimal and the bytes as comma-separated pairs, for
        // example "hex(<type>):01,ff".
        Out += "hex(" + std::to_string(V.Type) + "):";
        for (size_t I = 0; I < V.Data.size(); ++I)
          Out += (I ? "," : "") + IntToHex(static_cast<unsigned char>(V.Data[I]), 2);
      }
      Out += "\n";
    }
    Out += "\n";
  }
  // Depth first, so each key's section follows its parent's.
  for (auto& [F, K] : Node.Keys)
    Serialize(*K, Path.empty() ? EscapeKeyName(K->Name) : Path + "\\" + EscapeKeyName(K->Name), Out);
}

// With Create, missing keys are made with the caller's spelling; without it, the first missing key
// answers nullptr. An empty path answers Node itself.
TNode* Descend(TNode* Node, const TPath& Path, bool Create) {
  for (auto& Name : Path) {
    std::string F = Fold(Name);
    auto It = Node->Keys.find(F);
    if (It == Node->Keys.end()) {
      if (!Create) return nullptr;
      auto Child = std::make_unique<TNode>();
      Child->Name = Name;
      It = Node->Keys.emplace(F, std::move(Child)).first;
    }
    Node = It->second.get();
  }
  return Node;
}

// Lines are read one by one with trailing blanks trimmed; ';' and '#' start comment lines. Values
// before any header belong to the root.
void Parse(const std::string& Text, TNode& Root) {
  TNode* Current = &Root;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    std::string Line = TrimRight(Text.substr(Start, End - Start));
    Start = End + 1;
    if (Line.empty() || Line[0] == ';' || Line[0] == '#') continue;
    if (Line[0] == '[' && Line.back() == ']') {
      TPath P;
      for (auto& Part : SplitPath(Line.substr(1, Line.size() - 2))) P.push_back(UnescapeKeyName(Part));
      // A header creates its key, so a key with no values still exists after loading.
      Current = Descend(&Root, P, true);
      continue;
    }
    // A value line; malformed lines are skipped.
    TValue V;
    size_t I = 0;
    if (Line[0] == '@') I = 1;
    else if (!UnescapeString(Line, I, V.Name)) continue;
    if (I >= Line.size() || Line[I] != '=') continue;
    // The type tag runs from just after '=' up to the first ':'.
    size_t Colon = Line.find(':', ++I);
    if (Colon == std::string::npos) continue;
    std::string Tag = Line.substr(I, Colon - I);
    size_t D = Colon + 1;
    if (Tag == "sz" || Tag == "expand") {
      V.Type = Tag == "sz" ? REG_SZ : REG_EXPAND_SZ;
      if (!UnescapeString(Line, D, V.Data)) continue;
    } else if (Tag == "dword") {
      std::int64_t X;
      try {
        // The hex digits are read by StrToInt64 with a '$' prefix, so "0000002a" gives 42, stored
        // as 2A 00 00 00.
        X = StrToInt64("$" + Line.substr(D));
      } catch (const EConvertError&) {
        continue;
      }
      V.Type = REG_DWORD;
      for (int K = 0; K < 4; ++K) V.Data += static_cast<char>((X >> (8 * K)) & 0xFF);
    } else if (Tag.size() > 5 && Tag.compare(0, 4, "hex(") == 0 && Tag.back() == ')') {
      int T = StrToIntDef(Tag.substr(4, Tag.size() - 5), -1);
      if (T < 0) continue;
      V.Type = static_cast<DWORD>(T);
      bool Ok = true;
      // Each byte takes three characters, two digits and a comma, and any character after a pair
      // other than a comma rejects the line.
      for (size_t P = D; P < Line.size(); P += 3) {
        int B = HexByte(Line, P);
        if (B < 0 || (P + 2 < Line.size() && Line[P + 2] != ',')) {
          Ok = false;
          break;
        }
        V.Data += static_cast<char>(B);
      }
      if (!Ok) continue;
    } else {
      continue;
    }
    // A later line with the same name, in any case, replaces an earlier one.
    Current->Values[Fold(V.Name)] = V;
  }
}

// ---- well-known values

struct TWellKnown {
  HKEY Root;
  const char* Path;
  const char* Name;
  std::function<std::string()> Value;
};

// Uses the full-name part of the account's comment field, up to its first comma, then the login
// name, then $USER, then an empty string.
std::string RegisteredOwnerName() {
  if (passwd* P = ::getpwuid(::getuid())) {
    std::string Gecos = P->pw_gecos ? P->pw_gecos : "";
    std::string Full = Trim(Gecos.substr(0, Gecos.find(',')));
    return Full.empty() ? std::string(P->pw_name) : Full;
  }
  const char* U = std::getenv("USER");
  return U ? U : "";
}

// The values are computed at each query, not stored, and are always REG_SZ. A stored value of the
// same name is found first and wins.
const std::vector<TWellKnown>& WellKnown() {
  static const char* Shell = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  static const char* Version = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  auto Config = [] { return Services().ConfigFolder(); };
  auto Desktop = [] { return Services().DesktopFolder(); };
  auto Programs = [] { return Services().DataFolder() + "/applications"; };
  auto Startup = [] { return Services().ConfigFolder() + "/autostart"; };
  auto Documents = [] { return Services().DocumentsFolder(); };
  static const std::vector<TWellKnown> List = {
      {HKEY_CURRENT_USER, Shell, "AppData", Config},
      {HKEY_CURRENT_USER, Shell, "Desktop", Desktop},
      {HKEY_CURRENT_USER, Shell, "Programs", Programs},
      {HKEY_CURRENT_USER, Shell, "Startup", Startup},
      {HKEY_CURRENT_USER, Shell, "Personal", Documents},
      {HKEY_LOCAL_MACHINE, Shell, "Common AppData", Config},
      {HKEY_LOCAL_MACHINE, Shell, "Common Desktop", Desktop},
      {HKEY_LOCAL_MACHINE, Shell, "Common Programs", Programs},
      {HKEY_LOCAL_MACHINE, Shell, "Common Startup", Startup},
      {HKEY_LOCAL_MACHINE, Shell, "Common Documents", Documents},
      {HKEY_LOCAL_MACHINE, Version, "RegisteredOwner", RegisteredOwnerName},
      {HKEY_LOCAL_MACHINE, Version, "ProgramFilesDir", [] { return Services().HomeFolder() + "/.local/opt"; }},
  };
  return List;
}

bool SamePath(const TPath& A, const TPath& B, size_t Count) {
  // Compares the first Count parts, folded; Count 0 always matches.
  if (A.size() < Count || B.size() < Count) return false;
  for (size_t I = 0; I < Count; ++I)
    if (Fold(A[I]) != Fold(B[I])) return false;
  return true;
}

// ---- roots and handles

struct TRootFile {
  TNode Root;
  TFileStamp Stamp;
  bool Loaded = false;
};

// Path is relative to Root, and Access is the mask asked for at opening, which the value functions
// check.
struct THandle {
  HKEY Root;
  TPath Path;
  REGSAM Access;
};

// StoreLock serializes threads of this process; TWriteLock serializes writers across processes.
std::mutex StoreLock;
std::map<std::string, TRootFile> RootFiles;  // by file name
std::map<HKEY, THandle> Handles;
HKEY NextHandle = 1;

std::string RootFileName(HKEY Root) { return RegistryFolder() + "/" + RootName(Root) + ".reg"; }

// Another process's save changes the stamp and forces a reparse. A missing, unreadable or
// oversized file reads as an empty tree, and Loaded is set first so a failed read is not retried
// until the stamp changes.
TRootFile& LoadRoot(HKEY Root) {
  std::string File = RootFileName(Root);
  TRootFile& R = RootFiles[File];
  TFileStamp Now = FileStamp(File);
  if (R.Loaded && Now == R.Stamp) return R;
  R.Root = TNode();
  R.Stamp = Now;
  R.Loaded = true;
  if (Now.Exists && WithinMemoryCap(static_cast<std::uint64_t>(Now.Size))) {
    try {
      TMemoryStream M;
      M.LoadFromFile(File);
      Parse(std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size())), R.Root);
    } catch (const Exception&) {
      // An unreadable store reads as empty.
    }
  }
  return R;
}

// Holds the store's lock file across one read-modify-write.
class TWriteLock {
 public:
  // Blocks until other holders release the lock. When the file cannot be opened, the write goes
  // ahead without it.
  TWriteLock() {
    ForceDirectories(RegistryFolder());
    FHandle = ::open((RegistryFolder() + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FHandle >= 0) ::flock(FHandle, LOCK_EX);
  }
  ~TWriteLock() {
    if (FHandle >= 0) ::close(FHandle);
  }

 private:
  int FHandle = -1;
};

// The whole root is rewritten through a temporary file. On failure Loaded is cleared so the next
// LoadRoot rereads the disk and drops the unsaved change.
LONG SaveRoot(HKEY Root, TRootFile& R) {
  std::string Text = "; Pixmira registry store: " + std::string(RootName(Root)) + "\n\n";
  Serialize(R.Root, "", Text);
  std::string File = RootFileName(Root);
  try {
    TSafeFileStream S(File);
    S.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
    S.Commit();
  } catch (const Exception&) {
    R.Loaded = false;
    return ERROR_WRITE_FAULT;
  }
  // Taking the stamp of our own save keeps the next LoadRoot from parsing it again.
  R.Stamp = FileStamp(File);
  return ERROR_SUCCESS;
}

bool Resolve(HKEY Key, THandle& Out) {
  // Root constants act as handles to the empty path with full access, so no opening is needed for
  // them.
  if (RootName(Key)) {
    Out = THandle{Key, {}, KEY_ALL_ACCESS};
    return true;
  }
  auto It = Handles.find(Key);
  if (It == Handles.end()) return false;
  Out = It->second;
  return true;
}

// True when Path is a prefix of a well-known key's path, so HKEY_CURRENT_USER\Software counts as
// present though nothing is stored there.
bool IsVirtualKey(HKEY Root, const TPath& Path) {
  for (auto& W : WellKnown()) {
    TPath P = SplitPath(W.Path);
    if (W.Root == Root && SamePath(P, Path, Path.size())) return true;
  }
  return false;
}

TNode* StoredKey(HKEY Root, const TPath& Path) { return Descend(&LoadRoot(Root).Root, Path, false); }

bool KeyPresent(HKEY Root, const TPath& Path) { return StoredKey(Root, Path) || IsVirtualKey(Root, Path); }

// Handles are numbered upward from 1 and stay valid until RegCloseKey.
HKEY NewHandle(HKEY Root, const TPath& Path, REGSAM Access) {
  HKEY H = NextHandle++;
  Handles[H] = THandle{Root, Path, Access};
  return H;
}

TPath Join(const TPath& A, const std::string& SubKey) {
  TPath R = A;
  for (auto& P : SplitPath(SubKey)) R.push_back(P);
  return R;
}

}  // namespace

// A non-empty PIXMIRA_REGISTRY_DIR takes the place of the configuration folder, with its trailing
// delimiter removed.
std::string RegistryFolder() {
  const char* Dir = std::getenv("PIXMIRA_REGISTRY_DIR");
  if (Dir && *Dir) return ExcludeTrailingPathDelimiter(Dir);
  return Services().ConfigFolder() + "/Pixmira/registry";
}

// Opening never creates, and the base handle's access is not checked; the new handle gets Desired.
LONG RegOpenKeyEx(HKEY Key, const std::string& SubKey, DWORD Options, REGSAM Desired, HKEY* Result) {
  std::lock_guard<std::mutex> G(StoreLock);
  THandle Base;
  if (!Resolve(Key, Base)) return ERROR_INVALID_HANDLE;
  TPath P = Join(Base.Path, SubKey);
  if (!KeyPresent(Base.Root, P)) return ERROR_FILE_NOT_FOUND;
  *Result = NewHandle(Base.Root, P, Desired);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY Key, const std::string& SubKey, DWORD Reserved, const char* Class, DWORD Options,
                    REGSAM Desired, void* SecurityAttributes, HKEY* Result, DWORD* Disposition) {
  std::lock_guard<std::mutex> G(StoreLock);
  THandle Base;
  if (!Resolve(Key, Base)) return ERROR_INVALID_HANDLE;
  TPath P = Join(Base.Path, SubKey);
  bool Existed = KeyPresent(Base.Root, P);
  if (!Existed) {
    // Only creating a missing key needs KEY_CREATE_SUB_KEY on the base; an existing key opens
    // without it.
    if (!(Base.Access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    TWriteLock W;
    // Loading again under the file lock picks up other processes' saves before this change is
    // written.
    TRootFile& R = LoadRoot(Base.Root);
    Descend(&R.Root, P, true);
    if (LONG E = SaveRoot(Base.Root, R)) return E;
  }
  if (Disposition) *Disposition = Existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *Result = NewHandle(Base.Root, P, Desired);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY Key) {
  std::lock_guard<std::mutex> G(StoreLock);
  // Closing a root constant does nothing and succeeds.
  if (RootName(Key)) return ERROR_SUCCESS;
  return Handles.erase(Key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Each change is already on disk, so flushing only checks the handle.
LONG RegFlushKey(HKEY Key) {
  std::lock_guard<std::mutex> G(StoreLock);
  THandle H;
  return Resolve(Key, H) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegDeleteKey(HKEY Key, const std::string& SubKey) {
  std::lock_guard<std::mutex> G(StoreLock);
  THandle Base;
  if (!Resolve(Key, Base)) return ERROR_INVALID_HANDLE;
  TPath P = Join(Base.Path, SubKey);
  if (P.empty()) return ERROR_ACCESS_DENIED;  // a root key stays
  TWriteLock W;
  TRootFile& R = LoadRoot(Base.Root);
  TNode* Node = Descend(&R.Root, P, false);
  // A key that exists only as a well-known path cannot be deleted.
  if (!Node) return IsVirtualKey(Base.Root, P) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  // A key with sub-keys is refused; TRegistry::DeleteKey removes them first.
  if (!Node->Keys.empty()) return ERROR_ACCESS_DENIED;
  // The parent exists because Node was found under it.
  TNode* Parent = Descend(&R.Root, TPath(P.begin(), P.end() - 1), false);
  Parent->Keys.erase(Fold(P.back()));
  return SaveRoot(Base.Root, R);
}

LONG RegDeleteValue(HKEY Key, const std::string& ValueName) {
  std::lock_guard<std::mutex> G(StoreLock);
  THandle H;
  if (!Resolve(Key, H)) return ERROR_INVALID_HANDLE;
  if (!(H.Access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  TWriteLock W;
  TRootFile& R = LoadRoot(H.Root);
  TNode* Node = Descend(&R.Root, H.Path, false);
  // A well-known value that is not stored answers not found; deleting a stored one brings the
  // computed value back.
  if (!Node || !Node->Values.erase(Fold(ValueName))) return ERROR_FILE_NOT_FOUND;
  return SaveRoot(H.Root, R);
}

LONG RegQueryValueEx(HKEY Key, const std::string& ValueName, DWORD* Type, std::string* Data) {
  std::lock_guard<std::mutex> G(StoreLock);
  THandle H;
  if (!Resolve(Key, H)) return ERROR_INVALID_HANDLE;
  if (!(H.Access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  TNode* Node = StoredKey(H.Root, H.Path);
  if (Node) {
    auto It = Node->Values.find(Fold(ValueName));
    if (It != Node->Values.end()) {
      if (Type) *Type = It->second.Type;
      if (Data) *Data = It->second.Data;
      return ERROR_SUCCESS;
    }
  } else if (!IsVirtualKey(H.Root, H.Path)) {
    return ERROR_KEY_DELETED;
  }
  for (auto& W : WellKnown()) {
    TPath P = SplitPath(W.Path);
    // Only a well-known value whose key path has exactly the handle's length matches, not one
    // deeper down.
    if (W.Root == H.Root && P.size() == H.Path.size() && SamePath(P, H.Path, P.size()) &&
        Fold(W.Name) == Fold(ValueName)) {
      if (Type) *Type = REG_SZ;
      if (Data) *Data = W.Value();
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueEx(HKEY Key, const std::string& ValueName, DWORD Type, const void* Data, DWORD Size) {
  std::lock_guard<std::mutex> G(StoreLock);
  THandle H;
  if (!Resolve(Key, H)) return ERROR_INVALID_HANDLE;
  if (!(H.Access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // Checked before the file lock, so a key another process removes in between is made again by
  // Descend.
  if (!KeyPresent(H.Root, H.Path)) return ERROR_KEY_DELETED;
  TWriteLock W;
  TRootFile& R = LoadRoot(H.Root);
  // Creating here turns a key that was only well-known into a stored one when its first value is
  // set.
  TNode* Node = Descend(&R.Root, H.Path, true);
  TValue& V = Node->Values[Fold(ValueName)];
  V.Name = ValueName;
  V.Type = Type;
  V.Data.assign(static_cast<const char*>(Data), Size);
  return SaveRoot(H.Root, R);
}

LONG RegEnumKeyNames(HKEY Key, std::vector<std::string>& Names) {
  std::lock_guard<std::mutex> G(StoreLock);
  Names.clear();
  THandle H;
  if (!Resolve(Key, H)) return ERROR_INVALID_HANDLE;
  if (!(H.Access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  // Keyed by folded name so a stored key and a well-known one of the same name appear once; the
  // stored spelling wins because emplace does not replace it.
  std::map<std::string, std::string> Found;
  if (TNode* Node = StoredKey(H.Root, H.Path))
    for (auto& [F, K] : Node->Keys) Found[F] = K->Name;
  for (auto& W : WellKnown()) {
    TPath P = SplitPath(W.Path);
    // Only the next part below the handle's path is added: for HKEY_CURRENT_USER\Software that is
    // "Microsoft".
    if (W.Root == H.Root && P.size() > H.Path.size() && SamePath(P, H.Path, H.Path.size()))
      Found.emplace(Fold(P[H.Path.size()]), P[H.Path.size()]);
  }
  for (auto& [F, N] : Found) Names.push_back(N);
  return ERROR_SUCCESS;
}

LONG RegEnumValueNames(HKEY Key, std::vector<std::string>& Names) {
  std::lock_guard<std::mutex> G(StoreLock);
  Names.clear();
  THandle H;
  if (!Resolve(Key, H)) return ERROR_INVALID_HANDLE;
  if (!(H.Access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  // Merged like the key names, sorted by folded name, with well-known values of this exact key
  // added.
  std::map<std::string, std::string> Found;
  if (TNode* Node = StoredKey(H.Root, H.Path))
    for (auto& [F, V] : Node->Values) Found[F] = V.Name;
  for (auto& W : WellKnown()) {
    TPath P = SplitPath(W.Path);
    if (W.Root == H.Root && P.size() == H.Path.size() && SamePath(P, H.Path, P.size()))
      Found.emplace(Fold(W.Name), W.Name);
  }
  for (auto& [F, N] : Found) Names.push_back(N);
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// TRegistry

TRegistry::TRegistry() = default;

TRegistry::TRegistry(REGSAM AAccess) : FAccess(AAccess) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY Value) {
  // Setting the same root keeps the current key; another root closes it.
  if (Value == FRootKey) return;
  CloseKey();
  FRootKey = Value;
}

// With no key open, relative names also start at the root.
HKEY TRegistry::GetBaseKey(bool Relative) const { return (FCurrentKey == 0 || !Relative) ? FRootKey : FCurrentKey; }

void TRegistry::ChangeKey(HKEY Value, const std::string& Path) {
  CloseKey();
  FCurrentKey = Value;
  FCurrentPath = Path;
}

void TRegistry::CloseKey() {
  if (FCurrentKey) RegCloseKey(FCurrentKey);
  FCurrentKey = 0;
  FCurrentPath.clear();
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  bool Relative = IsRelative(Key);
  // IsRelative decides; a name it rejects loses its first character and is resolved from the root
  // key.
  std::string S = Relative ? Key : Key.substr(1);
  HKEY Temp = 0;
  bool Ok;
  // An empty name with CanCreate opens the base key again instead of creating.
  if (!CanCreate || S.empty()) {
    Ok = RegOpenKeyEx(GetBaseKey(Relative), S, 0, FAccess, &Temp) == ERROR_SUCCESS;
  } else {
    DWORD Disposition;
    Ok = RegCreateKeyEx(GetBaseKey(Relative), S, 0, nullptr, REG_OPTION_NON_VOLATILE, FAccess, nullptr, &Temp,
                        &Disposition) == ERROR_SUCCESS;
  }
  if (Ok) {
    // With "Software" current, opening "App" gives the path "Software\App"; the old handle is
    // closed only after the new one opened from it.
    if (FCurrentKey != 0 && Relative) S = FCurrentPath + "\\" + S;
    ChangeKey(Temp, S);
  }
  // On failure the current key and path stay as they were.
  return Ok;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  REGSAM Saved = FAccess;
  // FAccess is restored afterwards so later opens use the caller's access.
  FAccess = KEY_READ;
  bool Ok = OpenKey(Key, false);
  FAccess = Saved;
  return Ok;
}

// Never returns false: a failure throws. The current key does not change.
bool TRegistry::CreateKey(const std::string& Key) {
  bool Relative = IsRelative(Key);
  std::string S = Relative ? Key : Key.substr(1);
  HKEY Temp = 0;
  DWORD Disposition;
  bool Ok = RegCreateKeyEx(GetBaseKey(Relative), S, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &Temp, &Disposition) == ERROR_SUCCESS;
  if (!Ok) throw ERegistryException("Failed to create key " + Key);
  RegCloseKey(Temp);
  return true;
}

bool TRegistry::DeleteKey(const std::string& Key) {
  bool Relative = IsRelative(Key);
  std::string S = Relative ? Key : Key.substr(1);
  HKEY Base = GetBaseKey(Relative);
  HKEY Temp = 0;
  // Only its sub-keys are looked at here; the key's values go with it.
  if (RegOpenKeyEx(Base, S, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &Temp) == ERROR_SUCCESS) {
    std::vector<std::string> Subs;
    RegEnumKeyNames(Temp, Subs);
    RegCloseKey(Temp);
    // Deletes the sub-keys through a registry positioned on this key.
    TRegistry Sub;
    Sub.SetRootKey(FRootKey);
    // A leading backslash makes the path absolute for Sub, which is based on the same root. Each
    // sub-key is deleted through Sub, recursing down the tree, because RegDeleteKey refuses a key
    // with sub-keys.
    if (Sub.OpenKey(FCurrentKey && Relative ? FCurrentPath + "\\" + S : "\\" + S, false))
      for (auto& Name : Subs) Sub.DeleteKey(Name);
  }
  // When the key could not be opened, this still runs and answers false for a missing key.
  return RegDeleteKey(Base, S) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& Name) { return RegDeleteValue(FCurrentKey, Name) == ERROR_SUCCESS; }

bool TRegistry::KeyExists(const std::string& Key) {
  bool Relative = IsRelative(Key);
  std::string S = Relative ? Key : Key.substr(1);
  HKEY Temp = 0;
  // Well-known keys exist too, since opening accepts them.
  if (RegOpenKeyEx(GetBaseKey(Relative), S, 0, KEY_QUERY_VALUE, &Temp) != ERROR_SUCCESS) return false;
  RegCloseKey(Temp);
  return true;
}

bool TRegistry::ValueExists(const std::string& Name) {
  TRegDataInfo Info;
  return GetDataInfo(Name, Info);
}

bool TRegistry::HasSubKeys() {
  TRegKeyInfo Info;
  return GetKeyInfo(Info) && Info.NumSubKeys > 0;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& Value) {
  // Lengths are byte counts of the UTF-8 names. A value whose data cannot be read gives -1, which
  // never raises MaxDataLen.
  Value = TRegKeyInfo();
  std::vector<std::string> Keys, Values;
  if (RegEnumKeyNames(FCurrentKey, Keys) != ERROR_SUCCESS) return false;
  RegEnumValueNames(FCurrentKey, Values);
  Value.NumSubKeys = static_cast<int>(Keys.size());
  Value.NumValues = static_cast<int>(Values.size());
  for (auto& K : Keys) Value.MaxSubKeyLen = std::max(Value.MaxSubKeyLen, static_cast<int>(K.size()));
  for (auto& V : Values) {
    Value.MaxValueLen = std::max(Value.MaxValueLen, static_cast<int>(V.size()));
    Value.MaxDataLen = std::max(Value.MaxDataLen, GetDataSize(V));
  }
  return true;
}

bool TRegistry::GetData(const std::string& Name, DWORD& Type, std::string& Data) {
  return RegQueryValueEx(FCurrentKey, Name, &Type, &Data) == ERROR_SUCCESS;
}

void TRegistry::PutData(const std::string& Name, DWORD Type, const void* Data, DWORD Size) {
  if (RegSetValueEx(FCurrentKey, Name, Type, Data, Size) != ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + Name + "'");
}

namespace {

TRegDataType DataTypeOf(DWORD Type) {
  switch (Type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

}  // namespace

bool TRegistry::GetDataInfo(const std::string& Name, TRegDataInfo& Value) {
  DWORD Type;
  std::string Data;
  Value = TRegDataInfo();
  if (!GetData(Name, Type, Data)) return false;
  Value.RegData = DataTypeOf(Type);
  // Strings count their terminating zero, as the registry does.
  Value.DataSize = static_cast<int>(Data.size()) + ((Type == REG_SZ || Type == REG_EXPAND_SZ) ? 1 : 0);
  return true;
}

int TRegistry::GetDataSize(const std::string& Name) {
  TRegDataInfo Info;
  return GetDataInfo(Name, Info) ? Info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const std::string& Name) {
  TRegDataInfo Info;
  return GetDataInfo(Name, Info) ? Info.RegData : rdUnknown;
}

std::string TRegistry::ReadString(const std::string& Name) {
  DWORD Type;
  std::string Data;
  // A missing value reads as an empty string without an exception; a value of another type throws.
  if (!GetData(Name, Type, Data)) return std::string();
  if (Type != REG_SZ && Type != REG_EXPAND_SZ) throw ERegistryException("Invalid data type for '" + Name + "'");
  // Stored by others with a terminating zero: the text ends there.
  return Data.substr(0, Data.find('\0'));
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  // Written without a terminating zero.
  PutData(Name, REG_SZ, Value.data(), static_cast<DWORD>(Value.size()));
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
  PutData(Name, REG_EXPAND_SZ, Value.data(), static_cast<DWORD>(Value.size()));
}

int TRegistry::ReadInteger(const std::string& Name) {
  DWORD Type;
  std::string Data;
  // Unlike ReadString, a missing value throws.
  if (!GetData(Name, Type, Data)) throw ERegistryException("Failed to get data for '" + Name + "'");
  if (Type != REG_DWORD || Data.size() != 4) throw ERegistryException("Invalid data type for '" + Name + "'");
  std::uint32_t V = 0;
  // Bytes FF FF FF FF read as -1; bytes 2A 00 00 00 read as 42.
  for (int I = 3; I >= 0; --I) V = (V << 8) | static_cast<unsigned char>(Data[static_cast<size_t>(I)]);
  return static_cast<int>(V);
}

void TRegistry::WriteInteger(const std::string& Name, int Value) {
  unsigned char B[4];
  // 258 is written as 02 01 00 00.
  for (int I = 0; I < 4; ++I) B[I] = static_cast<unsigned char>(static_cast<std::uint32_t>(Value) >> (8 * I));
  PutData(Name, REG_DWORD, B, 4);
}

// Throws like ReadInteger when the value is missing or not a four-byte REG_DWORD.
bool TRegistry::ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }

void TRegistry::WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

int TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int BufSize) {
  DWORD Type;
  std::string Data;
  if (!GetData(Name, Type, Data)) throw ERegistryException("Failed to get data for '" + Name + "'");
  // REG_BINARY and types without an rd* name are accepted; strings and integers are refused, as is
  // data longer than BufSize. Answers the number of bytes copied.
  if ((Type != REG_BINARY && DataTypeOf(Type) != rdUnknown) || static_cast<std::int64_t>(Data.size()) > BufSize)
    throw ERegistryException("Invalid data type for '" + Name + "'");
  if (!Data.empty()) std::memcpy(Buffer, Data.data(), Data.size());
  return static_cast<int>(Data.size());
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize) {
  // A negative BufSize writes an empty value.
  PutData(Name, REG_BINARY, Buffer, static_cast<DWORD>(std::max(BufSize, 0)));
}

void TRegistry::GetKeyNames(TStrings* Strings) {
  // A failed enumeration leaves Names empty, so Strings is still cleared.
  std::vector<std::string> Names;
  RegEnumKeyNames(FCurrentKey, Names);
  Strings->BeginUpdate();
  Strings->Clear();
  for (auto& N : Names) Strings->Add(N);
  Strings->EndUpdate();
}

void TRegistry::GetValueNames(TStrings* Strings) {
  std::vector<std::string> Names;
  // Names come sorted by folded name, stored and well-known merged.
  RegEnumValueNames(FCurrentKey, Names);
  Strings->BeginUpdate();
  Strings->Clear();
  for (auto& N : Names) Strings->Add(N);
  Strings->EndUpdate();
}
