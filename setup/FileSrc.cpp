#include "setup/FileSrc.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>

#include "setup/CompressStream.h"

namespace fs = std::filesystem;

namespace {

std::string FileExtension(const std::string& Path) {
  const auto Dot = Path.find_last_of('.');
  const auto Slash = Path.find_last_of('/');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return "";
  return Path.substr(Dot);
}

bool IsFile(const std::string& Path) {
  std::error_code Ec;
  return !Path.empty() && fs::is_regular_file(Path, Ec);
}

// Program files have no extension here; ".exe" marks the stored program.
bool NamesProgram(const std::string& Extension) {
  std::string E = Extension;
  for (char& C : E) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return E == ".exe";
}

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
  void Create() {
    std::error_code Ec;
    fs::path Base = fs::temp_directory_path(Ec);
    if (Ec) Base = "/tmp";
    std::random_device Rd;
    for (int Try = 0; Try < 100; ++Try) {
      char Suffix[16];
      std::snprintf(Suffix, sizeof Suffix, "%08x", static_cast<unsigned>(Rd()));
      const fs::path P = Base / (std::string("pixmira-setup-") + Suffix);
      // create_directory fails on anything that already stands there, links
      // included, so the folder is always a new one of ours.
      if (fs::create_directory(P, Ec) && !Ec) {
        fs::permissions(P, fs::perms::owner_all, fs::perm_options::replace, Ec);
        if (Ec) throw EInOutError("Cannot protect temporary folder " + P.string(), Ec.value());
        FPath = P.string();
        return;
      }
    }
    throw EInOutError("Cannot create a temporary folder in " + Base.string(), Ec.value());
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

std::string TFileSource::FileName() const { return IsFile(FFileName) ? FFileName : std::string(); }

void TFileSource::SetFileName(const std::string& Value) {
  DeleteOwnedFile();
  FFileName = Value;
  FOwnsFile = false;
  FExtension = FileExtension(Value);
}

void TFileSource::DeleteOwnedFile() {
  if (FOwnsFile && !FFileName.empty()) {
    std::error_code Ec;
    fs::remove(FFileName, Ec);
  }
  FOwnsFile = false;
}

std::string TFileSource::MakeTempFileName() {
  const std::string Folder = PrivateTempFolder();
  const bool Program = NamesProgram(FExtension);
  const std::time_t T = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm* Local = std::localtime(&T);
  const std::string Stem = Folder + "/~fs" + std::to_string(Local ? Local->tm_sec : 0);
  for (int N = 0; N < 100000; ++N) {
    const std::string Name = Stem + std::to_string(N) + (Program ? "" : FExtension);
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
  if (!IsFile(FFileName))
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
