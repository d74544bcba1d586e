// Exceptions and the SysUtils-style helpers (numbers, strings, files).
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// ---------------------------------------------------------------------------
// Exceptions

class Exception : public std::exception {
 public:
  explicit Exception(std::string Msg) : FMessage(std::move(Msg)) {}
  ~Exception() override = default;
  const std::string& Message() const { return FMessage; }
  void SetMessage(const std::string& Value) { FMessage = Value; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

#define PIXMIRA_EXCEPTION(Name, Base)                      \
  class Name : public Base {                               \
   public:                                                 \
    using Base::Base;                                      \
  }

// The silent exception: unwinds without a message being shown.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
};

PIXMIRA_EXCEPTION(EInvalidOperation, Exception);
PIXMIRA_EXCEPTION(EConvertError, Exception);
PIXMIRA_EXCEPTION(EOutOfMemory, Exception);
PIXMIRA_EXCEPTION(EOutOfResources, Exception);
PIXMIRA_EXCEPTION(EInvalidPointer, Exception);
PIXMIRA_EXCEPTION(EInvalidArgument, Exception);
PIXMIRA_EXCEPTION(EListError, Exception);
PIXMIRA_EXCEPTION(EStringListError, EListError);
PIXMIRA_EXCEPTION(EComponentError, Exception);
PIXMIRA_EXCEPTION(EStreamError, Exception);
PIXMIRA_EXCEPTION(EReadError, EStreamError);
PIXMIRA_EXCEPTION(EWriteError, EStreamError);
PIXMIRA_EXCEPTION(EFCreateError, EStreamError);
PIXMIRA_EXCEPTION(EFOpenError, EStreamError);
PIXMIRA_EXCEPTION(EOSError, Exception);
PIXMIRA_EXCEPTION(ERegistryException, Exception);
PIXMIRA_EXCEPTION(EInvalidGraphic, Exception);
PIXMIRA_EXCEPTION(EInvalidGraphicOperation, Exception);
PIXMIRA_EXCEPTION(EPrinter, Exception);
PIXMIRA_EXCEPTION(EThread, Exception);

// An input/output failure with the operating system's error code.
class EInOutError : public Exception {
 public:
  EInOutError(std::string Msg, int Code = 0) : Exception(std::move(Msg)), ErrorCode(Code) {}
  int ErrorCode;
};

// Raises EAbort.
[[noreturn]] void Abort();

// ---------------------------------------------------------------------------
// Memory

// The most bytes any one buffer sized from outside data (a file header, a
// stream, a clipboard) may take. Sizes are computed in 64 bits and compared
// with this before anything is allocated.
inline constexpr std::uint64_t MemoryCap = std::uint64_t(1) << 30;

// True when Bytes is within MemoryCap.
inline bool WithinMemoryCap(std::uint64_t Bytes) { return Bytes <= MemoryCap; }

// A picture holds its pixels and the 32-bit view it is drawn through (and a
// player's working copies) at once: the cap holds for them together, not for
// each alone, so that a small file cannot claim several times the cap.
inline constexpr std::uint64_t PictureBudget = MemoryCap;

// The bytes of the pixels alone of a picture of Width x Height at Bits per
// pixel, rows padded to 4 bytes; more than any budget for sizes no picture
// can have.
inline std::uint64_t PixelBytes(std::int64_t Width, std::int64_t Height, int Bits) {
  if (Width < 0 || Height < 0 || Width > 0x7FFFFFF || Height > 0x7FFFFFF || Bits < 0 || Bits > 64)
    return ~std::uint64_t(0);
  return (std::uint64_t(Width) * std::uint64_t(Bits) + 31) / 32 * 4 * std::uint64_t(Height);
}

// The bytes a picture of Width x Height at Bits per pixel (rows padded to 4
// bytes) and its 32-bit view take together; more than any budget for sizes
// no picture can have.
inline std::uint64_t PictureBytes(std::int64_t Width, std::int64_t Height, int Bits) {
  const std::uint64_t Pixels = PixelBytes(Width, Height, Bits);
  if (Pixels == ~std::uint64_t(0)) return Pixels;
  return Pixels + std::uint64_t(Width) * 4 * std::uint64_t(Height);
}

// Byte counts added without wrapping: a sum past what 64 bits hold stays at
// the largest count, so that a part answered as "more than any budget"
// (PictureBytes of an impossible size) keeps the whole over every budget.
inline std::uint64_t BytesSum(std::initializer_list<std::uint64_t> Counts) {
  constexpr std::uint64_t Most = ~std::uint64_t(0);
  std::uint64_t Sum = 0;
  for (const std::uint64_t C : Counts) Sum = C > Most - Sum ? Most : Sum + C;
  return Sum;
}

// True when a picture of Width x Height at Bits per pixel and its 32-bit
// view fit the picture budget together.
inline bool WithinPictureBudget(std::int64_t Width, std::int64_t Height, int Bits) {
  return PictureBytes(Width, Height, Bits) <= PictureBudget;
}

// ---------------------------------------------------------------------------
// Numbers

// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4).
std::int64_t Round(double Value);
// Truncates toward zero.
std::int64_t Trunc(double Value);

// The command line: ParamStr(0) is the program's path, 1..ParamCount() its
// arguments.
int ParamCount();
std::string ParamStr(int Index);

// Sleeps the calling thread.
void Sleep(Cardinal Milliseconds);

// ---------------------------------------------------------------------------
// Strings and number conversion (fixed English settings: "." decimal point,
// "," thousands separator)

constexpr char DecimalSeparator = '.';
constexpr char ThousandSeparator = ',';

std::string IntToStr(std::int64_t Value);
// Upper-case hexadecimal, at least Digits digits (negative values as 64-bit two's complement).
std::string IntToHex(std::int64_t Value, int Digits);
// Accepts surrounding blanks, a sign, and "$" or "0x" for hexadecimal. Raises
// EConvertError "'<S>' is not a valid integer value".
int StrToInt(const std::string& S);
std::int64_t StrToInt64(const std::string& S);
int StrToIntDef(const std::string& S, int Default);
// Raises EConvertError "'<S>' is not a valid floating point value".
double StrToFloat(const std::string& S);
// 15 significant digits, fixed unless the exponent is 15 or more or below -4 ("1E20", "1E-5").
std::string FloatToStr(double Value);
// Formats by a picture: "0" digit, "#" optional digit, "." decimal point, ","
// thousands grouping, e.g. "0", "0.00", "#,##0", "#,##0.00".
std::string FormatFloat(const std::string& Fmt, double Value);

// One argument of Format.
class TFormatArg {
 public:
  enum TKind { fkInteger, fkFloat, fkString, fkPointer };
  TFormatArg(char V) : FKind(fkString), FString(1, V) {}
  TFormatArg(int V) : FKind(fkInteger), FInt(V) {}
  TFormatArg(unsigned V) : FKind(fkInteger), FInt(V) {}
  TFormatArg(long V) : FKind(fkInteger), FInt(V) {}
  TFormatArg(unsigned long V) : FKind(fkInteger), FInt(static_cast<std::int64_t>(V)) {}
  TFormatArg(long long V) : FKind(fkInteger), FInt(V) {}
  TFormatArg(unsigned long long V) : FKind(fkInteger), FInt(static_cast<std::int64_t>(V)) {}
  TFormatArg(double V) : FKind(fkFloat), FFloat(V) {}
  TFormatArg(const char* V) : FKind(fkString), FString(V ? V : "") {}
  TFormatArg(std::string V) : FKind(fkString), FString(std::move(V)) {}
  TFormatArg(const void* V) : FKind(fkPointer), FInt(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(V))) {}
  TKind Kind() const { return FKind; }
  std::int64_t AsInteger() const { return FInt; }
  double AsFloat() const { return FFloat; }
  const std::string& AsString() const { return FString; }

