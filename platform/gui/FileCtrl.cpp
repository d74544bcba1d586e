/*
 * Lists the system's user mount points and drives three linked controls: a drive box showing the
 * mount point that holds a path, a file list of one folder filtered by semicolon-separated masks
 * and attribute bits, and a filter box that parses a description|pattern string and pushes the
 * chosen patterns into a linked file list. A file list reads through FindFiles and ReadFileNames,
 * which ends in Change; Change updates the linked edit and fires OnChange. A list whose mask was
 * set pending defers the read until ItemsNeeded runs, when items are asked for or after the
 * holding form's first paint, and FQuietRead keeps that read from telling the change again.
 */
#include "platform/gui/FileCtrl.h"

#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <mutex>

#include "platform/core/Classes.h"
#include "platform/gui/GuiPrivate.h"

// ---------------------------------------------------------------------------
// Mount points

namespace {

// Disks the user keeps files on: the root, and mounts of real devices
// outside the system's own trees.
bool IsUserMount(const QStorageInfo& S) {
  // The root is listed even when Qt reports it as invalid or not ready.
  const std::string Root = S.rootPath().toStdString();
  if (Root == "/") return true;
  if (!S.isValid() || !S.isReady()) return false;
  // A mount at or under a system tree is skipped: with "/run", both "/run" and "/run/user/1"
  // match, but "/running" does not, since the prefix test adds the separator.
  for (const char* System : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap"})
    if (Root == System || Root.rfind(std::string(System) + "/", 0) == 0) return false;
  // Only volumes whose device string starts with "/dev/" count.
  return S.device().startsWith("/dev/");
}

bool IsUnder(const std::string& Path, const std::string& Mount) {
  // Every absolute path lies under the root; an empty or relative one lies under nothing.
  if (Mount == "/") return !Path.empty() && Path[0] == '/';
  // Matches whole components: "/mnt/data" holds itself and "/mnt/data/x" but not "/mnt/database".
  return Path == Mount || Path.rfind(Mount + "/", 0) == 0;
}

}  // namespace

std::vector<std::string> MountPoints() {
  // The system's mount table, read again only when it changed: a folder
  // outline asks for the mount points at every change of folder.
  static std::mutex Lock;
  static std::string LastTable;
  static std::vector<std::string> LastMounts;
  // One lock guards the cached table and list, so concurrent callers never see them half-updated.
  std::lock_guard<std::mutex> Hold(Lock);
  std::string Table;
  {
    QFile F("/proc/self/mountinfo");
    // A failed open leaves Table empty, which never counts as a cache hit, so the volumes are
    // listed afresh each call.
    if (F.open(QIODevice::ReadOnly)) Table = F.readAll().toStdString();
  }
  // Returns a copy of the cached list.
  if (!Table.empty() && Table == LastTable) return LastMounts;
  // The root goes in first; IsUserMount also accepts "/", and the find below keeps it from
  // appearing twice.
  std::vector<std::string> Mounts{"/"};
  for (const QStorageInfo& S : QStorageInfo::mountedVolumes()) {
    const std::string Root = S.rootPath().toStdString();
    if (IsUserMount(S) && std::find(Mounts.begin(), Mounts.end(), Root) == Mounts.end())
      Mounts.push_back(Root);
  }
  // Sorting from the second entry keeps the root first and orders the rest with AnsiCompareText.
  std::sort(Mounts.begin() + 1, Mounts.end(),
            [](const std::string& A, const std::string& B) { return AnsiCompareText(A, B) < 0; });
  // The cache is stored even for an empty Table, but an empty Table never matches at the check
  // above.
  LastTable = Table;
  LastMounts = Mounts;
  return Mounts;
}

std::string MountPointOf(const std::string& Path) {
  // An empty path is taken as the root, giving "/".
  const std::string Full = ExpandFileName(Path.empty() ? std::string("/") : Path);
  std::string Best = "/";
  for (const std::string& M : MountPoints())
    if (IsUnder(Full, M) && M.size() > Best.size()) Best = M;
  return Best;
}

// ---------------------------------------------------------------------------
// TDriveComboBox

TDriveComboBox::TDriveComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {
  // A drop-down list, so the user picks a mount point and cannot type one.
  SetStyle(csDropDownList);
  ReadDrives();
  // MountPointOf returns "/" or an entry of MountPoints, the list ReadDrives just filled.
  FDrive = MountPointOf(GetCurrentDir());
  SetItemIndex(Items()->IndexOf(FDrive));
}

void TDriveComboBox::ReadDrives() {
  Items()->BeginUpdate();
  Items()->Clear();
  for (const std::string& M : MountPoints()) Items()->Add(M);
  Items()->EndUpdate();
}

void TDriveComboBox::SetDrive(const std::string& Path) {
  const std::string Mount = MountPointOf(Path);
  // A mount not in the items yet is mounted since the last read, so the drives are read again
  // before selecting.
  if (Items()->IndexOf(Mount) < 0) ReadDrives();
  SetItemIndex(Items()->IndexOf(Mount));
  // The selection is set either way; OnChange fires only when the mount differs.
  if (Mount == FDrive) return;
  FDrive = Mount;
  if (OnChange) OnChange(this);
}

void TDriveComboBox::Change() {
  const int I = ItemIndex();
  // A pick by the user updates FDrive before the base Change runs its handlers, so they read the
  // new Drive; with no selection FDrive keeps its value.
  if (I >= 0) FDrive = Items()->Strings(I);
  TCustomComboBox::Change();
}

// ---------------------------------------------------------------------------
// TFileListBox

TFileListBox::TFileListBox(TComponent* AOwner) : TCustomListBox(AOwner) {
  // Owner-drawn with a fixed row height, so DrawItem paints each row.
  SetStyle(lbOwnerDrawFixed);
  // Nothing is read here: the list stays empty until a folder, mask or type is set or Update is
  // called.
  FDirectory = ExcludeTrailingPathDelimiter(GetCurrentDir());
}

void TFileListBox::SetDirectory(const std::string& Dir) {
  // The folder is the new one only once it has been read: when the read
  // fails the list keeps its files and FileName keeps naming them.
  const std::string Old = FDirectory;
  // Relative paths are resolved and a trailing separator dropped, so Directory is always kept in
  // one form.
  FDirectory = ExcludeTrailingPathDelimiter(ExpandFileName(Dir));
  try {
    ReadFileNames();
  } catch (...) {
    FDirectory = Old;
    // The exception still reaches the caller once the old folder is back.
    throw;
  }
}

void TFileListBox::SetMask(const std::string& Value) {
  FMask = Value;
  // Not read yet: the read to come uses the new mask; the change is told now.
  if (FReadPending) {
    Change();
    return;
  }
  ReadFileNames();
}

TFileListBox::~TFileListBox() = default;

void TFileListBox::SetMaskPending(const std::string& Value) {
  FMask = Value;
  FReadPending = true;
  // The show watcher is made once and reused by later pending masks; it runs ItemsNeeded after the
  // form's first paint.
  if (!FShowWatch) FShowWatch = GuiFillWhenShown(this, [this] { ItemsNeeded(); });
}

void TFileListBox::ItemsNeeded() const {
  if (!FReadPending) return;
  // Cleared before reading, so a request for items made during the read starts no second read.
  FReadPending = false;
  // ItemsNeeded is const in its base, so the read goes through a non-const alias.
  auto* Self = const_cast<TFileListBox*>(this);
  // The change was told when the folder, mask or type was set.
  Self->FQuietRead = true;
  try {
    Self->ReadFileNames();
  } catch (const EInOutError&) {
    // As a box whose folder cannot be read: no lines.
  }
  Self->FQuietRead = false;
}

void TFileListBox::SetFileType(TFileType Value) {
  // Setting the same type does nothing: no read and no OnChange.
  if (Value == FFileType) return;
  FFileType = Value;
  if (FReadPending) {
    Change();
    return;
  }
  ReadFileNames();
}

void TFileListBox::SetShowGlyphs(bool Value) {
  if (Value == FShowGlyphs) return;
  FShowGlyphs = Value;
  // Only a repaint is needed; the items do not depend on this flag.
  Invalidate();
}

void TFileListBox::SetFileEdit(TEdit* Value) {
  // The old edit stops notifying this box before the new one is linked.
  if (FFileEdit) FFileEdit->RemoveFreeNotification(this);
  FFileEdit = Value;
  if (FFileEdit) {
    FFileEdit->FreeNotification(this);
    // A newly linked edit shows the mask until the next Change.
    FFileEdit->SetText(FMask);
  }
}

void TFileListBox::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomListBox::Notification(AComponent, Operation);
  // An edit freed elsewhere is forgotten, so Change never writes to it.
  if (Operation == opRemove && AComponent == FFileEdit) FFileEdit = nullptr;
}

