// The object model of the class library: TObject, TPersistent, TComponent
// (ownership, names, notifications), the stream family, lists and threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/SysUtils.h"

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// Deletes the object and clears the pointer.
template <class T>
void FreeAndNil(T*& Obj) {
  T* Tmp = Obj;
  Obj = nullptr;
  delete Tmp;
}

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
 public:
  // Copies Source into this object. The default asks Source to assign itself
  // to this (AssignTo); when neither knows the other, EConvertError.
  virtual void Assign(TPersistent* Source);

 protected:
  virtual void AssignTo(TPersistent* Dest);
};

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned {
  csLoading = 1,
  csReading = 2,
  csWriting = 4,
  csDestroying = 8,
  csDesigning = 16,
};

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  int Tag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  unsigned ComponentState() const { return FComponentState; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  int ComponentIndex() const;
  // Finds an owned component by name, without regard to case.
  TComponent* FindComponent(const std::string& AName) const;
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, the last first.
  void DestroyComponents();

  // Asks AComponent to be told (Notification opRemove) when this one goes,
  // though it does not own it.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Marks the start and end of loading; Loaded runs when loading ends.
  void BeginLoading();
  void EndLoading();

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  virtual void Loaded();
  void SetComponentState(unsigned Flags, bool On);
  // Marks the component as being destroyed (also done by the destructor).
  void Destroying();

 private:
  void NotifyAll(TComponent* AComponent, TOperation Operation);

  TComponent* FOwner = nullptr;
  std::string FName;
  int FTag = 0;
  unsigned FComponentState = 0;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
};

// ---------------------------------------------------------------------------
// Streams

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
 public:
  // Reads up to Count bytes; returns how many were read (0 at the end).
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  // Writes up to Count bytes; returns how many were written.
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // Moves the position; returns the new position.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Value) { Seek(Value, soBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t NewSize);
  // Bytes from the position to the end.
  std::int64_t Remaining() { return Size() - Position(); }

  // Reads exactly Count bytes or raises EReadError "Stream read error".
  void ReadBuffer(void* Buffer, std::int64_t Count);
  // Writes exactly Count bytes or raises EWriteError "Stream write error".
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  // Copies Count bytes from Source (Count 0: all of Source from its start);
  // EReadError when Source has fewer or Count is negative.
  std::int64_t CopyFrom(TStream* Source, std::int64_t Count);
};

class TCustomMemoryStream : public TStream {
 public:
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return FSize; }
  void* Memory() const { return FMemory; }
  void SaveToStream(TStream* Stream);
  void SaveToFile(const std::string& FileName);

 protected:
  void SetPointer(void* Ptr, std::int64_t Size);
  void* FMemory = nullptr;
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
};

// A growable stream in memory.
class TMemoryStream : public TCustomMemoryStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  void SetSize(std::int64_t NewSize) override;
  void Clear();
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const std::string& FileName);

 private:
  void SetCapacity(std::int64_t NewCapacity);
  std::int64_t FCapacity = 0;
};

// A read-only stream over memory that someone else owns.
class TReadOnlyMemoryStream : public TCustomMemoryStream {
 public:
  TReadOnlyMemoryStream(const void* Data, std::int64_t Size);
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
};

// Open modes of TFileStream.
enum : Word {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// A stream over a file. Opening failures raise EFOpenError ("Cannot open file
// "<name>". <reason>") or, for fmCreate, EFCreateError.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& FileName, Word Mode);
  ~TFileStream() override;
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(std::int64_t NewSize) override;
  const std::string& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

 protected:
  TFileStream() = default;
  void OpenHandle(const std::string& FileName, Word Mode);
  void CloseHandle();
  std::string FFileName;
  int FHandle = -1;
};

// Writes a file safely: the bytes go to a new temporary file in the target's
// folder, and Commit renames it over the target. Destroyed without Commit (a
// failed save), the temporary file is removed and the target is untouched.
// A target that is a symbolic link stays one: the file it points to is replaced.
class TSafeFileStream : public TFileStream {
 public:
  explicit TSafeFileStream(const std::string& TargetName);
  ~TSafeFileStream() override;
  // Flushes, closes and renames over the target; raises EWriteError on failure.
  void Commit();
  const std::string& TargetName() const { return FTargetName; }

 private:
  std::string FTargetName;
  std::string FRealName;  // the file replaced: the target, or where its link points
  bool FCommitted = false;
};