 private:
  TKind FKind;
  std::int64_t FInt = 0;
  double FFloat = 0;
  std::string FString;
};

// The class library's Format: "%" [index ":"] ["-"] [width] ["." prec] type,
// with width and precision also "*"; types d u e f g n p s x (x upper case)
// and "%%". A mismatch raises EConvertError
// "Format '<Fmt>' invalid or incompatible with argument".
std::string Format(const std::string& Fmt, std::initializer_list<TFormatArg> Args);

// Removes characters up to and including blank (control characters too).
std::string Trim(const std::string& S);
std::string TrimLeft(const std::string& S);
std::string TrimRight(const std::string& S);
// ASCII letters only.
std::string UpperCase(const std::string& S);
std::string LowerCase(const std::string& S);
// Every letter (UTF-8).
std::string AnsiUpperCase(const std::string& S);
std::string AnsiLowerCase(const std::string& S);
// ASCII letters compared without regard to case: <0, 0 or >0.
int CompareText(const std::string& S1, const std::string& S2);
bool SameText(const std::string& S1, const std::string& S2);
int CompareStr(const std::string& S1, const std::string& S2);
// Every letter (UTF-8) compared without regard to case.
int AnsiCompareText(const std::string& S1, const std::string& S2);
bool AnsiSameText(const std::string& S1, const std::string& S2);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
std::string StringReplace(const std::string& S, const std::string& OldPattern,
                          const std::string& NewPattern, TReplaceFlags Flags);