void TFileListBox::SetFileName(const std::string& Value) {
  const std::string Dir = ExtractFileDir(Value);
  // The folder changes only when Value holds a separator and a non-empty folder part that resolves
  // to another directory; a bare name is looked up in the current folder.
  if (!Dir.empty() && Value.find(PathDelim) != std::string::npos &&
      ExcludeTrailingPathDelimiter(ExpandFileName(Dir)) != FDirectory)
    SetDirectory(Dir);
  const std::string Name = ExtractFileName(Value);
  int Found = -1;
  // An exact match is preferred, and only without one does a case-insensitive match count, so
  // "a.txt" is picked over "A.txt" when both are listed.
  for (int I = 0; I < Items()->Count() && Found < 0; ++I)
    if (Items()->Strings(I) == Name) Found = I;
  for (int I = 0; I < Items()->Count() && Found < 0; ++I)
    if (AnsiSameText(Items()->Strings(I), Name)) Found = I;
  // No match gives -1 and clears the selection; Change runs in both cases.
  SetItemIndex(Found);
  Change();
}

int TFileListBox::SearchAttributes() const {
  // Each FileType bit becomes its search attribute; ftNormal has none, so ftNormal alone gives 0.
  int Attr = 0;
  if (FFileType & ftReadOnly) Attr |= faReadOnly;
  if (FFileType & ftHidden) Attr |= faHidden;
  if (FFileType & ftSystem) Attr |= faSysFile;
  if (FFileType & ftVolumeID) Attr |= faVolumeID;
  if (FFileType & ftDirectory) Attr |= faDirectory;
  if (FFileType & ftArchive) Attr |= faArchive;
  return Attr;
}

