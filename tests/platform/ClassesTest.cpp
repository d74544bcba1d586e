/*
 * Tests the platform core's component, stream and rounding helpers. Probe, a component that logs,
 * checks the order in which owned components are freed and which watchers are told. The stream
 * tests cover memory stream bounds and size caps, CopyFrom counts, file stream open errors, and
 * TSafeFileStream's keep-or-replace saving, including a save through a symbolic link.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/core/Classes.h"

namespace {

// Probe logs its own destruction and each opRemove notification into an optional shared log. With
// a null log it records nothing.
struct Probe : TComponent {
  explicit Probe(TComponent* AOwner, std::vector<std::string>* Log = nullptr)
      : TComponent(AOwner), FLog(Log) {}
  ~Probe() override {
    if (FLog) FLog->push_back("free " + Name());
  }
  void Notification(TComponent* C, TOperation Op) override {
    // The base class handles the notification first, so its own bookkeeping runs before the entry
    // is logged.
    TComponent::Notification(C, Op);
    if (FLog && Op == opRemove) FLog->push_back(Name() + " told " + C->Name());
  }
  std::vector<std::string>* FLog;
};

}  // namespace

TEST(Component, OwnerFreesOwnedLastFirstAndNamesIgnoreCase) {
  std::vector<std::string> Log;
  // Owner has no log, so only the owned components' entries appear.
  auto* Owner = new Probe(nullptr);
  auto* A = new Probe(Owner, &Log);
  A->SetName("First");
  auto* B = new Probe(Owner, &Log);
  B->SetName("Second");
  EXPECT_EQ(Owner->FindComponent("FIRST"), A);
  // Names compare without regard to case, so "first" clashes with A's "First" and SetName raises
  // instead of renaming B.
  EXPECT_THROW(B->SetName("first"), EComponentError);
  EXPECT_EQ(Owner->ComponentCount(), 2);
  delete Owner;
  // Notifications may add entries too, so only the ends are checked. B, added last, is freed
  // first.
  ASSERT_GE(Log.size(), 2u);
  EXPECT_EQ(Log.front(), "free Second");
  EXPECT_EQ(Log.back(), "free First");
}

TEST(Component, FreeNotificationTellsTheWatcher) {
  std::vector<std::string> Log;
  // Log is declared before Watcher, so it still exists when Watcher's destructor appends to it
  // after the check.
  Probe Watcher(nullptr, &Log);
  Watcher.SetName("W");
  // Target has no log, so the only entry is Watcher's notification.
  auto* Target = new Probe(nullptr);
  Target->SetName("T");
  Target->FreeNotification(&Watcher);
  delete Target;
  EXPECT_EQ(Log, std::vector<std::string>{"W told T"});
}

TEST(Streams, MemoryStreamReadWriteSeek) {
  TMemoryStream S;
  S.WriteBuffer("abcdef", 6);
  EXPECT_EQ(S.Size(), 6);
  S.SetPosition(2);
  char Buf[8] = {};
  // Asking for 10 bytes at position 2 of 6 returns the 4 that remain. Buf is zeroed, so those
  // bytes form a C string.
  EXPECT_EQ(S.Read(Buf, 10), 4);
  EXPECT_STREQ(Buf, "cdef");
  S.SetPosition(4);
  // ReadBuffer demands the full count: 3 bytes asked with 2 left raises EReadError.
  EXPECT_THROW(S.ReadBuffer(Buf, 3), EReadError);
  S.SetSize(2);
  // Shrinking to 2 bytes pulls the position back from 4 to the new end.
  EXPECT_EQ(S.Position(), 2);
}

TEST(Streams, MemoryStreamSizesFromOutsideDataAreCapped) {
  TMemoryStream S;
  EXPECT_THROW(S.SetSize(INT64_MAX), EOutOfMemory);
  EXPECT_THROW(S.SetSize(static_cast<std::int64_t>(MemoryCap) + 1), EOutOfMemory);
  S.SetPosition(INT64_MAX - 1);
  // The position plus 2 would pass INT64_MAX, so the write raises and the size stays 0.
  EXPECT_THROW(S.WriteBuffer("ab", 2), EOutOfMemory);
  EXPECT_EQ(S.Size(), 0);
  // Skips far past the end stay there, whatever their sum.
  EXPECT_EQ(S.Seek(INT64_MAX, soCurrent), INT64_MAX);
  // From the end of the empty stream, an offset of INT64_MIN is held at 0 rather than going
  // negative.
  EXPECT_EQ(S.Seek(INT64_MIN, soEnd), 0);
  char C;
  EXPECT_EQ(S.Read(&C, 1), 0);
}

TEST(Streams, CopyFromCopiesWhatIsAskedOrRaises) {
  TReadOnlyMemoryStream Src("abcdef", 6);
  TMemoryStream Dest;
  Src.SetPosition(2);
  // From position 2, the bytes "cde" are copied and the count 3 returned.
  EXPECT_EQ(Dest.CopyFrom(&Src, 3), 3);
  EXPECT_EQ(Dest.CopyFrom(&Src, 0), 6);  // 0: all of it, from the start
  EXPECT_EQ(std::string(static_cast<char*>(Dest.Memory()), 9), "cdeabcdef");
  Src.SetPosition(4);
  // After position 4 only 2 bytes remain, so a count of 3 raises.
  EXPECT_THROW(Dest.CopyFrom(&Src, 3), EReadError);
  // A count computed from damaged data must not turn into a huge buffer.
  EXPECT_THROW(Dest.CopyFrom(&Src, -1), EReadError);
}

TEST(Streams, FileStreamErrorsNameTheFile) {
  try {
    TFileStream S("/nonexistent/dir/x.bin", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& E) {
    EXPECT_NE(E.Message().find("/nonexistent/dir/x.bin"), std::string::npos);
  }
  EXPECT_THROW(TFileStream(std::filesystem::temp_directory_path().string(), fmOpenRead), EFOpenError);
  // A named pipe is refused at once rather than waited on for a writer.
  const std::string Fifo = (std::filesystem::temp_directory_path() / ("pm_fifo_" + std::to_string(getpid()))).string();
  // The process id in the pipe's name keeps parallel runs from sharing it.
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  EXPECT_THROW(TFileStream(Fifo, fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(Fifo, fmCreate), EFCreateError);
  unlink(Fifo.c_str());
}

TEST(Streams, SafeFileStreamKeepsTheOldFileUntilCommit) {
  namespace fs = std::filesystem;
  fs::path Dir = fs::temp_directory_path() / ("pm_safe_" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  std::string Target = (Dir / "out.bin").string();
  { std::ofstream(Target) << "old"; }
  {
    // S is destroyed at the end of the block without Commit.
    TSafeFileStream S(Target);
    S.WriteBuffer("new!", 4);
    // Not committed: a failed save.
  }
  std::ifstream In(Target);
  std::string Text((std::istreambuf_iterator<char>(In)), {});
  EXPECT_EQ(Text, "old");
  {
    TSafeFileStream S(Target);
    S.WriteBuffer("new!", 4);
    S.Commit();
  }
  std::ifstream In2(Target);
  std::string Text2((std::istreambuf_iterator<char>(In2)), {});
  EXPECT_EQ(Text2, "new!");
  // One entry remains, so no temporary file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
  fs::remove_all(Dir);
}

TEST(Streams, SafeFileStreamSavesThroughALink) {
  namespace fs = std::filesystem;
  fs::path Dir = fs::temp_directory_path() / ("pm_safelink_" + std::to_string(::getpid()));
  fs::create_directories(Dir / "real");
  { std::ofstream(Dir / "real" / "file.txt") << "old"; }
  fs::create_symlink("real/file.txt", Dir / "link.txt");
  {
    TSafeFileStream S((Dir / "link.txt").string());
    S.WriteBuffer("new", 3);
    S.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(Dir / "link.txt"));
  std::ifstream In(Dir / "real" / "file.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(In)), {}), "new");
  // The link stays a link, the real file is replaced, and nothing extra is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "real"), fs::directory_iterator()), 1);
  fs::remove_all(Dir);
}

TEST(SysUtils, RoundHalvesToEven) {
  // Ties go to the even neighbour: 0.5→0, 2.5→2, -1.5→-2. Values that are not ties round to the
  // nearest integer.
  struct { double In; std::int64_t Out; } Cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {1.49, 1}, {1.51, 2}, {1.5e9, 1500000000}};
  for (auto& C : Cases) EXPECT_EQ(Round(C.In), C.Out) << C.In;
}
