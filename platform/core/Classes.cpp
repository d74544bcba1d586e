/*
 * Runtime classes for the platform layer: components that own their children and exchange removal
 * notices, byte streams over memory and POSIX files, pointer and string lists, and threads that
 * hand calls to the main thread. A component deletes its owned children when destroyed and tells
 * every component linked through FreeNotification that it is going. All streams share the TStream
 * helpers Size, ReadBuffer, WriteBuffer and CopyFrom over each class's Read, Write and Seek, and
 * TSafeFileStream writes a temporary file that Commit renames over the target. TStrings builds its
 * editing and text conversions on a few virtual calls that TStringList implements, firing change
 * events bracketed by BeginUpdate and EndUpdate. Threads pass calls to the main thread through one
 * locked queue, run by CheckSynchronize, which is posted through the Qt event loop when an
 * application exists and is also pumped by WaitFor.
 */
#include "platform/core/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <system_error>

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>

#include "platform/core/Services.h"

// ---------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(TPersistent* Source) {
  // The source decides how to copy itself into this object through its AssignTo; a null source
  // throws instead.
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a object");
}

// The base class can copy nothing, so any pair of classes without an override throws here.
void TPersistent::AssignTo(TPersistent* Dest) {
  (void)Dest;
  throw EConvertError("Cannot assign object");
}

// ---------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) {
  // Registers with the owner, which deletes this component in its own DestroyComponents.
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // The csDestroying flag makes NotifyAll on this component a no-op while its children are deleted
  // below.
  Destroying();
  // Tell everyone who asked that this component goes.
  while (!FFreeNotifies.empty()) {
    // Each link is removed on both sides before the partner is notified, so the partner's handler
    // never meets this half-destroyed component in its own list; popping guarantees each partner
    // is told once.
    TComponent* C = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& Theirs = C->FFreeNotifies;
    Theirs.erase(std::remove(Theirs.begin(), Theirs.end(), this), Theirs.end());
    C->Notification(this, opRemove);
  }
  // Children go first; they find their FOwner cleared and do not call back into this component.
  DestroyComponents();
  // The owner's RemoveComponent tells the owner and the remaining siblings, unless the owner is
  // being destroyed itself.
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() { FComponentState |= csDestroying; }

void TComponent::SetName(const std::string& Value) {
  if (Value == FName) return;
  // Names are unique per owner, case-insensitively through FindComponent: "Button1" clashes with
  // "button1", but renaming a component to another case of its own name is allowed. Empty names
  // may repeat.
  if (FOwner && !Value.empty()) {
    TComponent* Other = FOwner->FindComponent(Value);
    if (Other && Other != this)
      throw EComponentError("A component named " + Value + " already exists");
  }
  FName = Value;
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& L = FOwner->FComponents;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : static_cast<int>(It - L.begin());
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  if (AName.empty()) return nullptr;
  // Linear, case-insensitive search; the first match wins.
  for (TComponent* C : FComponents)
    if (strcasecmp(C->FName.c_str(), AName.c_str()) == 0) return C;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Re-inserting into the same owner does nothing; a component moved from another owner is removed
  // there first, which notifies that owner's tree.
  if (!AComponent || AComponent->FOwner == this) return;
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  // The owner and every existing child except the newcomer get opInsert.
  NotifyAll(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  // Notified before erasing, so handlers still find the component among the owner's children.
  NotifyAll(AComponent, opRemove);
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent),
                    FComponents.end());
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* C = FComponents.back();
    FComponents.pop_back();
    // FOwner is cleared before delete so the child's destructor does not call RemoveComponent and
    // modify this vector mid-loop; children go newest first.
    C->FOwner = nullptr;
    delete C;
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  // The link is kept on both sides, without duplicates, so whichever side is destroyed first can
  // clean the other's list.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  auto& Theirs = AComponent->FFreeNotifies;
  if (std::find(Theirs.begin(), Theirs.end(), this) == Theirs.end()) Theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent),
                      FFreeNotifies.end());
  auto& Theirs = AComponent->FFreeNotifies;
  Theirs.erase(std::remove(Theirs.begin(), Theirs.end(), this), Theirs.end());
}

void TComponent::BeginLoading() { FComponentState |= csLoading; }

void TComponent::EndLoading() {
  // The flag is cleared before Loaded runs, so Loaded sees the component as no longer loading.
  FComponentState &= ~unsigned(csLoading);
  Loaded();
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // The base only drops the free-notification link to a removed component; overrides are where
  // stale pointers to it get cleared.
  if (Operation == opRemove && AComponent)
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent),
                        FFreeNotifies.end());
}

void TComponent::Loaded() {}

void TComponent::SetComponentState(unsigned Flags, bool On) {
  if (On)
    FComponentState |= Flags;
  else
    FComponentState &= ~Flags;
}

void TComponent::NotifyAll(TComponent* AComponent, TOperation Operation) {
  // While the owner is being destroyed its children are going anyway, so no notices are sent.
  if (FComponentState & csDestroying) return;
  Notification(AComponent, Operation);
  // Copy: a handler may change the list.
  std::vector<TComponent*> L = FComponents;
  for (TComponent* C : L)
    if (C != AComponent) C->Notification(AComponent, Operation);
}