bool TFileListBox::Listed(const TSearchRec& F) const {
  // Folders are never listed, even with ftDirectory in FileType.
  if (F.Attr & faDirectory) return false;
  // With ftNormal every other entry is listed; otherwise one shared attribute is enough, so
  // ftHidden alone lists only hidden files.
  return (FFileType & ftNormal) || (F.Attr & SearchAttributes());
}

std::vector<TSearchRec> TFileListBox::FindFiles() const {
  // Every read starts here: the items asked for from now on are this read's.
  FReadPending = false;
  // Make sure the folder can be read before anything is cleared.
  if (!DirectoryExists(FDirectory)) throw EInOutError("Invalid path: " + FDirectory, 3);
  std::vector<std::string> Patterns;
  size_t Start = 0;
  // The <= reads the last part too: "*.bmp;*.gif" gives both patterns, and an empty mask runs once
  // and gives none.
  while (Start <= FMask.size()) {
    size_t End = FMask.find(';', Start);
    if (End == std::string::npos) End = FMask.size();
    // Blanks around each pattern are trimmed, and empty parts from ";;" or a trailing ";" are
    // dropped.
    const std::string Pattern = Trim(FMask.substr(Start, End - Start));
    Start = End + 1;
    if (!Pattern.empty()) Patterns.push_back(Pattern);
  }
  // One reading of the folder for all the patterns: a name that matches
  // two is listed once.
  std::vector<TSearchRec> Found;
  // The attribute word from FileType goes to FindAll, and Listed filters its results again.
  for (TSearchRec& F : FindAll(IncludeTrailingPathDelimiter(FDirectory), Patterns, SearchAttributes()))
    if (Listed(F)) Found.push_back(std::move(F));
  return Found;
}

