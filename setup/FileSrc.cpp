#include "setup/FileSrc.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/core/Services.h"
#include "setup/CompressStream.h"

namespace fs = std::filesystem;

namespace {

// Program files have no extension here; ".exe" marks the stored program.
bool NamesProgram(const std::string& Extension) { return SameText(Extension, ".exe"); }

// What a signal that ends the program leaves to remove: the folder and the
// files made in it, kept where a signal handler can reach them without
// allocating.
constexpr int MaxTracked = 16;
constexpr std::size_t MaxTrackedPath = 4096;
char TrackedFolder[MaxTrackedPath];
char TrackedFiles[MaxTracked][MaxTrackedPath];
volatile std::sig_atomic_t TrackedCount = 0;
const int CleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};

void Track(char* Slot, const std::string& Path) {
  if (Path.size() >= MaxTrackedPath) return;
  std::memcpy(Slot, Path.c_str(), Path.size() + 1);
}

// Removes the folder and ends the program as the signal would have.
void CleanUpOnSignal(int Signal) {
  for (int I = 0; I < TrackedCount; ++I) ::unlink(TrackedFiles[I]);
  if (TrackedFolder[0]) ::rmdir(TrackedFolder);
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);
}

void CatchEndingSignals() {
  for (int Signal : CleanupSignals) {
    struct sigaction Old;
    if (::sigaction(Signal, nullptr, &Old) != 0 || Old.sa_handler == SIG_IGN) continue;  // kept ignored, as asked
    struct sigaction New = {};
    New.sa_handler = CleanUpOnSignal;
    sigemptyset(&New.sa_mask);
    ::sigaction(Signal, &New, nullptr);
  }
}

// The folders a private folder may go into, in order: the temporary folder,
// the user's cache folder, the program's own folder.
std::vector<std::string> FolderCandidates() {
  std::vector<std::string> R{""};
  const char* Cache = std::getenv("XDG_CACHE_HOME");
  R.push_back(Cache && Cache[0] == '/' ? std::string(Cache) : Services().HomeFolder() + "/.cache");
  R.push_back(Services().ProgramFolder());
  return R;
}

class TPrivateFolder {
 public:
  const std::string& Path() {
    if (FPath.empty()) Create();
    return FPath;
  }
  void Add(const std::string& File) {
    if (TrackedCount >= MaxTracked) return;
    Track(TrackedFiles[TrackedCount], File);
    TrackedCount = TrackedCount + 1;
  }
  ~TPrivateFolder() {
    TrackedFolder[0] = 0;
    std::error_code Ec;
    if (!FPath.empty()) fs::remove_all(FPath, Ec);
  }

 private:
  // The first folder whose file system runs programs (the stored UnZip runs
  // from here; hardened systems mount /tmp noexec), else the first that
  // could be made at all.
  void Create() {
    std::string Fallback, Error;
    for (const std::string& Parent : FolderCandidates()) {
      std::string Made;
      try {
        if (!Parent.empty()) ForceDirectories(Parent);
        Made = ExcludeTrailingPathDelimiter(CreatePrivateTempDir("pixmira-setup-", Parent));
      } catch (const EInOutError& E) {
        if (Error.empty()) Error = E.Message();
        continue;
      }
      if (FolderRunsPrograms(Made)) {
        FPath = Made;
        break;
      }
      if (Fallback.empty()) Fallback = Made;
      else RemoveDir(Made);
    }
    if (FPath.empty()) FPath = Fallback;
    else if (!Fallback.empty()) RemoveDir(Fallback);
    if (FPath.empty()) throw EInOutError(Error);
    Track(TrackedFolder, FPath);
    CatchEndingSignals();
  }
  std::string FPath;
};

TPrivateFolder& PrivateFolder() {
  static TPrivateFolder Folder;
  return Folder;
}

Cardinal ReadLongWord(TStream* Stream) {
  Byte B[4];
  Stream->ReadBuffer(B, 4);
  return Cardinal(B[0]) | Cardinal(B[1]) << 8 | Cardinal(B[2]) << 16 | Cardinal(B[3]) << 24;
}

}  // namespace

std::string PrivateTempFolder() { return PrivateFolder().Path(); }

TFileSource::TFileSource(TComponent* AOwner) : TComponent(AOwner) {}

TFileSource::~TFileSource() { DeleteOwnedFile(); }

void TFileSource::SetCompress(bool Value) {
  FCompress = Value;
  if (Value) FStore = true;
}

std::string TFileSource::FileName() const { return FileExists(FFileName) ? FFileName : std::string(); }

void TFileSource::SetFileName(const std::string& Value) {
  DeleteOwnedFile();
  FFileName = Value;
  FOwnsFile = false;
  FExtension = ExtractFileExt(Value);
}

void TFileSource::DeleteOwnedFile() {
  if (FOwnsFile && !FFileName.empty()) DeleteFile(FFileName);
  FOwnsFile = false;
}

std::string TFileSource::MakeTempFileName() {
  const std::string Folder = PrivateTempFolder();
  const bool Program = NamesProgram(FExtension);
  Word Hour, Min, Sec, MSec;
  DecodeTime(Now(), Hour, Min, Sec, MSec);
  const std::string Stem = Folder + "/~fs" + IntToStr(Sec);
  for (int N = 0; N < 100000; ++N) {
    const std::string Name = Stem + IntToStr(N) + (Program ? "" : FExtension);
    // "x": created here and now, or not at all (also not through a link).
    if (std::FILE* F = std::fopen(Name.c_str(), "wbx")) {
      std::fclose(F);
      std::error_code Ec;
      auto Perms = fs::perms::owner_read | fs::perms::owner_write;
      if (Program) Perms |= fs::perms::owner_exec;
      fs::permissions(Name, Perms, fs::perm_options::replace, Ec);
      if (Ec) {
        fs::remove(Name, Ec);
        throw EInOutError("Cannot protect temporary file " + Name);
      }
      PrivateFolder().Add(Name);
      return Name;
    }
    if (errno != EEXIST) break;
  }
  throw EFCreateError("Cannot create a temporary file in " + Folder);
}

void TFileSource::ReadData(TStream* Stream) {
  DeleteOwnedFile();
  FFileName = MakeTempFileName();
  FOwnsFile = true;
  try {
    TFileStream Out(FFileName, fmOpenWrite);
    if (FCompress) {
      TCompressStream Coder;
      Coder.DecompressStream(Stream, &Out);
    } else {
      const Cardinal Count = ReadLongWord(Stream);
      if (Count > Stream->Remaining()) throw EReadError("Stored file is damaged");
      if (Count) Out.CopyFrom(Stream, Count);
    }
  } catch (...) {
    DeleteOwnedFile();
    FFileName.clear();
    throw;
  }
}

void TFileSource::WriteData(TStream* Stream) {
  if (!FileExists(FFileName))
    throw EFOpenError(Name() + " cannot store file: " + FFileName + " (file is missing)");
  TFileStream In(FFileName, fmOpenRead);
  const std::int64_t Size = In.Size();
  if (FCompress) {
    TCompressStream Coder;
    Coder.CompressStream(&In, Stream, Size);
  } else {
    if (Size > 0xFFFFFFFF) throw EWriteError(Name() + " cannot store file: " + FFileName + " (file too large)");
    const Cardinal Count = static_cast<Cardinal>(Size);
    const Byte B[4] = {Byte(Count), Byte(Count >> 8), Byte(Count >> 16), Byte(Count >> 24)};
    Stream->WriteBuffer(B, 4);
    if (Count) Stream->CopyFrom(&In, Count);
  }
}