// ---------------------------------------------------------------------------
// TStream

std::int64_t TStream::Size() {
  // Measures by seeking to the end and back, so the stream must be seekable and its position is
  // restored.
  std::int64_t Pos = Seek(0, soCurrent);
  std::int64_t Result = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return Result;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  // A zero count succeeds without calling Read; a short read or negative count throws.
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count))
    throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream* Source, std::int64_t Count) {
  // A count of 0 means the whole source from its start; a source of 100000 bytes is copied as
  // 65536 then 34464 through a buffer of at most 64 KiB.
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  if (Count < 0) throw EReadError("Stream read error");
  std::int64_t Result = Count;
  std::vector<char> Buf(static_cast<size_t>(std::min<std::int64_t>(Count, 1 << 16)));
  while (Count > 0) {
    std::int64_t N = std::min<std::int64_t>(Count, static_cast<std::int64_t>(Buf.size()));
    Source->ReadBuffer(Buf.data(), N);
    WriteBuffer(Buf.data(), N);
    Count -= N;
  }
  return Result;
}

// ---------------------------------------------------------------------------
// Memory streams

std::int64_t TCustomMemoryStream::Read(void* Buffer, std::int64_t Count) {
  // At or past the end, and for non-positive counts, nothing is read and 0 is returned.
  if (Count <= 0 || FPosition >= FSize) return 0;
  std::int64_t N = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, static_cast<char*>(FMemory) + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  const std::int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : FSize;
  // An offset from outside data may be anything: the position saturates.
  std::int64_t P;
  // Out-of-range offsets clamp: an overflow saturates at INT64_MAX and negative results become 0.
  // A position past FSize is allowed; Write zero-fills the gap.
  if (__builtin_add_overflow(Base, Offset, &P)) P = INT64_MAX;
  FPosition = std::max<std::int64_t>(P, 0);
  return FPosition;
}

void TCustomMemoryStream::SetPointer(void* Ptr, std::int64_t Size) {
  // The memory is not owned here; only TMemoryStream frees it in its destructor.
  FMemory = Ptr;
  FSize = Size;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream) {
  if (FSize) Stream->WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const std::string& FileName) {
  TSafeFileStream S(FileName);
  SaveToStream(&S);
  S.Commit();
}

TMemoryStream::~TMemoryStream() { std::free(FMemory); }

namespace {

void CheckMemoryCap(std::int64_t Bytes) {
  // Also rejects negative sizes, so a size taken from outside data can never wrap when cast to
  // unsigned.
  if (Bytes < 0 || !WithinMemoryCap(static_cast<std::uint64_t>(Bytes)))
    throw EOutOfMemory("Out of memory while expanding memory stream");
}

// A capacity for at least Bytes, in 8 KiB steps. Checked against the memory
// cap first, so that rounding up a size from outside data cannot overflow.
std::int64_t GrownCapacity(std::int64_t Bytes) {
  CheckMemoryCap(Bytes);
  // 5000 bytes round to 8192, 8193 round to 16384.
  return (Bytes + 0x1FFF) & ~std::int64_t(0x1FFF);
}

}  // namespace

void TMemoryStream::SetCapacity(std::int64_t NewCapacity) {
  if (NewCapacity == FCapacity) return;
  // Checked before realloc so an oversized request fails cleanly; on a failed realloc the old
  // block and FCapacity stay as they were.
  CheckMemoryCap(NewCapacity);
  if (NewCapacity == 0) {
    std::free(FMemory);
    FMemory = nullptr;
  } else {
    void* P = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
    if (!P) throw EOutOfMemory("Out of memory while expanding memory stream");
    FMemory = P;
  }
  FCapacity = NewCapacity;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  // Growing zero-fills the new bytes, shrinking keeps the capacity, and a position past the new
  // end is pulled back to it.
  if (NewSize < 0) NewSize = 0;
  std::int64_t Old = FSize;
  if (NewSize > FCapacity) SetCapacity(GrownCapacity(NewSize));
  FSize = NewSize;
  if (NewSize > Old) std::memset(static_cast<char*>(FMemory) + Old, 0, static_cast<size_t>(NewSize - Old));
  if (FPosition > NewSize) FPosition = NewSize;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  // Both within the cap, so that their sum cannot overflow.
  CheckMemoryCap(FPosition);
  CheckMemoryCap(Count);
  std::int64_t End = FPosition + Count;
  // Grows by at least half the current capacity: with 8192 bytes and a 1-byte write at position
  // 8192, max(8193, 12288) rounds to 16384, so repeated small writes reallocate rarely.
  if (End > FCapacity) SetCapacity(GrownCapacity(std::max(End, FCapacity + FCapacity / 2)));
  // A gap left by seeking past the end is filled with zeros before the data is copied.
  if (FPosition > FSize)
    std::memset(static_cast<char*>(FMemory) + FSize, 0, static_cast<size_t>(FPosition - FSize));
  std::memcpy(static_cast<char*>(FMemory) + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  if (End > FSize) FSize = End;
  return Count;
}

void TMemoryStream::Clear() {
  // Releases the memory, not only the contents.
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  // Always reads the whole source from its start and leaves this stream at position 0.
  Stream->SetPosition(0);
  std::int64_t Count = Stream->Size();
  SetSize(Count);
  if (Count) Stream->ReadBuffer(FMemory, Count);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&S);
}

