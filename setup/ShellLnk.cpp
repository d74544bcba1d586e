#include "setup/ShellLnk.h"

#include <filesystem>

#include "platform/core/Registry.h"

namespace {

struct TShellLinkMessages {
  const char* NotCreated;
  const char* NoInterface;
  const char* WriteError;
  const char* NoName;
};

// The link object and its file interface of the original shell do not exist
// here; their messages stay in the set so that both languages stay whole.
const TShellLinkMessages EnglishMessages = {
    "\"CoCreateInstance\" failed.",
    "\"PersistFile QueryInterface\" failed.",
    "Write error.",
    "Link has no name or no folder.",
};
const TShellLinkMessages FrenchMessages = {
    "\"CoCreateInstance\" a échoué.",
    "\"PersistFile QueryInterface\" a échoué.",
    "Erreur en écriture.",
    "Le raccourci n'a pas de nom ou pas de dossier.",
};

const TShellLinkMessages* Messages = &FrenchMessages;

const char* const ShellFolderNames[] = {"",        "Desktop", "Favorites",  "Fonts",   "Personal", "Programs",
                                        "Recent",  "SendTo",  "Start Menu", "Startup", "Templates"};

const std::string LinkExtension = ".desktop";

constexpr Word HotKeyShift = 0x100, HotKeyCtrl = 0x200, HotKeyAlt = 0x400;

// Cuts a file name to Max bytes without splitting a UTF-8 sequence.
std::string CutName(const std::string& Name, std::size_t Max) {
  if (Name.size() <= Max) return Name;
  std::size_t N = Max;
  while (N > 0 && (static_cast<unsigned char>(Name[N]) & 0xC0) == 0x80) --N;
  return Name.substr(0, N);
}

// The link file name: Value with the link extension, its name part cut to
// MaxLinkNameLength (the extension kept); empty when there is no name.
std::string LinkFileName(const std::string& Value) {
  std::string V = Value;
  const std::string Ext = ExtractFileExt(V);
  if (SameText(Ext, ".lnk"))
    V = ChangeFileExt(V, LinkExtension);
  else if (!SameText(Ext, LinkExtension))
    V += LinkExtension;
  const std::string Name = ExtractFileName(V);
  if (SameText(Name, LinkExtension)) return "";
  if (Name.size() <= MaxLinkNameLength) return V;
  const std::string Stem = Name.substr(0, Name.size() - LinkExtension.size());
  return ExtractFilePath(V) + CutName(Stem, MaxLinkNameLength - LinkExtension.size()) +
         Name.substr(Name.size() - LinkExtension.size());
}

// A key file value: backslashes, line breaks, tabs and a leading blank escaped.
std::string KeyFileValue(const std::string& S) {
  std::string R;
  for (std::size_t I = 0; I < S.size(); ++I) {
    const char C = S[I];
    if (C == '\\') R += "\\\\";
    else if (C == '\n') R += "\\n";
    else if (C == '\r') R += "\\r";
    else if (C == '\t') R += "\\t";
    else if (C == ' ' && I == 0) R += "\\s";
    else R += C;
  }
  return R;
}

}  // namespace

std::string ShellFolderPath(TShellFolder Folder) {
  if (Folder <= sfNone || Folder > sfTemplates) return "";
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CURRENT_USER);
  std::string Path;
  if (Reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")) {
    Path = Reg.ReadString(ShellFolderNames[Folder]);
    Reg.CloseKey();
  }
  return Path;
}

std::vector<std::string> SplitCommandLine(const std::string& CommandLine) {
  std::vector<std::string> Args;
  std::string Arg;
  bool InArg = false, Quoted = false;
  std::size_t I = 0;
  const std::size_t N = CommandLine.size();
  while (I < N) {
    const char C = CommandLine[I];
    if (!Quoted && (C == ' ' || C == '\t')) {
      if (InArg) Args.push_back(Arg);
      Arg.clear();
      InArg = false;
      ++I;
      continue;
    }
    InArg = true;
    if (C == '\\') {
      std::size_t Slashes = 0;
      while (I < N && CommandLine[I] == '\\') ++Slashes, ++I;
      if (I < N && CommandLine[I] == '"') {
        // 2n backslashes and a quote: n backslashes, the quote delimits;
        // 2n + 1: n backslashes and a literal quote.
        Arg.append(Slashes / 2, '\\');
        if (Slashes % 2) {
          Arg += '"';
          ++I;
        }
      } else {
        Arg.append(Slashes, '\\');
      }
    } else if (C == '"') {
      if (Quoted && I + 1 < N && CommandLine[I + 1] == '"') {
        Arg += '"';  // "" inside quotes is a quote
        I += 2;
      } else {
        Quoted = !Quoted;
        ++I;
      }
    } else {
      Arg += C;
      ++I;
    }
  }
  if (InArg) Args.push_back(Arg);
  return Args;
}

