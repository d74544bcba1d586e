#include "platform/core/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// ---------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(TPersistent* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a object");
}

void TPersistent::AssignTo(TPersistent* Dest) {
  (void)Dest;
  throw EConvertError("Cannot assign object");
}

// ---------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell everyone who asked that this component goes.
  while (!FFreeNotifies.empty()) {
    TComponent* C = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& Theirs = C->FFreeNotifies;
    Theirs.erase(std::remove(Theirs.begin(), Theirs.end(), this), Theirs.end());
    C->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() { FComponentState |= csDestroying; }

void TComponent::SetName(const std::string& Value) {
  if (Value == FName) return;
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
  for (TComponent* C : FComponents)
    if (strcasecmp(C->FName.c_str(), AName.c_str()) == 0) return C;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  NotifyAll(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  NotifyAll(AComponent, opRemove);
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent),
                    FComponents.end());
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* C = FComponents.back();
    FComponents.pop_back();
    C->FOwner = nullptr;
    delete C;
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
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
  FComponentState &= ~unsigned(csLoading);
  Loaded();
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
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
  std::int64_t Pos = Seek(0, soCurrent);
  std::int64_t Result = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return Result;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count))
    throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream* Source, std::int64_t Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  std::int64_t Result = Count;
  std::vector<char> Buf(static_cast<size_t>(std::min<std::int64_t>(Count, 1 << 16) + 1));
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
  if (Count <= 0 || FPosition >= FSize) return 0;
  std::int64_t N = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, static_cast<char*>(FMemory) + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = FSize + Offset; break;
  }
  if (FPosition < 0) FPosition = 0;
  return FPosition;
}

void TCustomMemoryStream::SetPointer(void* Ptr, std::int64_t Size) {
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

void TMemoryStream::SetCapacity(std::int64_t NewCapacity) {
  if (NewCapacity == FCapacity) return;
  if (NewCapacity < 0 || !WithinMemoryCap(static_cast<std::uint64_t>(NewCapacity)))
    throw EOutOfMemory("Out of memory while expanding memory stream");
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
  if (NewSize < 0) NewSize = 0;
  std::int64_t Old = FSize;
  if (NewSize > FCapacity) SetCapacity((NewSize + 0x1FFF) & ~std::int64_t(0x1FFF));
  FSize = NewSize;
  if (NewSize > Old) std::memset(static_cast<char*>(FMemory) + Old, 0, static_cast<size_t>(NewSize - Old));
  if (FPosition > NewSize) FPosition = NewSize;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  std::int64_t End = FPosition + Count;
  if (End > FCapacity) {
    std::int64_t NewCap = std::max(End, FCapacity + FCapacity / 2);
    SetCapacity((NewCap + 0x1FFF) & ~std::int64_t(0x1FFF));
  }
  if (FPosition > FSize)
    std::memset(static_cast<char*>(FMemory) + FSize, 0, static_cast<size_t>(FPosition - FSize));
  std::memcpy(static_cast<char*>(FMemory) + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  if (End > FSize) FSize = End;
  return Count;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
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
  if (Mode == fmCreate) {
    FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0)
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
    return;
  }
  int Flags = O_CLOEXEC;
  switch (Mode & 3) {
    case fmOpenWrite: Flags |= O_WRONLY; break;
    case fmOpenReadWrite: Flags |= O_RDWR; break;
    default: Flags |= O_RDONLY; break;
  }
  FHandle = ::open(FileName.c_str(), Flags);
  if (FHandle >= 0) {
    struct stat St;
    if (::fstat(FHandle, &St) == 0 && S_ISDIR(St.st_mode)) {
      ::close(FHandle);
      FHandle = -1;
      errno = EISDIR;
    }
  }
  if (FHandle < 0)
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
}

void TFileStream::CloseHandle() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
}

TFileStream::~TFileStream() { CloseHandle(); }

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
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
  return R < 0 ? -1 : static_cast<std::int64_t>(R);
}

void TFileStream::SetSize(std::int64_t NewSize) {
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
    throw EStreamError(std::string("Stream size cannot be changed: ") + std::strerror(errno));
  if (Position() > NewSize) Seek(0, soEnd);
}

TSafeFileStream::TSafeFileStream(const std::string& TargetName) : FTargetName(TargetName) {
  std::string Dir = ".";
  auto Slash = TargetName.find_last_of('/');
  if (Slash != std::string::npos) Dir = Slash == 0 ? "/" : TargetName.substr(0, Slash);
  std::string Base = Slash == std::string::npos ? TargetName : TargetName.substr(Slash + 1);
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
  if (::stat(TargetName.c_str(), &St) == 0) {
    ::fchmod(FHandle, St.st_mode & 07777);
  } else {
    mode_t Mask = ::umask(0);
    ::umask(Mask);
    ::fchmod(FHandle, 0666 & ~Mask);
  }
}

TSafeFileStream::~TSafeFileStream() {
  if (!FCommitted) {
    CloseHandle();
    ::unlink(FFileName.c_str());
  }
}

void TSafeFileStream::Commit() {
  if (FCommitted) return;
  bool Ok = ::fsync(FHandle) == 0 || errno == EINVAL;
  Ok = (::close(FHandle) == 0) && Ok;
  FHandle = -1;
  if (!Ok || ::rename(FFileName.c_str(), FTargetName.c_str()) != 0) {
    int Err = errno;
    ::unlink(FFileName.c_str());
    FCommitted = true;  // nothing left to clean up
    throw EWriteError("Cannot write file \"" + FTargetName + "\". " + std::strerror(Err));
  }
  FCommitted = true;
}