void TFileListBox::ReadFileNames() {
  // The search runs first, so an EInOutError leaves Items untouched.
  const std::vector<TSearchRec> Found = FindFiles();
  Items()->BeginUpdate();
  Items()->Clear();
  for (const TSearchRec& F : Found) Items()->Add(F.Name);
  Items()->EndUpdate();
  // Reset so the Change below reports the new selection instead of comparing it with a row of the
  // old list.
  FLastSel = -1;
  Change();
}

std::string TFileListBox::GetFileName() {
  const int I = ItemIndex();
  if (I < 0) return "";
  // The stored folder has no trailing separator, so one is added before the name.
  return IncludeTrailingPathDelimiter(FDirectory) + Items()->Strings(I);
}

void TFileListBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  TCanvas* C = Canvas();
  // The row's background is filled before the name is written on it.
  C->FillRect(Rect);
  C->TextOut(Rect.Left + 2, Rect.Top, Items()->Strings(Index));
}

void TFileListBox::SelectionChangedByUser() {
  TCustomListBox::SelectionChangedByUser();
  // Change fires only when the user moved to another row than the last one reported.
  if (ItemIndex() != FLastSel) Change();
}

void TFileListBox::Change() {
  // A quiet read reports nothing, since the change was told when the setting was made.
  if (FQuietRead) return;
  // A box not read yet has no selection, and is not read for saying so.
  FLastSel = FReadPending ? -1 : ItemIndex();
  // With a selection the edit shows just the file name; otherwise it shows the mask.
  if (FFileEdit) FFileEdit->SetText(FLastSel >= 0 ? ExtractFileName(GetFileName()) : FMask);
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// TFilterComboBox

TFilterComboBox::TFilterComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {
  SetStyle(csDropDownList);
  // The default filter gives one item whose mask is "*.*".
  SetFilter("All files (*.*)|*.*");
}

void TFilterComboBox::SetFilter(const std::string& Value) {
  FFilter = Value;
  FMasks.clear();
  Items()->BeginUpdate();
  Items()->Clear();
  size_t Start = 0;
  // Pairs are read as description|mask, each ending at the next bar: "Text|*.txt|All|*.*" gives
  // items "Text" and "All" with masks "*.txt" and "*.*"; a trailing description with no bar is
  // dropped.
  while (Start < Value.size()) {
    size_t Bar = Value.find('|', Start);
    if (Bar == std::string::npos) break;
    size_t End = Value.find('|', Bar + 1);
    if (End == std::string::npos) End = Value.size();
    Items()->Add(Value.substr(Start, Bar - Start));
    FMasks.push_back(Value.substr(Bar + 1, End - Bar - 1));
    Start = End + 1;
  }
  Items()->EndUpdate();
  // The first item is selected when any pair was parsed, otherwise none.
  SetItemIndex(FMasks.empty() ? -1 : 0);
}

std::string TFilterComboBox::Mask() const {
  const int I = ItemIndex();
  // No selection, or an index past the masks, falls back to "*.*".
  return I >= 0 && I < static_cast<int>(FMasks.size()) ? FMasks[I] : "*.*";
}

void TFilterComboBox::SetFileList(TFileListBox* Value) {
  if (FFileList) FFileList->RemoveFreeNotification(this);
  FFileList = Value;
  if (FFileList) {
    FFileList->FreeNotification(this);
    // The list takes the current selection's mask at once.
    FFileList->SetMask(Mask());
  }
}

void TFilterComboBox::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomComboBox::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFileList) FFileList = nullptr;
}

void TFilterComboBox::Change() {
  // The file list's mask is updated before the box's own handlers run, so they see the list
  // already refilled.
  if (FFileList) FFileList->SetMask(Mask());
  TCustomComboBox::Change();
}