TReadOnlyMemoryStream::TReadOnlyMemoryStream(const void* Data, std::int64_t Size) {
  // The caller's buffer must outlive the stream; Write throws, so the const_cast never leads to a
  // write.
  SetPointer(const_cast<void*>(Data), Size);
}

std::int64_t TReadOnlyMemoryStream::Write(const void*, std::int64_t) {
  throw EStreamError("Can't write to a read-only memory stream");
}

// ---------------------------------------------------------------------------
// File streams

TFileStream::TFileStream(const std::string& FileName, Word Mode) { OpenHandle(FileName, Mode); }

void TFileStream::OpenHandle(const std::string& FileName, Word Mode) {
  FFileName = FileName;
  // Not blocking while opening: a named pipe would wait for a writer forever.
  int Flags = O_CLOEXEC | O_NONBLOCK;
  // fmCreate is matched as a whole value; otherwise the low two bits pick the access mode, and
  // anything unmatched opens read-only.
  if (Mode == fmCreate) Flags |= O_RDWR | O_CREAT | O_TRUNC;
  else if ((Mode & 3) == fmOpenWrite) Flags |= O_WRONLY;
  else if ((Mode & 3) == fmOpenReadWrite) Flags |= O_RDWR;
  else Flags |= O_RDONLY;
  FHandle = ::open(FileName.c_str(), Flags, 0666);
  // errno is taken right after open, before later calls can change it.
  std::string Reason = FHandle < 0 ? std::strerror(errno) : "";
  struct stat St;
  // A directory or a pipe or socket may open successfully but is rejected as not being a regular
  // file.
  if (FHandle >= 0 && ::fstat(FHandle, &St) == 0) {
    if (S_ISDIR(St.st_mode)) Reason = std::strerror(EISDIR);
    else if (S_ISFIFO(St.st_mode) || S_ISSOCK(St.st_mode)) Reason = "It is a pipe or socket, not a file";
  }
  if (Reason.empty()) {
    ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
    return;
  }
  // The handle is closed before throwing, so a failed constructor leaks nothing.
  CloseHandle();
  if (Mode == fmCreate) throw EFCreateError("Cannot create file \"" + FileName + "\". " + Reason);
  throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason);
}

void TFileStream::CloseHandle() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
}