// ---------------------------------------------------------------------------
// Lists

// A list of untyped pointers. Index errors raise EListError
// "List index out of bounds (<n>)".
class TList : public TObject {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  void* Items(int Index) const;
  void Put(int Index, void* Item);
  int Add(void* Item);
  void Insert(int Index, void* Item);
  void Delete(int Index);
  // Removes the first occurrence; returns its former index or -1.
  int Remove(void* Item);
  int IndexOf(void* Item) const;
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }
  void Clear() { FItems.clear(); }
  // Removes nil entries.
  void Pack();
  // Compare returns <0, 0 or >0.
  void Sort(const std::function<int(void*, void*)>& Compare);

 private:
  void Check(int Index) const;
  std::vector<void*> FItems;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A list of strings, each with an associated object (not owned). Lines of
// the form NAME=value are found by name without regard to case, as is IndexOf.
// Subclasses supply Count, Get, Insert, Delete and Clear; the rest is built on
// them (and on GetObject/PutObject/Put when they can do better).
class TStrings : public TPersistent {
 public:
  virtual int Count() const = 0;
  virtual std::string Get(int Index) const = 0;
  virtual void Put(int Index, const std::string& S);
  virtual TObject* GetObject(int Index) const;
  virtual void PutObject(int Index, TObject* AObject);
  virtual void Insert(int Index, const std::string& S) = 0;
  virtual void InsertObject(int Index, const std::string& S, TObject* AObject);
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  virtual int Add(const std::string& S);
  virtual int AddObject(const std::string& S, TObject* AObject);
  virtual void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);

  std::string Strings(int Index) const { return Get(Index); }
  TObject* Objects(int Index) const { return GetObject(Index); }

  // Without regard to case; -1 when absent.
  virtual int IndexOf(const std::string& S) const;
  int IndexOfName(const std::string& Name) const;
  int IndexOfObject(TObject* AObject) const;
  // The part before the first "=" ("" when there is none).
  std::string Names(int Index) const;
  // The part after "=" of the line named Name ("" when absent).
  std::string Values(const std::string& Name) const;
  // Replaces or adds NAME=Value; an empty Value deletes the line.
  void SetValues(const std::string& Name, const std::string& Value);
  std::string ValueFromIndex(int Index) const;

  // Every line followed by a line break ("\n").
  std::string Text() const;
  // Splits at CR LF, LF or CR.
  void SetText(const std::string& Value);
  // Lines separated by ","; lines with blanks, commas or quotes are quoted.
  std::string CommaText() const;
  // Items separated by "," or blanks; "..." quotes with "" for a quote.
  void SetCommaText(const std::string& Value);

  void AddStrings(TStrings* Strings);
  void Assign(TPersistent* Source) override;
  bool Equals(TStrings* Strings) const;

  // Nested: change notifications wait until the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Text files: UTF-8, read also as Windows-1252; written as UTF-8 with "\n".
  virtual void LoadFromFile(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName);
  virtual void LoadFromStream(TStream* Stream);
  virtual void SaveToStream(TStream* Stream);

 protected:
  // Told when an update begins (true) and when the last one ends (false).
  virtual void SetUpdateState(bool Updating) {}
  // Raises EStringListError "List index out of bounds (<n>)".
  [[noreturn]] static void IndexError(int Index);

 private:
  int FUpdateCount = 0;
};

class TStringList;
using TStringListSortCompare = std::function<int(TStringList* List, int Index1, int Index2)>;

class TStringList : public TStrings {
 public:
  TStringList() = default;
  explicit TStringList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}
  ~TStringList() override;

  int Count() const override { return static_cast<int>(FItems.size()); }
  std::string Get(int Index) const override;
  void Put(int Index, const std::string& S) override;
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;
  // On a sorted list: EStringListError "Operation not allowed on sorted string list".
  void Insert(int Index, const std::string& S) override;
  void InsertObject(int Index, const std::string& S, TObject* AObject) override;
  void Delete(int Index) override;
  void Clear() override;
  // On a sorted list the line goes to its place; Duplicates decides about
  // equal lines (dupError: EStringListError "String list does not allow duplicates").
  int Add(const std::string& S) override { return AddObject(S, nullptr); }
  int AddObject(const std::string& S, TObject* AObject) override;
  void Exchange(int Index1, int Index2) override;
  int IndexOf(const std::string& S) const override;

  // Binary search of a sorted list: true and the index when found, else
  // false and the index where S would go.
  bool Find(const std::string& S, int& Index) const;
  void Sort();
  void CustomSort(const TStringListSortCompare& Compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // An owning list frees a line's object when the line is deleted, the list
  // cleared or destroyed; PutObject replaces an object without freeing it.
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool Updating) override;
  virtual void Changed();
  virtual void Changing();
  int CompareStrings(const std::string& S1, const std::string& S2) const;

 private:
  struct TItem {
    std::string S;
    TObject* Object = nullptr;
  };
  void InsertItem(int Index, const std::string& S, TObject* AObject);
  void Check(int Index) const;
  std::vector<TItem> FItems;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
};