std::string QuotedStr(const std::string& S);

// Text file bytes to UTF-8: UTF-8 when they are valid UTF-8 (a leading byte
// order mark dropped), otherwise read as Windows-1252.
std::string DecodeText(const std::string& Bytes);

// ---------------------------------------------------------------------------
// Dates and times: days since 1899-12-30, the fraction the time of day.

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

// The current local date and time, from the replaceable clock (Services).
TDateTime Now();
TDateTime Date();
TDateTime Time();
// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(Word Year, Word Month, Word Day);
TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec);
void DecodeDate(TDateTime Value, Word& Year, Word& Month, Word& Day);
void DecodeTime(TDateTime Value, Word& Hour, Word& Min, Word& Sec, Word& MSec);
bool IsLeapYear(Word Year);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime Value);

// Number and date forms. The functions above and below without a settings
// argument use fixed English (United States) ones; the overloads taking
// TFormatSettings use the given ones, usually the program's FormatSettings().
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "m/d/yyyy";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string ShortTimeFormat = "h:nn AMPM";
  std::string LongTimeFormat = "h:nn:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
  std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};
// The forms of the user's locale (LC_NUMERIC and LC_TIME, as Qt reads them);
// separators that are not single ASCII characters fall back to English.
TFormatSettings LocaleFormatSettings();
// The program's settings: English until the program seeds them
// (SetFormatSettings(LocaleFormatSettings()) at start); tests pin them.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& Value);

double StrToFloat(const std::string& S, const TFormatSettings& FS);
std::string FloatToStr(double Value, const TFormatSettings& FS);
std::string FormatFloat(const std::string& Fmt, double Value, const TFormatSettings& FS);
std::string FormatDateTime(const std::string& Fmt, TDateTime Value, const TFormatSettings& FS);
// A date in the order of FS.ShortDateFormat with FS.DateSeparator; a time
// with FS.TimeSeparator and FS.TimeAMString/TimePMString.
TDateTime StrToDate(const std::string& S, const TFormatSettings& FS);
TDateTime StrToTime(const std::string& S, const TFormatSettings& FS);
std::string DateToStr(TDateTime Value, const TFormatSettings& FS);
std::string TimeToStr(TDateTime Value, const TFormatSettings& FS);

// Fixed English (United States) settings.
extern const char* const ShortDateFormat;  // "m/d/yyyy"
extern const char* const LongDateFormat;   // "dddd, mmmm d, yyyy"
extern const char* const ShortTimeFormat;  // "h:nn AMPM"
extern const char* const LongTimeFormat;   // "h:nn:ss AMPM"

// Specifiers: c d dd ddd dddd ddddd dddddd m mm mmm mmmm (minutes after h/hh)
// yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : and quoted text.
std::string FormatDateTime(const std::string& Fmt, TDateTime Value);
// Parse the forms DateToStr and TimeToStr write: a date "m/d/yyyy" (or
// "m/d", this year; two-digit years in this century), a time
// "h:nn[:ss[.zzz]]" with an optional "AM"/"PM" (also "h AM"). Raise
// EConvertError "'<S>' is not a valid date" / "... time" / "... date and time".
TDateTime StrToDate(const std::string& S);
TDateTime StrToTime(const std::string& S);
TDateTime StrToDateTime(const std::string& S);
std::string DateToStr(TDateTime Value);
std::string TimeToStr(TDateTime Value);
std::string DateTimeToStr(TDateTime Value);

// ---------------------------------------------------------------------------
// File names and files. Names are UTF-8 paths with "/" separators.

constexpr char PathDelim = '/';
constexpr char PathSep = ':';