TFileStream::~TFileStream() { CloseHandle(); }

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  // Loops over partial transfers and EINTR; stops at end of file or on an error and returns the
  // bytes done, which ReadBuffer compares with Count.
  std::int64_t Done = 0;
  while (Done < Count) {
    ssize_t N = ::read(FHandle, static_cast<char*>(Buffer) + Done, static_cast<size_t>(Count - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
  std::int64_t Done = 0;
  while (Done < Count) {
    ssize_t N = ::write(FHandle, static_cast<const char*>(Buffer) + Done, static_cast<size_t>(Count - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  int Whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t R = ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
  // Failure gives -1.
  return R < 0 ? -1 : static_cast<std::int64_t>(R);
}

void TFileStream::SetSize(std::int64_t NewSize) {
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
    throw EStreamError(std::string("Stream size cannot be changed: ") + std::strerror(errno));
  // A position left beyond the new end is moved to the end.
  if (Position() > NewSize) Seek(0, soEnd);
}

TSafeFileStream::TSafeFileStream(const std::string& TargetName)
    : FTargetName(TargetName), FRealName(TargetName) {
  // Saving through a symbolic link replaces the file it points to, not the
  // link (a dangling link is replaced).
  struct stat Link;
  // For a symbolic link, FRealName becomes the resolved target, so the rename below replaces that
  // file and the link survives.
  if (::lstat(TargetName.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode))
    if (char* Real = ::realpath(TargetName.c_str(), nullptr)) {
      FRealName = Real;
      std::free(Real);
    }
  std::string Dir = ".";
  auto Slash = FRealName.find_last_of('/');
  // "/x" gives the folder "/", a bare name gives ".".
  if (Slash != std::string::npos) Dir = Slash == 0 ? "/" : FRealName.substr(0, Slash);
  std::string Base = Slash == std::string::npos ? FRealName : FRealName.substr(Slash + 1);
  // The temporary file ".name.XXXXXX" sits in the target's own folder, so the final rename stays
  // within one file system.
  std::string Templ = Dir + "/." + Base + ".XXXXXX";
  std::vector<char> Buf(Templ.begin(), Templ.end());
  Buf.push_back('\0');
  FHandle = ::mkostemp(Buf.data(), O_CLOEXEC);
  if (FHandle < 0)
    throw EFCreateError("Cannot create file \"" + TargetName + "\". " + std::strerror(errno));
  FFileName = Buf.data();
  // Keep the target's permissions when replacing it; new files get the usual
  // mode for a new file.
  struct stat St;
  // An existing target's permission bits are copied; otherwise umask is read by setting and
  // restoring it and applied to 0666.
  if (::stat(FRealName.c_str(), &St) == 0) {
    ::fchmod(FHandle, St.st_mode & 07777);
  } else {
    mode_t Mask = ::umask(0);
    ::umask(Mask);
    ::fchmod(FHandle, 0666 & ~Mask);
  }
}

TSafeFileStream::~TSafeFileStream() {
  // Without Commit the temporary file is deleted and the target stays as it was.
  if (!FCommitted) {
    CloseHandle();
    ::unlink(FFileName.c_str());
  }
}

void TSafeFileStream::Commit() {
  if (FCommitted) return;
  // EINVAL from fsync (a file that cannot be synced) still counts as success; close is checked too
  // since write errors may surface there.
  bool Ok = ::fsync(FHandle) == 0 || errno == EINVAL;
  Ok = (::close(FHandle) == 0) && Ok;
  FHandle = -1;
  if (!Ok || ::rename(FFileName.c_str(), FRealName.c_str()) != 0) {
    // errno is saved before unlink can overwrite it.
    int Err = errno;
    ::unlink(FFileName.c_str());
    // Marked committed so the destructor does not try to close or unlink again.
    FCommitted = true;  // nothing left to clean up
    throw EWriteError("Cannot write file \"" + FTargetName + "\". " + std::strerror(Err));
  }
  FCommitted = true;
}

// ---------------------------------------------------------------------------
// TList

void TList::Check(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void* TList::Items(int Index) const {
  Check(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TList::Put(int Index, void* Item) {
  Check(Index);
  FItems[static_cast<size_t>(Index)] = Item;
}

int TList::Add(void* Item) {
  FItems.push_back(Item);
  // Returns the new item's index.
  return Count() - 1;
}

void TList::Insert(int Index, void* Item) {
  // Index == Count appends; any other index must already exist.
  if (Index != Count()) Check(Index);
  FItems.insert(FItems.begin() + Index, Item);
}

void TList::Delete(int Index) {
  Check(Index);
  FItems.erase(FItems.begin() + Index);
}

int TList::Remove(void* Item) {
  int I = IndexOf(Item);
  // Returns the removed item's former index, or -1 if absent; only the first occurrence goes.
  if (I >= 0) Delete(I);
  return I;
}

int TList::IndexOf(void* Item) const {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

void TList::Exchange(int Index1, int Index2) {
  Check(Index1);
  Check(Index2);
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
}

void TList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  Check(NewIndex);
  // Items checks CurIndex; NewIndex must be an existing index, so moving to Count throws.
  void* Item = Items(CurIndex);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, Item);
}

// Removes every null item.
void TList::Pack() { FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end()); }

void TList::Sort(const std::function<int(void*, void*)>& Compare) {
  // Stable: items Compare reports as equal keep their order.
  std::stable_sort(FItems.begin(), FItems.end(), [&](void* A, void* B) { return Compare(A, B) < 0; });
}

// ---------------------------------------------------------------------------
// TStrings

void TStrings::IndexError(int Index) {
  throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void TStrings::Put(int Index, const std::string& S) {
  // Replacing through Delete and InsertObject keeps the line's object; the update bracket makes
  // listeners see one change.
  TObject* Obj = GetObject(Index);
  BeginUpdate();
  try {
    Delete(Index);
    InsertObject(Index, S, Obj);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TObject* TStrings::GetObject(int Index) const {
  // The base class stores no objects: it checks the index and returns null.
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return nullptr;
}

void TStrings::PutObject(int Index, TObject* AObject) {}

void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

int TStrings::Add(const std::string& S) {
  int I = Count();
  Insert(I, S);
  return I;
}

int TStrings::AddObject(const std::string& S, TObject* AObject) {
  int I = Add(S);
  PutObject(I, AObject);
  return I;
}

void TStrings::Exchange(int Index1, int Index2) {
  BeginUpdate();
  try {
    // Lines and objects are read before writing, since each Put re-inserts the object it finds;
    // PutObject then sets the swapped ones.
    std::string S1 = Get(Index1), S2 = Get(Index2);
    TObject *O1 = GetObject(Index1), *O2 = GetObject(Index2);
    Put(Index1, S2);
    PutObject(Index1, O2);
    Put(Index2, S1);
    PutObject(Index2, O1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  BeginUpdate();
  try {
    std::string S = Get(CurIndex);
    TObject* Obj = GetObject(CurIndex);
    // Taken off the line first, so that a list owning its objects keeps it.
    PutObject(CurIndex, nullptr);
    Delete(CurIndex);
    InsertObject(NewIndex, S, Obj);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::IndexOf(const std::string& S) const {
  for (int I = 0; I < Count(); ++I)
    if (AnsiSameText(Get(I), S)) return I;
  return -1;
}

int TStrings::IndexOfName(const std::string& Name) const {
  for (int I = 0; I < Count(); ++I) {
    std::string S = Get(I);
    // The name is the text before the first '='; lines without '=' never match.
    size_t P = S.find('=');
    if (P != std::string::npos && AnsiSameText(S.substr(0, P), Name)) return I;
  }
  return -1;
}

int TStrings::IndexOfObject(TObject* AObject) const {
  for (int I = 0; I < Count(); ++I)
    if (GetObject(I) == AObject) return I;
  return -1;
}

std::string TStrings::Names(int Index) const {
  std::string S = Get(Index);
  size_t P = S.find('=');
  return P == std::string::npos ? std::string() : S.substr(0, P);
}

std::string TStrings::ValueFromIndex(int Index) const {
  std::string S = Get(Index);
  size_t P = S.find('=');
  return P == std::string::npos ? std::string() : S.substr(P + 1);
}

std::string TStrings::Values(const std::string& Name) const {
  int I = IndexOfName(Name);
  return I < 0 ? std::string() : ValueFromIndex(I);
}

void TStrings::SetValues(const std::string& Name, const std::string& Value) {
  int I = IndexOfName(Name);
  // An empty value deletes the line, an existing name is rewritten, a new one appended:
  // SetValues("a", "1") adds "a=1".
  if (Value.empty()) {
    if (I >= 0) Delete(I);
  } else if (I >= 0) {
    Put(I, Name + "=" + Value);
  } else {
    Add(Name + "=" + Value);
  }
}

std::string TStrings::Text() const {
  std::string R;
  // Every line ends in "\n", the last one included.
  for (int I = 0; I < Count(); ++I) R += Get(I) + "\n";
  return R;
}

void TStrings::SetText(const std::string& Value) {
  BeginUpdate();
  try {
    Clear();
    size_t Start = 0, I = 0;
    while (I < Value.size()) {
      char C = Value[I];
      // Splits on "\r", "\n" and "\r\n": "a\n\nb" gives "a", "", "b", and a trailing break adds no
      // empty line.
      if (C == '\r' || C == '\n') {
        Add(Value.substr(Start, I - Start));
        I += (C == '\r' && I + 1 < Value.size() && Value[I + 1] == '\n') ? 2 : 1;
        Start = I;
      } else {
        ++I;
      }
    }
    if (Start < Value.size()) Add(Value.substr(Start));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::CommaText() const {
  std::string R;
  for (int I = 0; I < Count(); ++I) {
    std::string S = Get(I);
    // Empty lines and those with blanks, control characters, commas or quotes are quoted with
    // inner quotes doubled: a"b becomes "a""b".
    bool Quote = S.empty();
    for (unsigned char C : S)
      if (C <= ' ' || C == ',' || C == '"') Quote = true;
    if (I) R += ',';
    R += Quote ? "\"" + StringReplace(S, "\"", "\"\"", rfReplaceAll) + "\"" : S;
  }
  return R;
}

void TStrings::SetCommaText(const std::string& Value) {
  auto Blank = [&](size_t I) { return I < Value.size() && static_cast<unsigned char>(Value[I]) <= ' '; };
  BeginUpdate();
  try {
    Clear();
    size_t I = 0;
    while (Blank(I)) ++I;
    while (I < Value.size()) {
      std::string Item;
      if (Value[I] == '"') {
        ++I;
        while (I < Value.size()) {
          if (Value[I] == '"') {
            if (I + 1 < Value.size() && Value[I + 1] == '"') {
              Item += '"';
              I += 2;
              continue;
            }
            ++I;
            break;
          }
          Item += Value[I++];
        }
      } else {
        while (I < Value.size() && Value[I] != ',' && !Blank(I)) Item += Value[I++];
      }
      Add(Item);
      while (Blank(I)) ++I;
      if (I < Value.size() && Value[I] == ',') {
        ++I;
        while (Blank(I)) ++I;
        // A trailing comma yields a final empty line: a,"b ""c""", gives a, b "c" and "".
        if (I == Value.size()) Add("");
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::AddStrings(TStrings* Strings) {
  BeginUpdate();
  try {
    for (int I = 0; I < Strings->Count(); ++I) AddObject(Strings->Get(I), Strings->GetObject(I));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TStrings*>(Source)) {
    // Assigning a list to itself is a no-op, which keeps Clear from wiping the source; other
    // sources go through TPersistent::Assign.
    if (Src == this) return;
    BeginUpdate();
    try {
      Clear();
      AddStrings(Src);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

bool TStrings::Equals(TStrings* Strings) const {
  // Case-sensitive comparison of the lines; objects are ignored.
  if (Count() != Strings->Count()) return false;
  for (int I = 0; I < Count(); ++I)
    if (Get(I) != Strings->Get(I)) return false;
  return true;
}

void TStrings::BeginUpdate() {
  // Nested calls count; SetUpdateState fires only at the outermost begin and end.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromFile(const std::string& FileName) {
  TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&S);
}

void TStrings::SaveToFile(const std::string& FileName) {
  TSafeFileStream S(FileName);
  SaveToStream(&S);
  S.Commit();
}

void TStrings::LoadFromStream(TStream* Stream) {
  std::int64_t Size = Stream->Remaining();
  // The remaining size is checked against the memory cap before allocating.
  if (Size < 0 || !WithinMemoryCap(static_cast<std::uint64_t>(Size))) throw EReadError("Text too large to read");
  std::string Bytes(static_cast<size_t>(Size), '\0');
  // The size may be a guess (a pipe, a growing file): take what there is.
  Bytes.resize(static_cast<size_t>(Stream->Read(Bytes.data(), Size)));
  SetText(DecodeText(Bytes));
}

void TStrings::SaveToStream(TStream* Stream) {
  std::string T = Text();
  Stream->WriteBuffer(T.data(), static_cast<std::int64_t>(T.size()));
}

// ---------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
  // Handlers are cleared so nothing is called back during destruction.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (FOwnsObjects)
    for (auto& It : FItems) delete It.Object;
}

void TStringList::Check(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
}

void TStringList::Changing() {
  // While an update is open, per-edit events are suppressed; EndUpdate fires a single Changed.
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
  return FCaseSensitive ? CompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

std::string TStringList::Get(int Index) const {
  Check(Index);
  return FItems[static_cast<size_t>(Index)].S;
}

void TStringList::Put(int Index, const std::string& S) {
  // A sorted list refuses direct replacement, which could break its order.
  if (FSorted) throw EStringListError("Operation not allowed on sorted string list");
  Check(Index);
  Changing();
  FItems[static_cast<size_t>(Index)].S = S;
  Changed();
}

TObject* TStringList::GetObject(int Index) const {
  Check(Index);
  return FItems[static_cast<size_t>(Index)].Object;
}

void TStringList::PutObject(int Index, TObject* AObject) {
  Check(Index);
  Changing();
  FItems[static_cast<size_t>(Index)].Object = AObject;
  Changed();
}

void TStringList::InsertItem(int Index, const std::string& S, TObject* AObject) {
  Changing();
  FItems.insert(FItems.begin() + Index, TItem{S, AObject});
  Changed();
}

void TStringList::Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const std::string& S, TObject* AObject) {
  if (FSorted) throw EStringListError("Operation not allowed on sorted string list");
  if (Index < 0 || Index > Count()) IndexError(Index);
  InsertItem(Index, S, AObject);
}

int TStringList::AddObject(const std::string& S, TObject* AObject) {
  int Index = Count();
  // In a sorted list Find gives the insertion point; dupIgnore returns the existing line's index
  // without adding, dupError throws, dupAccept inserts beside the equal lines. An unsorted list
  // appends.
  if (FSorted && Find(S, Index)) {
    if (FDuplicates == dupIgnore) return Index;
    if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(Index, S, AObject);
  return Index;
}

void TStringList::Delete(int Index) {
  Check(Index);
  Changing();
  TObject* Obj = FItems[static_cast<size_t>(Index)].Object;
  FItems.erase(FItems.begin() + Index);
  // An owned object is deleted after its line is erased.
  if (FOwnsObjects) delete Obj;
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  Changing();
  std::vector<TItem> Old;
  // The list is emptied first, so object destructors and Changed see it empty.
  Old.swap(FItems);
  if (FOwnsObjects)
    for (auto& It : Old) delete It.Object;
  Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
  Check(Index1);
  Check(Index2);
  Changing();
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
  Changed();
}

int TStringList::IndexOf(const std::string& S) const {
  if (!FSorted) {
    for (int I = 0; I < Count(); ++I)
      if (CompareStrings(FItems[static_cast<size_t>(I)].S, S) == 0) return I;
    return -1;
  }
  int Index;
  return Find(S, Index) ? Index : -1;
}

bool TStringList::Find(const std::string& S, int& Index) const {
  int L = 0, H = Count() - 1;
  bool Found = false;
  while (L <= H) {
    // Binary search that returns the insertion point when nothing matches: in ["a", "c"], "b"
    // gives Index 1 and false. With dupAccept it keeps searching left, so Index ends at the first
    // of equal lines.
    int I = (L + H) / 2;
    int C = CompareStrings(FItems[static_cast<size_t>(I)].S, S);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) {
        Found = true;
        // Equal lines: the first of them, unless duplicates are accepted.
        if (FDuplicates != dupAccept) L = I;
      }
    }
  }
  Index = L;
  return Found;
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  if (Count() < 2) return;
  Changing();
  // Sort a permutation so that Compare sees the list's current contents.
  std::vector<int> Order(FItems.size());
  for (size_t I = 0; I < Order.size(); ++I) Order[I] = static_cast<int>(I);
  // Compare receives indices into the unchanged list, then the items are rearranged in one swap.
  std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) { return Compare(this, A, B) < 0; });
  std::vector<TItem> Sorted;
  Sorted.reserve(FItems.size());
  for (int I : Order) Sorted.push_back(FItems[static_cast<size_t>(I)]);
  FItems.swap(Sorted);
  Changed();
}

void TStringList::Sort() {
  CustomSort([](TStringList* L, int A, int B) {
    return L->CompareStrings(L->FItems[static_cast<size_t>(A)].S, L->FItems[static_cast<size_t>(B)].S);
  });
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Sorting happens before the flag is set; turning sorting off keeps the current order.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  // A sorted list is re-sorted, since the order depends on case handling.
  if (FSorted) Sort();
}

// ---------------------------------------------------------------------------
// Threads

namespace {

// Captured when the program starts, on the thread that runs main.
const TThreadID TheMainThreadID = std::this_thread::get_id();

// Calls handed to the main thread. One lock guards the queue and the
// finished flags, so that a main thread waiting for a thread wakes both when
// the thread ends and when it hands over a call.
struct TSyncRequest {
  TThreadMethod Method;
  // Kept for Queue requests only, so TThread's destructor can drop calls that would reach a
  // deleted thread.
  TThread* Thread = nullptr;  // who queued it (Queue only)
  bool Wait = true;
  bool Done = false;
  std::exception_ptr Error;
};

// Never destroyed: a self-freeing thread may still be finishing while the
// program's statics are torn down at exit.
std::mutex& SyncLock() {
  static auto* M = new std::mutex;
  return *M;
}
std::condition_variable& SyncSignal() {
  static auto* C = new std::condition_variable;
  return *C;
}
std::deque<std::shared_ptr<TSyncRequest>>& SyncQueue() {
  static auto* Q = new std::deque<std::shared_ptr<TSyncRequest>>;
  return *Q;
}

void PostSync(const std::shared_ptr<TSyncRequest>& R) {
  {
    std::lock_guard<std::mutex> G(SyncLock());
    SyncQueue().push_back(R);
  }
  // Wakes a main thread blocked in WaitFor, and with a Qt application also schedules
  // CheckSynchronize on its event loop.
  SyncSignal().notify_all();
  if (QCoreApplication* App = QCoreApplication::instance())
    QMetaObject::invokeMethod(App, [] { CheckSynchronize(); }, Qt::QueuedConnection);
}

}  // namespace

TThreadID MainThreadID() { return TheMainThreadID; }
bool IsMainThread() { return std::this_thread::get_id() == TheMainThreadID; }

bool CheckSynchronize() {
  // Returns false off the main thread and true only when at least one call ran.
  if (!IsMainThread()) return false;
  // One at a time, so that a call freeing a thread drops that thread's
  // queued calls still waiting; what arrives meanwhile waits for the next round.
  size_t Count;
  {
    std::lock_guard<std::mutex> G(SyncLock());
    Count = SyncQueue().size();
  }
  size_t Ran = 0;
  for (; Ran < Count; ++Ran) {
    std::shared_ptr<TSyncRequest> R;
    {
      std::lock_guard<std::mutex> G(SyncLock());
      if (SyncQueue().empty()) break;
      R = SyncQueue().front();
      SyncQueue().pop_front();
    }
    try {
      R->Method();
    } catch (...) {
      // A waiting caller gets the exception rethrown in Synchronize; a queued call's exception is
      // handled here on the main thread.
      if (R->Wait) R->Error = std::current_exception();
      else HandleCurrentException(nullptr);
    }
    {
      std::lock_guard<std::mutex> G(SyncLock());
      // Done is set under the lock that Synchronize's predicate reads, so the waiter cannot miss
      // it.
      R->Done = true;
    }
    SyncSignal().notify_all();
  }
  return Ran > 0;
}

void TThread::Synchronize(TThread* AThread, const TThreadMethod& Method) {
  // On the main thread the call runs directly, since waiting for its own queue would never end.
  if (IsMainThread()) {
    Method();
    return;
  }
  // A suspended thread blocks until resumed before handing over its call.
  if (AThread && std::this_thread::get_id() == AThread->FThreadID) AThread->CheckSuspended();
  auto R = std::make_shared<TSyncRequest>();
  R->Method = Method;
  PostSync(R);
  {
    std::unique_lock<std::mutex> G(SyncLock());
    // The shared_ptr keeps the request alive for both threads until the waiter reads Done and
    // Error.
    SyncSignal().wait(G, [&] { return R->Done; });
  }
  if (R->Error) std::rethrow_exception(R->Error);
}

void TThread::Queue(TThread* AThread, const TThreadMethod& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  auto R = std::make_shared<TSyncRequest>();
  R->Method = Method;
  R->Thread = AThread;
  // Queue returns immediately; the call runs whenever the main thread next drains the queue.
  R->Wait = false;
  PostSync(R);
}

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {
  // A suspended thread starts with count 1, so the first Resume launches it.
  if (CreateSuspended) FSuspendCount = 1;
}

TThread::~TThread() {
  Shutdown();
  // Only the self-freeing case, where Shutdown returns without joining, reaches this with a
  // joinable thread.
  if (FThread.joinable()) FThread.detach();
  // Calls it queued and the main thread has not run yet would find it gone.
  std::lock_guard<std::mutex> G(SyncLock());
  auto& Q = SyncQueue();
  Q.erase(std::remove_if(Q.begin(), Q.end(), [this](const auto& R) { return R->Thread == this; }), Q.end());
}

void TThread::AfterConstruction() {
  std::lock_guard<std::mutex> G(FLock);
  // Launches unless created suspended or suspended since construction.
  if (!FCreateSuspended && FSuspendCount == 0) Launch();
}

void TThread::Launch() {
  // Called with FLock held. The thread counts as started only once it
  // exists: one the system refused leaves nothing to wait for.
  if (FStarted) return;
  try {
    FThread = std::thread([this] {
      {
        // Wait until Launch has stored FThread and FThreadID.
        std::lock_guard<std::mutex> G(FLock);
      }
      Run();
    });
  } catch (const std::system_error& E) {
    throw EThread(std::string("Thread creation error: ") + E.code().message());
  }
  FStarted = true;
  FThreadID = FThread.get_id();
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    // An exception from Execute is stored in FFatalException rather than ending the program.
    FFatalException = std::current_exception();
  }
  if (OnTerminate) {
    try {
      // OnTerminate runs on the main thread; its exceptions are handled there, and failures of
      // Synchronize itself are swallowed so the finish steps below always run.
      Synchronize(this, [this] {
        try {
          if (OnTerminate) OnTerminate(this);
        } catch (...) {
          HandleCurrentException(this);
        }
      });
    } catch (...) {
    }
  }
  bool Free;
  {
    // FFinished is set under SyncLock, the lock WaitFor waits on, so its check and wait cannot
    // miss the signal.
    std::lock_guard<std::mutex> G(SyncLock());
    std::lock_guard<std::mutex> L(FLock);
    FFinished = true;
    Free = FFreeOnTerminate;
  }
  SyncSignal().notify_all();
  // Nothing touches members after the delete.
  if (Free) delete this;
}

void TThread::Resume() {
  std::lock_guard<std::mutex> G(FLock);
  // Extra Resume calls at count 0 only wake; reaching 0 launches an unstarted thread or wakes a
  // suspended one.
  if (FSuspendCount > 0) --FSuspendCount;
  if (FSuspendCount == 0) {
    if (!FStarted) Launch();
    FWake.notify_all();
  }
}

void TThread::Suspend() {
  {
    std::lock_guard<std::mutex> G(FLock);
    ++FSuspendCount;
  }
  // Suspending from the thread itself blocks at once; from another thread, the target blocks at
  // its next CheckSuspended, as in Sleep or Synchronize.
  if (FStarted && std::this_thread::get_id() == FThreadID) CheckSuspended();
}

bool TThread::Suspended() const {
  std::lock_guard<std::mutex> G(FLock);
  return FSuspendCount > 0;
}

void TThread::Terminate() {
  {
    std::lock_guard<std::mutex> G(FLock);
    // Only sets the flag and wakes Sleep and CheckSuspended; Execute must check the flag to stop.
    FTerminated = true;
  }
  FWake.notify_all();
}

bool TThread::Finished() const {
  // FFinished is written under SyncLock in Run, so it is read under the same lock.
  std::lock_guard<std::mutex> G(SyncLock());
  return FFinished;
}

void TThread::SetFreeOnTerminate(bool Value) {
  // Read in Run under this lock, so a value set before finishing decides whether Run deletes the
  // thread.
  std::lock_guard<std::mutex> G(SyncLock());
  FFreeOnTerminate = Value;
}

int TThread::WaitFor() {
  if (FStarted && std::this_thread::get_id() == FThreadID)
    throw EThread("Cannot call WaitFor on the current thread");
  {
    std::lock_guard<std::mutex> G(FLock);
    // A thread never started returns FReturnValue at once.
    if (!FStarted) return FReturnValue;
  }
  std::unique_lock<std::mutex> G(SyncLock());
  while (!FFinished) {
    // On the main thread the queue is drained while waiting, so a thread blocked in Synchronize
    // can still finish instead of deadlocking.
    if (IsMainThread() && !SyncQueue().empty()) {
      G.unlock();
      CheckSynchronize();
      G.lock();
      continue;
    }
    SyncSignal().wait(G);
  }
  G.unlock();
  // Joined after the finished flag, so the system thread has fully ended before returning.
  if (FThread.joinable()) FThread.join();
  return FReturnValue;
}

bool TThread::Sleep(Cardinal Milliseconds) {
  {
    std::unique_lock<std::mutex> G(FLock);
    // Returns false as soon as the thread is terminated, even mid-wait: Sleep(100) terminated at
    // 30 ms returns false then.
    if (FWake.wait_for(G, std::chrono::milliseconds(Milliseconds), [this] { return FTerminated.load(); }))
      return false;
  }
  // After the pause the thread honours a pending suspension; it returns true unless terminated
  // meanwhile.
  CheckSuspended();
  return !FTerminated;
}

void TThread::CheckSuspended() {
  std::unique_lock<std::mutex> G(FLock);
  FWake.wait(G, [this] { return FSuspendCount == 0 || FTerminated.load(); });
}

void TThread::Shutdown() {
  bool Started;
  {
    std::lock_guard<std::mutex> G(FLock);
    Started = FStarted;
  }
  // A thread freeing itself (FreeOnTerminate) runs its destructor on its own
  // thread, after Execute: there is nothing to wait for, and waiting would raise.
  if (!Started || std::this_thread::get_id() == FThreadID) return;
  // Stops a running thread before destruction: the flag is set, then the caller blocks until Run
  // has finished.
  Terminate();
  WaitFor();
}