// ---------------------------------------------------------------------------
// Threads

using TThreadID = std::thread::id;
using TThreadMethod = std::function<void()>;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The thread that runs the event loop (the one that started the program).
TThreadID MainThreadID();
bool IsMainThread();
// Runs the calls that other threads handed to the main thread with
// Synchronize or Queue. Called from the event loop automatically; call it
// yourself only in a loop that does not process events. Main thread only;
// true when something ran.
bool CheckSynchronize();

// A thread running Execute. C++ cannot call the overridden Execute before the
// most-derived constructor has finished, so a thread created not suspended
// starts when that constructor calls AfterConstruction(); a thread created
// suspended starts at the Resume (or Start) that brings its suspend count to 0.
// Where the system starts no more threads, that call raises EThread and the
// thread stays unstarted (a later Resume tries again).
//
// Suspend does not freeze the thread at an arbitrary point: a suspended
// thread stops at its next Sleep, Synchronize or CheckSuspended, and stays
// there until it is resumed or terminated. Suspensions nest.
//
// A destructor of a derived class whose Execute uses the class's own members
// must call Shutdown() first: the thread has to end before those members go.
class TThread : public TObject {
 public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override;

  void AfterConstruction();
  void Resume();
  void Start() { Resume(); }
  void Suspend();
  bool Suspended() const;
  // True suspends, False resumes (once).
  void SetSuspended(bool Value) { Value ? Suspend() : Resume(); }
  // Sets Terminated and wakes a Sleep; Execute is expected to return soon.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // Waits for Execute to end and returns ReturnValue. On the main thread,
  // calls handed over by the thread keep running meanwhile.
  int WaitFor();
  bool Finished() const;

  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool Value);
  TThreadPriority Priority() const { return FPriority; }
  // Stored only: every thread runs at the normal priority.
  void SetPriority(TThreadPriority Value) { FPriority = Value; }
  TThreadID ThreadID() const { return FThreadID; }
  int ReturnValue() const { return FReturnValue; }
  // What left Execute, if anything.
  std::exception_ptr FatalException() const { return FFatalException; }

  // Runs on the main thread (through Synchronize) after Execute has ended.
  TNotifyEvent OnTerminate;

  // Runs Method on the main thread and waits for it; an exception it raises
  // is raised again in the calling thread. Runs Method at once when called
  // on the main thread.
  static void Synchronize(TThread* AThread, const TThreadMethod& Method);
  // Hands Method to the main thread without waiting; its exceptions go to
  // the exception handler of Services. Calls AThread queued that have not
  // run when it is destroyed are dropped.
  static void Queue(TThread* AThread, const TThreadMethod& Method);

 protected:
  virtual void Execute() = 0;
  void Synchronize(const TThreadMethod& Method) { Synchronize(this, Method); }
  void Queue(const TThreadMethod& Method) { Queue(this, Method); }
  void SetReturnValue(int Value) { FReturnValue = Value; }
  // Sleeps Milliseconds, then waits while the thread is suspended. False when
  // Terminate cut it short.
  bool Sleep(Cardinal Milliseconds);
  // Waits while the thread is suspended (returns at once when terminated).
  void CheckSuspended();
  // Terminates the thread, releases a suspension and waits for it to end.
  void Shutdown();

 private:
  void Launch();
  void Run();
  bool FCreateSuspended;
  bool FStarted = false;
  bool FFinished = false;
  bool FFreeOnTerminate = false;
  int FSuspendCount = 0;
  int FReturnValue = 0;
  std::atomic<bool> FTerminated{false};
  TThreadPriority FPriority = tpNormal;
  TThreadID FThreadID;
  std::exception_ptr FFatalException;
  std::thread FThread;
  mutable std::mutex FLock;
  std::condition_variable FWake;
};