std::string IncludeTrailingPathDelimiter(const std::string& S);
// Keeps the root "/".
std::string ExcludeTrailingPathDelimiter(const std::string& S);
// Up to and including the last "/".
std::string ExtractFilePath(const std::string& FileName);
// Up to the last "/", without it (the root stays "/").
std::string ExtractFileDir(const std::string& FileName);
std::string ExtractFileName(const std::string& FileName);
// From the last "." of the name part, dot included; "" when there is none.
std::string ExtractFileExt(const std::string& FileName);
std::string ChangeFileExt(const std::string& FileName, const std::string& Extension);
// Absolute, with "." and ".." resolved by name (links are not followed).
std::string ExpandFileName(const std::string& FileName);

// True for an existing entry that is not a folder.
bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Name);
// Creates the folder and any missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& Dir);
bool CreateDir(const std::string& Dir);
bool RemoveDir(const std::string& Dir);
bool DeleteFile(const std::string& FileName);
// Like the class library: fails when NewName exists. Moves across file systems.
bool RenameFile(const std::string& OldName, const std::string& NewName);
// Copies a file (not a folder) with its permissions and its access and
// modification times; with FailIfExists an existing Dest is kept and the
// call fails. A failed copy leaves no partial Dest behind.
bool CopyFile(const std::string& Source, const std::string& Dest, bool FailIfExists);
// Size in bytes, -1 when the file cannot be examined.
std::int64_t FileSizeByName(const std::string& FileName);

// What a file looked like (size, modification time, identity), to tell
// whether it changed since; Exists is false for anything but a regular file.
struct TFileStamp {
  bool Exists = false;
  std::int64_t Size = 0, MTimeNs = 0, Inode = 0;
  bool operator==(const TFileStamp&) const = default;
};
TFileStamp FileStamp(const std::string& FileName);

// File dates are packed DOS date-times (local time), -1 for none.
int FileAge(const std::string& FileName);
int FileGetDate(int Handle);
TDateTime FileDateToDateTime(int FileDate);
int DateTimeToFileDate(TDateTime Value);

std::string GetCurrentDir();
// The folder for temporary files ($TMPDIR, else /tmp), with a trailing "/".
std::string GetTempDir();
bool SetCurrentDir(const std::string& Dir);
// Raises EInOutError when the folder cannot be entered.
void ChDir(const std::string& Dir);

// Bytes free to the user on the file system holding Path; -1 on failure.
std::int64_t DiskFree(const std::string& Path);
// Total bytes of that file system; -1 on failure.
std::int64_t DiskSize(const std::string& Path);

// File attributes as the class library reports them. Dot-files are hidden,
// files without write permission read-only, regular files carry faArchive.
enum : int {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faAnyFile = 0x3F,
};

// Attributes of one file or folder, -1 when it does not exist.
int FileGetAttr(const std::string& FileName);
// Only faReadOnly has an effect (clears or sets write permission).
int FileSetAttr(const std::string& FileName, int Attr);

struct TSearchRecData;

struct TSearchRec {
  int Time = 0;           // packed DOS date-time
  std::int64_t Size = 0;
  int Attr = 0;
  std::string Name;       // name only, no folder
  int ExcludeAttr = 0;
  TSearchRecData* FindHandle = nullptr;
};

// Lists the entries of Path's folder whose names match Path's last component
// (a mask, matched without regard to case), sorted by name without regard to
// case. Plain files are always listed; hidden files, folders and
// volume/system entries only when Attr asks for them. "." and ".." and
// entries that are neither files nor folders (FIFOs, sockets, devices) are
// never listed. Returns 0 when an entry was found (then FindClose), else an
// error code (2 file not found, 3 path not found).
int FindFirst(const std::string& Path, int Attr, TSearchRec& F);
// The entries of Folder matching any of Masks, each once, chosen and sorted
// as FindFirst does, from one reading of the folder; FoldersOnly keeps only
// folders (files are then not looked at). Error (when given) gets 3 when
// the folder cannot be read.
std::vector<TSearchRec> FindAll(const std::string& Folder, const std::vector<std::string>& Masks, int Attr,
                                bool FoldersOnly = false, int* Error = nullptr);
// Told the folder each FindAll reads, before it reads it (tests count how
// often a folder is listed).
extern std::function<void(const std::string& Folder)> FindAllObserver;
int FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);

// "*" any run, "?" any one character; "*.*" also matches names without a
// dot and "*." names without one; without regard to case.
bool MatchesMask(const std::string& FileName, const std::string& Mask);
