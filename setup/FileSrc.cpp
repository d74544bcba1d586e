#include "setup/FileSrc.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/core/Services.h"
#include "setup/CompressStream.h"

namespace fs = std::filesystem;

namespace {

// Program files have no extension here; ".exe" marks the stored program.
bool NamesProgram(const std::string& Extension) { return SameText(Extension, ".exe"); }

class TPrivateFolder {
 public:
  const std::string& Path() {
    if (FPath.empty()) Create();
    return FPath;
  }
  ~TPrivateFolder() {
    std::error_code Ec;
    if (!FPath.empty()) fs::remove_all(FPath, Ec);
  }

 private:
  void Create() { FPath = ExcludeTrailingPathDelimiter(CreatePrivateTempDir("pixmira-setup-")); }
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