std::string DesktopExec(const std::string& Program, const std::vector<std::string>& Arguments) {
  auto Quote = [](const std::string& S) {
    std::string R = "\"";
    for (char C : S) {
      if (C == '"' || C == '`' || C == '$' || C == '\\') R += '\\';
      R += C;
      if (C == '%') R += '%';  // "%%" is a percent sign, not a field code
    }
    return R + "\"";
  };
  // Desktops built on GLib look the program up before they undo "%%", and
  // find none: a program whose path holds "%" is started through env, whose
  // own name holds none.
  std::string Exec = Program.find('%') == std::string::npos ? Quote(Program) : "env " + Quote(Program);
  for (const auto& A : Arguments) Exec += " " + Quote(A);
  return Exec;
}

TShellLink::TShellLink(TComponent* AOwner) : TComponent(AOwner), FFileIcon(new TFileIcon) {
  SetLangType(ltFrench);
}

TShellLink::~TShellLink() { delete FFileIcon; }

void TShellLink::SetLangType(TLangType Value) {
  FLangType = Value;
  Messages = Value == ltEnglish ? &EnglishMessages : &FrenchMessages;
}

void TShellLink::SetFileName(const std::string& Value) {
  if (Value == FFileName) return;
  std::string V = Value;
  if (FShellFolder != sfNone) {
    const std::string Folder = ShellFolderPath(FShellFolder);
    if (Folder.empty()) {
      FFileName.clear();
      return;
    }
    V = IncludeTrailingPathDelimiter(Folder) + ExtractFileName(V);
  }
  FFileName = LinkFileName(V);
}

void TShellLink::SetShellFolder(TShellFolder Value) {
  if (Value == FShellFolder) return;
  FShellFolder = Value;
  if (Value == sfNone) return;
  const std::string Folder = ShellFolderPath(Value);
  FFileName = Folder.empty() ? std::string() : IncludeTrailingPathDelimiter(Folder) + ExtractFileName(FFileName);
}

TWindowState TShellLink::WindowState() const {
  if (FShowCmd == 3) return wsMaximized;
  if (FShowCmd == 7) return wsMinimized;
  return wsNormal;
}

void TShellLink::SetWindowState(TWindowState Value) {
  FShowCmd = Value == wsMaximized ? 3 : Value == wsMinimized ? 7 : 1;
}

TShortCut TShellLink::HotKey() const {
  TShortCut S = FHotKey & 0xFF;
  if (FHotKey & HotKeyShift) S |= scShift;
  if (FHotKey & HotKeyCtrl) S |= scCtrl;
  if (FHotKey & HotKeyAlt) S |= scAlt;
  return S;
}

void TShellLink::SetHotKey(TShortCut Value) {
  Word H = Value & 0xFF;
  if (Value & scShift) H |= HotKeyShift;
  if (Value & scCtrl) H |= HotKeyCtrl;
  if (Value & scAlt) H |= HotKeyAlt;
  FHotKey = H;
}

void TShellLink::Save() { WriteLink(FFileName); }

void TShellLink::WriteLink(const std::string& Name) {
  const std::string FilePart = ExtractFileName(Name);
  if (Name.empty() || Name[0] != PathDelim || FilePart.size() <= LinkExtension.size())
    throw EShellLink(Messages->NoName);
  std::string Text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  Text += "Name=" + KeyFileValue(ChangeFileExt(FilePart, "")) + "\n";
  // A comment that only repeats the name says nothing (and desktops warn of it).
  if (!FDescription.empty() && FDescription != ChangeFileExt(FilePart, ""))
    Text += "Comment=" + KeyFileValue(FDescription) + "\n";
  Text += "Exec=" + KeyFileValue(DesktopExec(FTarget, SplitCommandLine(FArguments))) + "\n";
  if (!FWorkingDir.empty()) Text += "Path=" + KeyFileValue(FWorkingDir) + "\n";
  if (!FFileIcon->FileName().empty()) Text += "Icon=" + KeyFileValue(FFileIcon->FileName()) + "\n";
  if (!FCategories.empty())
    Text += "Categories=" + KeyFileValue(FCategories) + (FCategories.back() == ';' ? "" : ";") + "\n";
  Text += "Terminal=false\n";
  Text += "X-Pixmira-ShowCmd=" + IntToStr(FShowCmd) + "\n";
  Text += "X-Pixmira-HotKey=" + IntToStr(FHotKey) + "\n";
  Text += "X-Pixmira-IconIndex=" + IntToStr(FFileIcon->IconIndex()) + "\n";
  try {
    TSafeFileStream Out(Name);
    Out.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
    Out.Commit();
  } catch (const Exception&) {
    throw EShellLink(Messages->WriteError);
  }
  // Desktops start a launcher file only when it may be run: whoever may read
  // the link may run it.
  namespace fs = std::filesystem;
  std::error_code Ec;
  const fs::perms P = fs::status(Name, Ec).permissions();
  if (Ec) return;
  fs::perms Run = fs::perms::none;
  if ((P & fs::perms::owner_read) != fs::perms::none) Run |= fs::perms::owner_exec;
  if ((P & fs::perms::group_read) != fs::perms::none) Run |= fs::perms::group_exec;
  if ((P & fs::perms::others_read) != fs::perms::none) Run |= fs::perms::others_exec;
  fs::permissions(Name, Run, fs::perm_options::add, Ec);
}
