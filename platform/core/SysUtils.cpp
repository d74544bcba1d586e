/*
 * Implements the class library's general routines on POSIX and Qt: the command line, number and
 * date parsing and formatting, ASCII and Unicode string handling, file-name splitting, file
 * operations and folder search. Every locale-dependent conversion reads FS(), which is the
 * thread's TUseSettings override while one is active and a default-constructed TFormatSettings
 * otherwise; each Settings overload installs an override for the length of its call. TDateTime is
 * a double counting days, with the time of day as the fraction. FindAll reads, examines and sorts
 * a whole folder, and FindFirst and FindNext then hand out the saved entries one by one.
 */
#include "platform/core/SysUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QLocale>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/FileNames.h"
#include "platform/core/Services.h"

namespace {

QString Q(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }
std::string S8(const QString& S) { return S.toUtf8().toStdString(); }

// Changes only ASCII letters. Every byte of a multi-byte UTF-8 sequence is 0x80 or above and
// passes through unchanged.
char AsciiUpper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C; }
char AsciiLower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; }

}  // namespace

void Abort() { throw EAbort(); }

// nearbyint follows the current rounding mode, which by default rounds halves to even: Round(2.5)
// is 2 and Round(3.5) is 4.
std::int64_t Round(double Value) { return static_cast<std::int64_t>(std::nearbyint(Value)); }

std::int64_t Trunc(double Value) { return static_cast<std::int64_t>(std::trunc(Value)); }

namespace {

// /proc/self/cmdline holds the arguments, each ended by a zero byte, and each zero pushes the text
// collected so far. An unreadable file gives an empty list.
std::vector<std::string> CommandLine() {
  std::vector<std::string> Args;
  std::FILE* F = std::fopen("/proc/self/cmdline", "rb");
  if (!F) return Args;
  std::string Cur;
  int C;
  while ((C = std::fgetc(F)) != EOF) {
    if (C == 0) {
      Args.push_back(Cur);
      Cur.clear();
    } else {
      Cur += static_cast<char>(C);
    }
  }
  std::fclose(F);
  return Args;
}

}  // namespace

int ParamCount() {
  // Read once per process. The program name is not counted, and the count never goes below 0.
  static const int N = std::max(static_cast<int>(CommandLine().size()) - 1, 0);
  return N;
}

std::string ParamStr(int Index) {
  static const std::vector<std::string> Args = CommandLine();
  // Index 0 prefers the resolved path of the executable and falls back to the first word of the
  // command line when readlink fails. An index out of range gives "".
  if (Index == 0) {
    char Buf[4096];
    ssize_t N = ::readlink("/proc/self/exe", Buf, sizeof Buf - 1);
    if (N > 0) return std::string(Buf, static_cast<size_t>(N));
  }
  return Index >= 0 && static_cast<size_t>(Index) < Args.size() ? Args[static_cast<size_t>(Index)] : std::string();
}

void Sleep(Cardinal Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

// ---------------------------------------------------------------------------
// Numbers

std::string IntToStr(std::int64_t Value) { return std::to_string(Value); }

// Negative values print as their 64-bit pattern, so -1 gives sixteen F's. Digits only pads with
// zeros and never cuts: IntToHex(255, 4) is "00FF" and IntToHex(0x12345, 2) is "12345".
std::string IntToHex(std::int64_t Value, int Digits) {
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%llX", static_cast<unsigned long long>(Value));
  std::string R = Buf;
  if (Digits > static_cast<int>(R.size())) R.insert(0, static_cast<size_t>(Digits) - R.size(), '0');
  return R;
}

namespace {

// Accepts blanks around the number, an optional sign, then "$" or "0x" for hexadecimal, and digits
// only up to the end. A sign may come before the prefix, so "-$10" gives -16. Anything else,
// including an empty digit run, fails.
bool TryStrToInt64(const std::string& S, std::int64_t& Out) {
  std::string T = Trim(S);
  size_t I = 0;
  bool Neg = false;
  if (I < T.size() && (T[I] == '+' || T[I] == '-')) Neg = T[I++] == '-';
  int Base = 10;
  if (I < T.size() && T[I] == '$') {
    Base = 16;
    ++I;
  } else if (I + 1 < T.size() && T[I] == '0' && (T[I + 1] == 'x' || T[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  if (I >= T.size()) return false;
  unsigned long long V = 0;
  // In decimal a negative number may reach 2^63 in magnitude, one more than a positive one. In
  // hexadecimal the whole 64-bit pattern is allowed, so "$FFFFFFFFFFFFFFFF" reads as -1 after the
  // final cast.
  const unsigned long long Limit = Base == 10 ? (Neg ? 9223372036854775808ull : 9223372036854775807ull)
                                              : 0xFFFFFFFFFFFFFFFFull;
  for (; I < T.size(); ++I) {
    int D;
    char C = T[I];
    if (C >= '0' && C <= '9') D = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f') D = C - 'a' + 10;
    else if (Base == 16 && C >= 'A' && C <= 'F') D = C - 'A' + 10;
    else return false;
    // Tests V * Base + D <= Limit without overflowing. Positive decimal example: with V =
    // 922337203685477580, a digit 7 passes because (Limit - 7) / 10 equals V, while a digit 8
    // fails because (Limit - 8) / 10 is one less than V.
    if (V > (Limit - static_cast<unsigned long long>(D)) / static_cast<unsigned long long>(Base)) return false;
    V = V * static_cast<unsigned long long>(Base) + static_cast<unsigned long long>(D);
  }
  // Unsigned negation wraps, so a magnitude of 2^63 becomes INT64_MIN.
  Out = Neg ? static_cast<std::int64_t>(0 - V) : static_cast<std::int64_t>(V);
  return true;
}

bool TryStrToInt(const std::string& S, int& Out) {
  std::int64_t V;
  if (!TryStrToInt64(S, V)) return false;
  // Hexadecimal may name the 32-bit pattern ("$FFFFFFFF" is -1).
  bool Hex = S.find_first_of("$xX") != std::string::npos;
  // "$FFFFFFFF" reads as 4294967295 and becomes -1, and "$80000000" becomes INT32_MIN. A decimal
  // value outside int fails without raising.
  if (Hex && V >= 0 && V <= 0xFFFFFFFFll) V = static_cast<std::int32_t>(static_cast<std::uint32_t>(V));
  if (V < INT32_MIN || V > INT32_MAX) return false;
  Out = static_cast<int>(V);
  return true;
}

}  // namespace

int StrToInt(const std::string& S) {
  int V;
  if (!TryStrToInt(S, V)) throw EConvertError("'" + S + "' is not a valid integer value");
  return V;
}

std::int64_t StrToInt64(const std::string& S) {
  std::int64_t V;
  if (!TryStrToInt64(S, V)) throw EConvertError("'" + S + "' is not a valid integer value");
  return V;
}

int StrToIntDef(const std::string& S, int Default) {
  int V;
  return TryStrToInt(S, V) ? V : Default;
}

namespace {
const TFormatSettings& EnglishSettings() {
  static const TFormatSettings S;
  return S;
}
// The settings of the conversion running on this thread.
thread_local const TFormatSettings* CurrentSettings = nullptr;
// The settings every locale-dependent conversion in this file reads.
const TFormatSettings& FS() { return CurrentSettings ? *CurrentSettings : EnglishSettings(); }
// Sets the thread's settings for one scope and puts back the earlier pointer when it ends, so
// nested overloads each restore their caller's settings. It keeps only a pointer, so Settings must
// live through the call.
struct TUseSettings {
  const TFormatSettings* Saved;
  explicit TUseSettings(const TFormatSettings& S) : Saved(CurrentSettings) { CurrentSettings = &S; }
  ~TUseSettings() { CurrentSettings = Saved; }
};
// The program-wide copy that FormatSettings returns and SetFormatSettings overwrites.
TFormatSettings& ProgramSettings() {
  static TFormatSettings S;
  return S;
}
}  // namespace

const TFormatSettings& FormatSettings() { return ProgramSettings(); }
void SetFormatSettings(const TFormatSettings& Value) { ProgramSettings() = Value; }

double StrToFloat(const std::string& S) {
  std::string T = Trim(S);
  const char Dec = FS().DecimalSeparator;
  // With ',' as the separator, "1,5" reads as 1.5 while "1.5" is rejected through the "x". The
  // thousand separator is never accepted.
  if (Dec != '.') {
    // The locale's separator stands for the point; a point is not a number's.
    if (T.find('.') != std::string::npos) T = "x";
    std::replace(T.begin(), T.end(), Dec, '.');
  }
  // Decimal notation only: no hexadecimal floats, infinities or NaNs.
  bool Ok = !T.empty() && T.find_first_not_of("0123456789+-.eE") == std::string::npos;
  double V = 0;
  if (Ok) {
    errno = 0;
    char* End = nullptr;
    // strtod must use up the whole text. ERANGE rejects values too large for a double, so "1e400"
    // fails.
    V = std::strtod(T.c_str(), &End);
    Ok = End == T.c_str() + T.size() && errno != ERANGE;
  }
  if (!Ok) throw EConvertError("'" + S + "' is not a valid floating point value");
  return V;
}

namespace {

// Decimal digits of Value rounded to Precision significant digits: the
// digits (trailing zeros removed) and the exponent of the first digit.
void SignificantDigits(double Value, int Precision, std::string& Digits, int& Exponent) {
  char Buf[64];
  // For 1234.5 and Precision 3, "%.2e" gives "1.23e+03", so Digits is "123" and Exponent is 3. For
  // 0.5 and Precision 15, Digits is "5" and Exponent is -1 once the zeros are trimmed.
  std::snprintf(Buf, sizeof Buf, "%.*e", Precision - 1, std::fabs(Value));
  // Buf is "d.ddddde+XX".
  Digits.clear();
  const char* P = Buf;
  for (; *P && *P != 'e'; ++P)
    if (*P != '.') Digits += *P;
  Exponent = std::atoi(P + 1);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
}

std::string GeneralFloat(double Value, int Precision) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";
  std::string Digits;
  int Exp;
  SignificantDigits(Value, Precision, Digits, Exp);
  std::string R = Value < 0 ? "-" : "";
  // Exponent form applies from Exp >= Precision or Exp < -4 on. With Precision 15: 1e15 gives
  // "1E15" (no plus sign), 0.000012 gives "1.2E-5", 0.00012 gives "0.00012", 1200 is padded to
  // "1200", and 1234.5 gives "1234.5".
  if (Exp >= Precision || Exp < -5 + 1) {
    R += Digits[0];
    if (Digits.size() > 1) R += "." + Digits.substr(1);
    R += "E" + std::to_string(Exp);
  } else if (Exp < 0) {
    R += "0." + std::string(static_cast<size_t>(-Exp - 1), '0') + Digits;
  } else {
    if (Digits.size() <= static_cast<size_t>(Exp) + 1) {
      R += Digits + std::string(static_cast<size_t>(Exp) + 1 - Digits.size(), '0');
    } else {
      R += Digits.substr(0, static_cast<size_t>(Exp) + 1) + "." + Digits.substr(static_cast<size_t>(Exp) + 1);
    }
  }
  return R;
}

std::string FixedFloat(double Value, int Decimals) {
  char Buf[400];
  // Decimals are clamped to 0..18. The buffer holds the widest %f of a double, about 309 integer
  // digits, plus 18 decimals.
  std::snprintf(Buf, sizeof Buf, "%.*f", std::clamp(Decimals, 0, 18), Value);
  std::string R = Buf;
  // No "-0": a value that rounds to zero has no sign.
  if (R[0] == '-' && R.find_first_of("123456789") == std::string::npos) R.erase(0, 1);
  return R;
}

// Puts the thousand separator after each digit that leaves a multiple of three integer digits to
// its right. With ',' as the separator, "-1234567.89" gives "-1,234,567.89". The decimal part is
// copied unchanged.
std::string GroupThousands(const std::string& Fixed) {
  size_t Start = Fixed[0] == '-' ? 1 : 0;
  size_t Dot = Fixed.find('.');
  size_t IntEnd = Dot == std::string::npos ? Fixed.size() : Dot;
  std::string R = Fixed.substr(0, Start);
  for (size_t I = Start; I < IntEnd; ++I) {
    R += Fixed[I];
    size_t Left = IntEnd - I - 1;
    if (Left > 0 && Left % 3 == 0) R += FS().ThousandSeparator;
  }
  return R + Fixed.substr(IntEnd);
}

}  // namespace

std::string FloatToStr(double Value) {
  std::string R = GeneralFloat(Value, 15);
  // Fifteen significant digits, with the point replaced by the locale's separator.
  if (FS().DecimalSeparator != '.') std::replace(R.begin(), R.end(), '.', FS().DecimalSeparator);
  return R;
}

std::string FormatFloat(const std::string& Fmt, double Value) {
  // The section for this value: "pos;neg;zero".
  std::vector<std::string> Sections;
  size_t Start = 0;
  // Every ';' splits, so a format has at most three useful sections. A negative value uses the
  // second section and is negated, because that section supplies its own sign. The zero section
  // applies when the value is exactly 0 before rounding.
  for (size_t I = 0; I <= Fmt.size(); ++I)
    if (I == Fmt.size() || Fmt[I] == ';') {
      Sections.push_back(Fmt.substr(Start, I - Start));
      Start = I + 1;
    }
  std::string Sec = Sections[0];
  bool NegSection = false;
  if (Value < 0 && Sections.size() > 1 && !Sections[1].empty()) {
    Sec = Sections[1];
    NegSection = true;
  }
  if (Value == 0 && Sections.size() > 2 && !Sections[2].empty()) Sec = Sections[2];
  // Picture: the first run of 0 # , . is the number; text around it is kept.
  size_t First = Sec.find_first_of("0#,.");
  // A section without picture characters is returned as literal text.
  if (First == std::string::npos) return Sec;
  size_t Last = Sec.find_last_of("0#,.");
  std::string Pic = Sec.substr(First, Last - First + 1);
  bool Group = false;
  int MinInt = 0, MinDec = 0, MaxDec = 0;
  bool AfterDot = false;
  // Group is set only by a ',' before the dot. MinInt counts the '0's before the dot, MaxDec
  // counts every digit place after it, and MinDec ends at the last '0' after it. "#,##0.00" gives
  // Group, MinInt 1, MinDec 2, MaxDec 2.
  for (char C : Pic) {
    if (C == '.') AfterDot = true;
    else if (C == ',') Group = Group || !AfterDot;
    else if (AfterDot) {
      ++MaxDec;
      if (C == '0') MinDec = MaxDec;
    } else if (C == '0') ++MinInt;
  }
  double V = NegSection ? -Value : Value;
  std::string Num = FixedFloat(V, MaxDec);
  // Optional decimals ("#") are dropped when zero.
  if (MaxDec > MinDec) {
    // "0.##" with 2.5 prints "2.50" and trims to "2.5". With 2 it prints "2.00", which trims
    // through "2." to "2".
    while (MaxDec > MinDec && Num.back() == '0') {
      Num.pop_back();
      --MaxDec;
    }
    if (Num.back() == '.') Num.pop_back();
  }
  bool Neg = Num[0] == '-';
  if (Neg) Num.erase(0, 1);
  size_t Dot = Num.find('.');
  std::string IntPart = Num.substr(0, Dot);
  std::string DecPart = Dot == std::string::npos ? "" : Num.substr(Dot);
  // With no '0' before the dot, a zero integer part vanishes: "#.00" with 0.5 gives ".50".
  if (IntPart == "0" && MinInt == 0) IntPart.clear();
  if (static_cast<int>(IntPart.size()) < MinInt) IntPart.insert(0, static_cast<size_t>(MinInt) - IntPart.size(), '0');
  std::string Out = IntPart + DecPart;
  // "#,##0.00" with 1234.5 gives "1,234.50". Grouping works while the point is still '.', and
  // rfind finds the decimal point even when the thousand separator is itself '.'.
  if (Group && !IntPart.empty()) Out = GroupThousands(Out);
  if (!DecPart.empty() && FS().DecimalSeparator != '.') Out[Out.rfind('.')] = FS().DecimalSeparator;
  // The sign goes before the section's leading text: "Cost 0" with -5 gives "-Cost 5".
  return (Neg ? "-" : "") + Sec.substr(0, First) + Out + Sec.substr(Last + 1);
}

// Handles %[index:][-][width][.precision]type, where type is one of d u x p s e f g n in either
// case, and "%%" is a literal percent sign. '*' takes the width or precision from the next integer
// argument. Each argument's kind must match its type exactly, and a missing argument or an unknown
// type raises EConvertError.
std::string Format(const std::string& Fmt, std::initializer_list<TFormatArg> Args) {
  auto Invalid = [&]() { return EConvertError("Format '" + Fmt + "' invalid or incompatible with argument"); };
  const TFormatArg* A = Args.begin();
  size_t ArgCount = Args.size();
  size_t Next = 0;
  std::string R;
  size_t I = 0;
  auto ReadNumber = [&](int& Out) -> bool {
    if (I < Fmt.size() && Fmt[I] == '*') {
      ++I;
      if (Next >= ArgCount || A[Next].Kind() != TFormatArg::fkInteger) throw Invalid();
      Out = static_cast<int>(A[Next++].AsInteger());
      return true;
    }
    if (I >= Fmt.size() || Fmt[I] < '0' || Fmt[I] > '9') return false;
    Out = 0;
    while (I < Fmt.size() && Fmt[I] >= '0' && Fmt[I] <= '9') {
      // Literal widths and precisions stop growing at 100000.
      Out = std::min(Out * 10 + (Fmt[I] - '0'), 100000);
      ++I;
    }
    return true;
  };
  while (I < Fmt.size()) {
    char C = Fmt[I++];
    if (C != '%') {
      R += C;
      continue;
    }
    if (I < Fmt.size() && Fmt[I] == '%') {
      R += '%';
      ++I;
      continue;
    }
    int Width = -1, Prec = -1, N;
    bool Left = false;
    size_t Mark = I;
    // A number followed by ':' is an argument index, and later specifiers continue after it: "%1:s
    // %0:s" with "a", "b" gives "b a". Otherwise the scan goes back to Mark and the number is read
    // again as the width.
    if (I < Fmt.size() && Fmt[I] != '*' && ReadNumber(N)) {
      if (I < Fmt.size() && Fmt[I] == ':') {
        Next = static_cast<size_t>(std::max(N, 0));
        ++I;
      } else {
        I = Mark;  // it was the width; read it again below
      }
    }
    if (I < Fmt.size() && Fmt[I] == '-') {
      Left = true;
      ++I;
    }
    ReadNumber(Width);
    if (I < Fmt.size() && Fmt[I] == '.') {
      ++I;
      // A dot with no digits means precision 0.
      if (!ReadNumber(Prec)) Prec = 0;
    }
    if (I >= Fmt.size() || Next >= ArgCount) throw Invalid();
    char T = AsciiLower(Fmt[I++]);
    const TFormatArg& Arg = A[Next++];
    std::string Out;
    switch (T) {
      case 'd':
      case 'u': {
        if (Arg.Kind() != TFormatArg::fkInteger) throw Invalid();
        std::int64_t V = Arg.AsInteger();
        // %u shows a negative value as its 32-bit unsigned value, so -1 gives 4294967295.
        if (T == 'u' && V < 0) V = static_cast<std::int64_t>(static_cast<std::uint32_t>(V));
        // Negating through unsigned keeps INT64_MIN intact. Precision sets a minimum digit count
        // before the sign: "%.3d" with -7 gives "-007".
        std::string Digits = std::to_string(V < 0 ? -static_cast<unsigned long long>(V) : static_cast<unsigned long long>(V));
        if (Prec > static_cast<int>(Digits.size())) Digits.insert(0, static_cast<size_t>(Prec) - Digits.size(), '0');
        Out = (V < 0 ? "-" : "") + Digits;
        break;
      }
      case 'x': {
        if (Arg.Kind() != TFormatArg::fkInteger) throw Invalid();
        std::int64_t V = Arg.AsInteger();
        // A negative 32-bit value shows its 32-bit pattern.
        if (V < 0 && V >= INT32_MIN) V = static_cast<std::uint32_t>(V);
        Out = IntToHex(V, std::max(Prec, 0));
        break;
      }
      case 'p': {
        if (Arg.Kind() != TFormatArg::fkPointer) throw Invalid();
        Out = IntToHex(Arg.AsInteger(), 8);
        break;
      }
      case 's': {
        if (Arg.Kind() != TFormatArg::fkString) throw Invalid();
        Out = Arg.AsString();
        // Precision keeps at most that many bytes of the string.
        if (Prec >= 0 && static_cast<size_t>(Prec) < Out.size()) Out.resize(static_cast<size_t>(Prec));
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n': {
        double V;
        if (Arg.Kind() == TFormatArg::fkFloat) V = Arg.AsFloat();
        else throw Invalid();
        // f and n default to 2 decimals, and n also groups thousands. For g, a precision of 0 or
        // one above 18 means 15.
        if (T == 'f') Out = FixedFloat(V, Prec < 0 ? 2 : Prec);
        else if (T == 'n') Out = GroupThousands(FixedFloat(V, Prec < 0 ? 2 : Prec));
        else if (T == 'g') Out = GeneralFloat(V, Prec <= 0 || Prec > 18 ? 15 : Prec);
        else {
          // d.ddd...E+ddd with Prec significant digits (15 by default).
          int P = Prec <= 0 || Prec > 18 ? 15 : Prec;
          char Buf[64];
          std::snprintf(Buf, sizeof Buf, "%.*E", P - 1, V);
          std::string S = Buf;
          size_t E = S.find('E');
          std::string Mant = S.substr(0, E);
          int Ex = std::atoi(S.c_str() + E + 1);
          char ExBuf[16];
          // The exponent always has a sign and at least three digits: 1234.5 with "%.3e" gives
          // "1.23E+003".
          std::snprintf(ExBuf, sizeof ExBuf, "E%c%03d", Ex < 0 ? '-' : '+', std::abs(Ex));
          Out = Mant + ExBuf;
        }
        break;
      }
      default:
        throw Invalid();
    }
    // Width only pads with blanks, on the right when '-' was given, and never cuts the text.
    if (Width > static_cast<int>(Out.size())) {
      std::string Pad(static_cast<size_t>(Width) - Out.size(), ' ');
      Out = Left ? Out + Pad : Pad + Out;
    }
    R += Out;
  }
  return R;
}

// ---------------------------------------------------------------------------
// Strings

std::string TrimLeft(const std::string& S) {
  // Strips every byte up to ' ', control characters included. Bytes from 0x80 up count as text
  // because of the unsigned cast.
  size_t I = 0;
  while (I < S.size() && static_cast<unsigned char>(S[I]) <= ' ') ++I;
  return S.substr(I);
}

std::string TrimRight(const std::string& S) {
  size_t N = S.size();
  while (N > 0 && static_cast<unsigned char>(S[N - 1]) <= ' ') --N;
  return S.substr(0, N);
}

std::string Trim(const std::string& S) { return TrimLeft(TrimRight(S)); }

// ASCII letters only. AnsiUpperCase and AnsiLowerCase below change case through Qt across Unicode.
std::string UpperCase(const std::string& S) {
  std::string R = S;
  for (char& C : R) C = AsciiUpper(C);
  return R;
}

std::string LowerCase(const std::string& S) {
  std::string R = S;
  for (char& C : R) C = AsciiLower(C);
  return R;
}

std::string AnsiUpperCase(const std::string& S) { return S8(Q(S).toUpper()); }
std::string AnsiLowerCase(const std::string& S) { return S8(Q(S).toLower()); }

// Compares bytes after ASCII upper-casing and returns the first difference: "abc" against "ABD"
// gives 'C' - 'D', that is -1. When one string is a prefix of the other, the shorter one sorts
// first.
int CompareText(const std::string& S1, const std::string& S2) {
  size_t N = std::min(S1.size(), S2.size());
  for (size_t I = 0; I < N; ++I) {
    int D = static_cast<unsigned char>(AsciiUpper(S1[I])) - static_cast<unsigned char>(AsciiUpper(S2[I]));
    if (D) return D;
  }
  return static_cast<int>(S1.size()) - static_cast<int>(S2.size());
}

bool SameText(const std::string& S1, const std::string& S2) {
  // Comparing sizes first saves the loop for strings of different lengths.
  return S1.size() == S2.size() && CompareText(S1, S2) == 0;
}

int CompareStr(const std::string& S1, const std::string& S2) { return S1.compare(S2); }

namespace {

// S as text for comparing: a byte that is not part of valid UTF-8 becomes a
// lone surrogate of its own (U+DC00 + the byte), which no letter folds to,
// so that two names differing in such bytes never compare equal.
QString ComparableText(const std::string& S) {
  // Utf8SequenceLength returning 0 marks a byte that starts no valid sequence. Such a byte alone,
  // say 0xE9, becomes U+DCE9.
  if (IsValidUtf8(S)) return Q(S);
  QString R;
  for (std::size_t I = 0; I < S.size();) {
    const std::size_t N = Utf8SequenceLength(S, I);
    if (N) R += Q(S.substr(I, N));
    else R += QChar(char16_t(0xDC00 + static_cast<unsigned char>(S[I])));
    I += N ? N : 1;
  }
  return R;
}

}  // namespace

int AnsiCompareText(const std::string& S1, const std::string& S2) {
  // Qt compares case-insensitively over Unicode, and only the sign of the result is meaningful.
  return QString::compare(ComparableText(S1), ComparableText(S2), Qt::CaseInsensitive);
}

bool AnsiSameText(const std::string& S1, const std::string& S2) { return AnsiCompareText(S1, S2) == 0; }

std::string StringReplace(const std::string& S, const std::string& OldPattern, const std::string& NewPattern,
                          TReplaceFlags Flags) {
  if (OldPattern.empty()) return S;
  // Upper-casing only ASCII keeps Hay the same length as S, so a match found in Hay copies the
  // original text of S around it. StringReplace("aXbx", "x", "-", rfReplaceAll | rfIgnoreCase)
  // gives "a-b-". Matches never overlap and are found left to right.
  std::string Hay = (Flags & rfIgnoreCase) ? UpperCase(S) : S;
  std::string Needle = (Flags & rfIgnoreCase) ? UpperCase(OldPattern) : OldPattern;
  std::string R;
  size_t From = 0;
  while (true) {
    size_t At = Hay.find(Needle, From);
    if (At == std::string::npos) break;
    R += S.substr(From, At - From) + NewPattern;
    From = At + Needle.size();
    if (!(Flags & rfReplaceAll)) break;
  }
  return R + S.substr(From);
}

// "it's" gives "'it''s'".
std::string QuotedStr(const std::string& S) { return "'" + StringReplace(S, "'", "''", rfReplaceAll) + "'"; }

std::string DecodeText(const std::string& Bytes) {
  std::string_view B = Bytes;
  if (B.size() >= 3 && B.substr(0, 3) == "\xEF\xBB\xBF") B.remove_prefix(3);
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString Text = Utf8.decode(QByteArrayView(B.data(), static_cast<qsizetype>(B.size())));
  // Valid UTF-8 comes back as its own bytes, without the prefix removed above.
  if (!Utf8.hasError()) return std::string(B);
  // Windows-1252: Latin-1 except 0x80..0x9F (five of those are unassigned and stay control characters).
  static const char16_t High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  QString R;
  R.reserve(static_cast<qsizetype>(Bytes.size()));
  // Bytes below 0x80 and from 0xA0 up map to the same code point, and each byte from 0x80 to 0x9F
  // is looked up in High.
  for (unsigned char C : Bytes) R += QChar(C >= 0x80 && C < 0xA0 ? High[C - 0x80] : char16_t(C));
  return S8(R);
}

// ---------------------------------------------------------------------------
// Dates and times

const char* const ShortDateFormat = "m/d/yyyy";
const char* const LongDateFormat = "dddd, mmmm d, yyyy";
const char* const ShortTimeFormat = "h:nn AMPM";
const char* const LongTimeFormat = "h:nn:ss AMPM";

namespace {

// Days from 1970-01-01 for a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t Y, unsigned M, unsigned D) {
  // Counts from March, so a leap day ends a year; January and February count as months 13 and 14
  // of the year before. Era is a 400-year cycle of 146097 days, and Yoe, Doy and Doe are the year,
  // day of year and day within that cycle.
  Y -= M <= 2;
  const std::int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const unsigned Yoe = static_cast<unsigned>(Y - Era * 400);
  const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + static_cast<std::int64_t>(Doe) - 719468;
}

void CivilFromDays(std::int64_t Z, std::int64_t& Y, unsigned& M, unsigned& D) {
  // Reverses DaysFromCivil with the same 400-year cycles and March-based years, then turns months
  // back to January-based.
  Z += 719468;
  const std::int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const unsigned Doe = static_cast<unsigned>(Z - Era * 146097);
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  Y = static_cast<std::int64_t>(Yoe) + Era * 400;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const unsigned Mp = (5 * Doy + 2) / 153;
  D = Doy - (153 * Mp + 2) / 5 + 1;
  M = Mp < 10 ? Mp + 3 : Mp - 9;
  Y += M <= 2;
}

// 1899-12-30 is day 0 of TDateTime.
constexpr std::int64_t DateDelta = -25569;  // DaysFromCivil(1899, 12, 30)

const char* const LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
const char* const ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Milliseconds of the day; a negative date's time is its fraction's magnitude.
std::int64_t TimeOfDayMs(TDateTime Value) {
  // The cap keeps rounding from ever giving a whole day. 'c' in FormatDateTime uses this to decide
  // whether the time is printed.
  double Frac = std::fabs(Value - std::trunc(Value));
  std::int64_t Ms = static_cast<std::int64_t>(std::llround(Frac * MSecsPerDay));
  return std::min<std::int64_t>(Ms, 86399999);
}

std::int64_t DayNumber(TDateTime Value) {
  // Rounding the time to a millisecond may carry into the next day.
  double Frac = std::fabs(Value - std::trunc(Value));
  std::int64_t Day = static_cast<std::int64_t>(std::trunc(Value));
  // 1.9999999999 rounds its time to a full day and so counts as day 2. -1.9999999999 counts as day
  // -2. DecodeTime wraps that same case to 0:00, so the date and time agree.
  if (std::llround(Frac * MSecsPerDay) >= 86400000) Day += Value < 0 ? -1 : 1;
  return Day;
}

}  // namespace

// Gregorian rule: a year divisible by 100 is a leap year only when it is also divisible by 400.
bool IsLeapYear(Word Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

TDateTime EncodeDate(Word Year, Word Month, Word Day) {
  static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Raises EConvertError for a year outside 1..9999, a month outside 1..12, or a day past the
  // month's end. February 29 is allowed only in a leap year.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > Days[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0))
    throw EConvertError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(Year, Month, Day) - DateDelta);
}

TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec) {
  // Each field is checked against its own range, so no field carries into the next one; the result
  // is the fraction of a day.
  if (Hour >= 24 || Min >= 60 || Sec >= 60 || MSec >= 1000) throw EConvertError("Invalid argument to time encode");
  return ((Hour * 3600.0 + Min * 60.0 + Sec) * 1000.0 + MSec) / MSecsPerDay;
}

void DecodeDate(TDateTime Value, Word& Year, Word& Month, Word& Day) {
  std::int64_t Y;
  unsigned M, D;
  CivilFromDays(DayNumber(Value) + DateDelta, Y, M, D);
  // The decoded year is clamped into Word's range.
  Year = static_cast<Word>(std::clamp<std::int64_t>(Y, 0, 65535));
  Month = static_cast<Word>(M);
  Day = static_cast<Word>(D);
}

void DecodeTime(TDateTime Value, Word& Hour, Word& Min, Word& Sec, Word& MSec) {
  // A negative value uses the size of its fraction, so -1.25 decodes as 6:00.
  std::int64_t Ms = std::llround(std::fabs(Value - std::trunc(Value)) * MSecsPerDay) % 86400000;
  Hour = static_cast<Word>(Ms / 3600000);
  Min = static_cast<Word>(Ms / 60000 % 60);
  Sec = static_cast<Word>(Ms / 1000 % 60);
  MSec = static_cast<Word>(Ms % 1000);
}

int DayOfWeek(TDateTime Value) {
  // Day 0 (1899-12-30) was a Saturday.
  std::int64_t D = (DayNumber(Value) + 6) % 7;
  if (D < 0) D += 7;
  return static_cast<int>(D) + 1;
}

// Goes through Services() so that a test can set the clock. Date truncates toward zero.
TDateTime Now() { return Services().Now(); }
TDateTime Date() { return std::trunc(Now()); }
TDateTime Time() {
  TDateTime N = Now();
  return N - std::trunc(N);
}

std::string FormatDateTime(const std::string& Fmt, TDateTime Value) {
  Word Y, Mo, D, H, Mi, S, Ms;
  DecodeDate(Value, Y, Mo, D);
  DecodeTime(Value, H, Mi, S, Ms);
  auto Two = [](int V) {
    char B[8];
    std::snprintf(B, sizeof B, "%02d", V);
    return std::string(B);
  };
  // Whether a 12-hour clock applies: any am/pm specifier in the format.
  std::string Lower = LowerCase(Fmt);
  // The 12-hour clock is chosen for the whole format as soon as any am/pm marker appears anywhere
  // in it.
  bool Clock12 = Lower.find("am/pm") != std::string::npos || Lower.find("a/p") != std::string::npos ||
                 Lower.find("ampm") != std::string::npos;
  std::string R;
  bool LastWasHour = false;
  size_t I = 0;
  auto Run = [&](char C) {
    size_t N = 0;
    while (I + N < Fmt.size() && AsciiLower(Fmt[I + N]) == C) ++N;
    return N;
  };
  while (I < Fmt.size()) {
    char C = Fmt[I];
    char L = AsciiLower(C);
    if (C == '"' || C == '\'') {
      // Quoted text is copied as it is; a quote that is never closed runs to the end of the
      // format.
      size_t End = Fmt.find(C, I + 1);
      if (End == std::string::npos) End = Fmt.size();
      R += Fmt.substr(I + 1, End - I - 1);
      I = End + 1;
      continue;
    }
    if (L == 'c') {
      R += FormatDateTime(FS().ShortDateFormat, Value);
      // The time follows only when it is not exactly midnight.
      if (TimeOfDayMs(Value) != 0) R += " " + FormatDateTime(FS().LongTimeFormat, Value);
      ++I;
      continue;
    }
    if (L == 'd') {
      size_t N = Run('d');
      int Wd = DayOfWeek(Value) - 1;
      if (N == 1) R += std::to_string(D);
      else if (N == 2) R += Two(D);
      else if (N == 3) R += FS().ShortDayNames[Wd];
      else if (N == 4) R += FS().LongDayNames[Wd];
      else if (N == 5) R += FormatDateTime(FS().ShortDateFormat, Value);
      else R += FormatDateTime(FS().LongDateFormat, Value);
      // A run of d longer than six uses six and starts again, so "ddddddd" gives the long date
      // followed by the day number.
      I += std::min<size_t>(N, 6);
      continue;
    }
    if (L == 'y') {
      size_t N = Run('y');
      // One or two y give two digits. Three or more give the full year without padding.
      R += N <= 2 ? Two(Y % 100) : std::to_string(Y);
      I += N;
      continue;
    }
    if (L == 'm') {
      size_t N = Run('m');
      // Only a run of m or n clears LastWasHour, so the mm in "hh:mm" is minutes.
      if (LastWasHour && N <= 2) R += N == 1 ? std::to_string(Mi) : Two(Mi);
      else if (N == 1) R += std::to_string(Mo);
      else if (N == 2) R += Two(Mo);
      else if (N == 3) R += FS().ShortMonthNames[Mo - 1];
      else R += FS().LongMonthNames[Mo - 1];
      I += std::min<size_t>(N, 4);
      LastWasHour = false;
      continue;
    }
    if (L == 'h') {
      size_t N = Run('h');
      int Hour = H;
      // Hour 0 shows as 12 and hour 13 shows as 1.
      if (Clock12) Hour = H % 12 == 0 ? 12 : H % 12;
      R += N == 1 ? std::to_string(Hour) : Two(Hour);
      I += std::min<size_t>(N, 2);
      LastWasHour = true;
      continue;
    }
    if (L == 'n' || L == 's') {
      size_t N = Run(L);
      int V = L == 'n' ? Mi : S;
      R += N == 1 ? std::to_string(V) : Two(V);
      I += std::min<size_t>(N, 2);
      if (L == 'n') LastWasHour = false;
      continue;
    }
    if (L == 'z') {
      size_t N = Run('z');
      char B[8];
      // One or two z print the milliseconds as they are; three print them padded to three digits.
      std::snprintf(B, sizeof B, N >= 3 ? "%03d" : "%d", Ms);
      R += B;
      I += std::min<size_t>(N, 3);
      continue;
    }
    if (L == 't') {
      size_t N = Run('t');
      // t gives the short time form and tt the long one.
      R += FormatDateTime(N >= 2 ? FS().LongTimeFormat : FS().ShortTimeFormat, Value);
      I += std::min<size_t>(N, 2);
      continue;
    }
    if (L == 'a') {
      if (Lower.compare(I, 5, "am/pm") == 0) {
        std::string T = H < 12 ? "am" : "pm";
        // The case of the first letter sets the case of the output: "AM/PM" gives "AM", "am/pm"
        // gives "am". "ampm" uses the locale's strings as they are.
        if (C == 'A') T = UpperCase(T);
        R += T;
        I += 5;
        continue;
      }
      if (Lower.compare(I, 3, "a/p") == 0) {
        R += H < 12 ? (C == 'A' ? "A" : "a") : (C == 'A' ? "P" : "p");
        I += 3;
        continue;
      }
      if (Lower.compare(I, 4, "ampm") == 0) {
        R += H < 12 ? FS().TimeAMString : FS().TimePMString;
        I += 4;
        continue;
      }
    }
    // An 'a' starting no marker falls through to here as a literal.
    if (C == '/') R += FS().DateSeparator;
    else if (C == ':') R += FS().TimeSeparator;
    else R += C;
    ++I;
  }
  return R;
}

namespace {

// Each token skips blanks first. Number reads at most MaxDigits digits, so "123456" with 4 gives
// 1234 and leaves "56". S is kept by reference, so the string must outlive the scanner.
struct TScanner {
  const std::string& S;
  size_t I = 0;
  void Blanks() {
    while (I < S.size() && S[I] == ' ') ++I;
  }
  bool Number(int& Out, int MaxDigits = 4) {
    Blanks();
    size_t Start = I;
    Out = 0;
    while (I < S.size() && S[I] >= '0' && S[I] <= '9' && I - Start < static_cast<size_t>(MaxDigits))
      Out = Out * 10 + (S[I++] - '0');
    return I > Start;
  }
  bool Char(char C) {
    Blanks();
    if (I < S.size() && S[I] == C) {
      ++I;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    Blanks();
    return I == S.size();
  }
};

// The order of day, month and year in the short date form: "mdy", "dmy", "ymd".
std::string DateOrder() {
  // "dd.mm.yyyy" gives "dmy". A format lacking one of the three letters gives "mdy".
  std::string Order;
  for (char C : LowerCase(FS().ShortDateFormat))
    if ((C == 'd' || C == 'm' || C == 'y') && Order.find(C) == std::string::npos) Order += C;
  return Order.size() == 3 ? Order : "mdy";
}

bool ScanDate(TScanner& Sc, TDateTime& Out) {
  const std::string Order = DateOrder();
  const char Sep = FS().DateSeparator;
  int Part[3] = {0, 0, 0};
  size_t Digits[3] = {0, 0, 0};
  int Count = 0;
  for (; Count < 3; ++Count) {
    // Reads up to three numbers joined by DateSeparator, with blanks allowed around each. A single
    // number fails below.
    if (Count > 0 && !Sc.Char(Sep)) break;
    Sc.Blanks();
    size_t Start = Sc.I;
    if (!Sc.Number(Part[Count])) return false;
    Digits[Count] = Sc.I - Start;
  }
  // A trailing separator (German "1.2.") is allowed.
  if (Count == 3) Sc.Char(Sep);
  Word CurY, CurM, CurD;
  DecodeDate(Now(), CurY, CurM, CurD);
  int M = 0, D = 0, Y = CurY;
  bool HasYear = false;
  if (Count == 3) {
    for (int K = 0; K < 3; ++K) {
      if (Order[K] == 'm') M = Part[K];
      else if (Order[K] == 'd') D = Part[K];
      else {
        Y = Part[K];
        HasYear = true;
        // A year of two digits or fewer gets the hundreds of the current year added. "024" has
        // three digits and stays year 24.
        if (Digits[K] <= 2) Y += CurY / 100 * 100;
      }
    }
  } else if (Count == 2) {
    // Day and month alone, in their order, this year.
    std::string DM = Order;
    // With two numbers the year's place is removed from the order, and the current year is kept.
    DM.erase(DM.find('y'), 1);
    M = DM[0] == 'm' ? Part[0] : Part[1];
    D = DM[0] == 'm' ? Part[1] : Part[0];
  } else {
    return false;
  }
  (void)HasYear;
  try {
    Out = EncodeDate(static_cast<Word>(Y), static_cast<Word>(M), static_cast<Word>(D));
  } catch (const EConvertError&) {
    return false;
  }
  return Y > 0 && M > 0 && D > 0;
}

bool ScanTime(TScanner& Sc, TDateTime& Out) {
  int H, Mi = 0, Se = 0, Ms = 0;
  // A lone hour needs an AM or PM marker: "3 PM" is accepted, "3" is not. Seconds need minutes,
  // and '.' then up to three digits go into the milliseconds field.
  if (!Sc.Number(H, 2)) return false;
  const char TSep = FS().TimeSeparator;
  bool HasMinutes = Sc.Char(TSep);
  if (HasMinutes) {
    if (!Sc.Number(Mi, 2)) return false;
    if (Sc.Char(TSep)) {
      if (!Sc.Number(Se, 2)) return false;
      if (Sc.Char('.') && !Sc.Number(Ms, 3)) return false;
    }
  }
  Sc.Blanks();
  std::string Rest = UpperCase(Sc.S.substr(Sc.I));
  int Half = -1;  // 0 AM, 1 PM
  const std::string Am = UpperCase(FS().TimeAMString), Pm = UpperCase(FS().TimePMString);
  // The locale's AM and PM are tried first, then the fixed tags, and the first prefix that matches
  // wins. Text after the tag is left for AtEnd to reject.
  for (const std::string& Tag : {Am, Pm, std::string("AM"), std::string("PM"), std::string("A"), std::string("P")})
    if (!Tag.empty() && Rest.compare(0, Tag.size(), Tag) == 0) {
      Half = Tag == Pm || (Tag != Am && Tag[0] == 'P');
      Sc.I += Tag.size();
      break;
    }
  if (!HasMinutes && Half < 0) return false;
  if (Half >= 0) {
    if (H < 1 || H > 12) return false;
    // With a marker the hour must be 1..12: 12 AM becomes 0 and 12 PM stays 12.
    H = H % 12 + (Half ? 12 : 0);
  }
  try {
    Out = EncodeTime(static_cast<Word>(H), static_cast<Word>(Mi), static_cast<Word>(Se), static_cast<Word>(Ms));
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

}  // namespace

TDateTime StrToDate(const std::string& S) {
  TScanner Sc{S};
  TDateTime D;
  // The whole string must be used up, apart from trailing blanks.
  if (!ScanDate(Sc, D) || !Sc.AtEnd()) throw EConvertError("'" + S + "' is not a valid date");
  return D;
}

TDateTime StrToTime(const std::string& S) {
  TScanner Sc{S};
  TDateTime T;
  if (!ScanTime(Sc, T) || !Sc.AtEnd()) throw EConvertError("'" + S + "' is not a valid time");
  return T;
}

TDateTime StrToDateTime(const std::string& S) {
  TScanner Sc{S};
  TDateTime D, T = 0;
  // The time is optional, and without one the result is the date at midnight. If text follows the
  // date, it must be a complete time.
  if (!ScanDate(Sc, D) || (!Sc.AtEnd() && (!ScanTime(Sc, T) || !Sc.AtEnd())))
    throw EConvertError("'" + S + "' is not a valid date and time");
  return D + T;
}

std::string DateToStr(TDateTime Value) { return FormatDateTime(FS().ShortDateFormat, Value); }
std::string TimeToStr(TDateTime Value) { return FormatDateTime(FS().LongTimeFormat, Value); }

double StrToFloat(const std::string& S, const TFormatSettings& Settings) {
  // Each overload installs Settings for the one call and restores the thread's earlier settings
  // when it returns.
  TUseSettings Use(Settings);
  return StrToFloat(S);
}
std::string FloatToStr(double Value, const TFormatSettings& Settings) {
  TUseSettings Use(Settings);
  return FloatToStr(Value);
}
std::string FormatFloat(const std::string& Fmt, double Value, const TFormatSettings& Settings) {
  TUseSettings Use(Settings);
  return FormatFloat(Fmt, Value);
}
std::string FormatDateTime(const std::string& Fmt, TDateTime Value, const TFormatSettings& Settings) {
  TUseSettings Use(Settings);
  return FormatDateTime(Fmt, Value);
}
TDateTime StrToDate(const std::string& S, const TFormatSettings& Settings) {
  TUseSettings Use(Settings);
  return StrToDate(S);
}
TDateTime StrToTime(const std::string& S, const TFormatSettings& Settings) {
  TUseSettings Use(Settings);
  return StrToTime(S);
}
std::string DateToStr(TDateTime Value, const TFormatSettings& Settings) {
  TUseSettings Use(Settings);
  return DateToStr(Value);
}
std::string TimeToStr(TDateTime Value, const TFormatSettings& Settings) {
  TUseSettings Use(Settings);
  return TimeToStr(Value);
}

namespace {
// A Qt date-time pattern in the class library's letters.
std::string FromQtPattern(const QString& Q) {
  // Converts Qt letters run by run: M becomes m, m becomes n, H becomes h, any a, A, p or P run
  // becomes AMPM, t is dropped, and y becomes yy or yyyy. "dd.MM.yyyy" gives "dd.mm.yyyy" and
  // "HH:mm:ss" gives "hh:nn:ss".
  std::string P = Q.toStdString(), R;
  for (size_t I = 0; I < P.size();) {
    char C = P[I];
    size_t N = 1;
    while (I + N < P.size() && P[I + N] == C) ++N;
    std::string Run(N, C);
    switch (C) {
      case 'M': Run = std::string(std::min<size_t>(N, 4), 'm'); break;
      case 'm': Run = std::string(std::min<size_t>(N, 2), 'n'); break;
      case 'H': case 'h': Run = std::string(std::min<size_t>(N, 2), 'h'); break;
      case 'A': case 'a': Run = "AMPM"; break;
      case 'p': case 'P': Run = "AMPM"; break;
      case 't': Run = ""; break;  // time zone: none here
      case 'y': Run = N <= 2 ? "yy" : "yyyy"; break;
      default: break;
    }
    R += Run;
    I += N;
  }
  // A zone letter may leave a trailing blank.
  return Trim(R);
}
char SingleAscii(const QString& S, char Fallback) {
  // A separator that is not a single ASCII character, such as a non-breaking space, gives
  // Fallback.
  return S.size() == 1 && S[0].unicode() < 0x80 ? char(S[0].unicode()) : Fallback;
}
}  // namespace

TFormatSettings LocaleFormatSettings() {
  TFormatSettings S;
  const QLocale L = QLocale::system();
  // The C locale keeps the default settings.
  if (L.language() == QLocale::C) return S;
  S.DecimalSeparator = SingleAscii(L.decimalPoint(), '.');
  // A non-breaking space or similar groups with a plain blank.
  S.ThousandSeparator = SingleAscii(L.groupSeparator(), ' ');
  // If the two separators came out equal, the thousand separator takes the other of ',' and '.'.
  if (S.ThousandSeparator == S.DecimalSeparator) S.ThousandSeparator = S.DecimalSeparator == '.' ? ',' : '.';
  S.ShortDateFormat = FromQtPattern(L.dateFormat(QLocale::ShortFormat));
  S.LongDateFormat = FromQtPattern(L.dateFormat(QLocale::LongFormat));
  S.ShortTimeFormat = FromQtPattern(L.timeFormat(QLocale::ShortFormat));
  S.LongTimeFormat = FromQtPattern(L.timeFormat(QLocale::LongFormat));
  // The first character that is not a date letter becomes the separator, so "dd.mm.yyyy" gives
  // '.'. The format is rewritten with '/', which FormatDateTime turns back into DateSeparator.
  for (char C : S.ShortDateFormat)
    if (C != 'd' && C != 'm' && C != 'y' && C != 'D' && C != 'M' && C != 'Y') {
      S.DateSeparator = C;
      break;
    }
  S.ShortDateFormat = StringReplace(S.ShortDateFormat, std::string(1, S.DateSeparator), "/", rfReplaceAll);
  // The same for times: the first non-letter of the long time format becomes TimeSeparator, and
  // ':' stands for it in both time formats.
  for (char C : S.LongTimeFormat)
    if (C != 'h' && C != 'n' && C != 's' && C != 'H') {
      S.TimeSeparator = C;
      break;
    }
  S.ShortTimeFormat = StringReplace(S.ShortTimeFormat, std::string(1, S.TimeSeparator), ":", rfReplaceAll);
  S.LongTimeFormat = StringReplace(S.LongTimeFormat, std::string(1, S.TimeSeparator), ":", rfReplaceAll);
  if (!L.amText().isEmpty()) S.TimeAMString = L.amText().toStdString();
  if (!L.pmText().isEmpty()) S.TimePMString = L.pmText().toStdString();
  for (int M = 0; M < 12; ++M) {
    S.ShortMonthNames[M] = L.monthName(M + 1, QLocale::ShortFormat).toStdString();
    S.LongMonthNames[M] = L.monthName(M + 1, QLocale::LongFormat).toStdString();
  }
  for (int D = 0; D < 7; ++D) {
    // Sunday first, as DayOfWeek counts; Qt counts Monday as 1.
    const int Q = D == 0 ? 7 : D;
    S.ShortDayNames[D] = L.dayName(Q, QLocale::ShortFormat).toStdString();
    S.LongDayNames[D] = L.dayName(Q, QLocale::LongFormat).toStdString();
  }
  return S;
}
// The short date, followed by the long time unless the time is exactly midnight.
std::string DateTimeToStr(TDateTime Value) { return FormatDateTime("c", Value); }

// ---------------------------------------------------------------------------
// File names

std::string IncludeTrailingPathDelimiter(const std::string& S) {
  // "" gives "/".
  return (!S.empty() && S.back() == PathDelim) ? S : S + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& S) {
  std::string R = S;
  while (R.size() > 1 && R.back() == PathDelim) R.pop_back();
  return R;
}

std::string ExtractFilePath(const std::string& FileName) {
  size_t P = FileName.rfind(PathDelim);
  // "/a/b.txt" gives "/a/" here and "/a" from ExtractFileDir. "/x" gives "/" from ExtractFileDir,
  // and a name with no '/' gives "" from both.
  return P == std::string::npos ? std::string() : FileName.substr(0, P + 1);
}

std::string ExtractFileDir(const std::string& FileName) {
  size_t P = FileName.rfind(PathDelim);
  if (P == std::string::npos) return std::string();
  return P == 0 ? std::string(1, PathDelim) : FileName.substr(0, P);
}

std::string ExtractFileName(const std::string& FileName) {
  size_t P = FileName.rfind(PathDelim);
  return P == std::string::npos ? FileName : FileName.substr(P + 1);
}

std::string ExtractFileExt(const std::string& FileName) {
  // Only a dot after the last '/' counts: "x.tar.gz" gives ".gz", "a.b/c" gives "", and ".bashrc"
  // gives ".bashrc".
  size_t P = FileName.find_last_of(std::string(1, PathDelim) + ".");
  return (P == std::string::npos || FileName[P] != '.') ? std::string() : FileName.substr(P);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
  size_t P = FileName.find_last_of(std::string(1, PathDelim) + ".");
  // With no extension, Extension is simply appended.
  if (P == std::string::npos || FileName[P] != '.') return FileName + Extension;
  return FileName.substr(0, P) + Extension;
}

std::string ExpandFileName(const std::string& FileName) {
  namespace fs = std::filesystem;
  if (FileName.empty()) return GetCurrentDir();
  fs::path P(FileName);
  if (P.is_relative()) P = fs::path(GetCurrentDir()) / P;
  // Works on the text only: symbolic links are not resolved, nothing need exist, and "/a/b/../c"
  // gives "/a/c".
  std::string R = P.lexically_normal().string();
  // "dir/." normalises to "dir/": keep the trailing "/" only when asked for.
  if (R.size() > 1 && R.back() == PathDelim && FileName.back() != PathDelim) R.pop_back();
  return R;
}

// ---------------------------------------------------------------------------
// Files

namespace {

int DosDateTime(time_t T) {
  struct tm Tm;
  // Packs local time into 32 bits: the high 16 bits hold year - 1980 in 7 bits, then month in 4
  // and day in 5; the low 16 bits hold hour in 5, minute in 6 and seconds / 2 in 5. tm_year counts
  // from 1900, so only 1980..2107 fit; others give -1.
  if (!localtime_r(&T, &Tm) || Tm.tm_year < 80 || Tm.tm_year > 207) return -1;
  unsigned Date = static_cast<unsigned>(((Tm.tm_year - 80) << 9) | ((Tm.tm_mon + 1) << 5) | Tm.tm_mday);
  unsigned Tim = static_cast<unsigned>((Tm.tm_hour << 11) | (Tm.tm_min << 5) | (Tm.tm_sec / 2));
  return static_cast<int>((Date << 16) | Tim);
}

int AttrOf(const std::string& Name, const struct stat& St) {
  int A = 0;
  // Folders get faDirectory, regular files faArchive, and anything else faSysFile.
  if (S_ISDIR(St.st_mode)) A |= faDirectory;
  else if (S_ISREG(St.st_mode)) A |= faArchive;
  else A |= faSysFile;
  std::string Base = ExtractFileName(ExcludeTrailingPathDelimiter(Name));
  // The trailing '/' is removed first, so "x/.cache/" counts as hidden.
  if (!Base.empty() && Base[0] == '.' && Base != "." && Base != "..") A |= faHidden;
  // Read-only means no write bit for anyone.
  if (!(St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) A |= faReadOnly;
  return A;
}

}  // namespace

bool FileExists(const std::string& FileName) {
  struct stat St;
  // Follows symbolic links and is false for folders.
  return !FileName.empty() && ::stat(FileName.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

bool DirectoryExists(const std::string& Name) {
  struct stat St;
  return !Name.empty() && ::stat(Name.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool ForceDirectories(const std::string& Dir) {
  std::string D = ExcludeTrailingPathDelimiter(Dir);
  if (D.empty()) return false;
  // Creates missing parents from the top down; "/a" stops at "/", and a relative "a/b" stops at
  // "a".
  if (DirectoryExists(D)) return true;
  std::string Parent = ExtractFileDir(D);
  if (!Parent.empty() && Parent != D && !ForceDirectories(Parent)) return false;
  // Also succeeds when the folder appeared between the check and mkdir.
  return CreateDir(D) || DirectoryExists(D);
}

// The umask narrows mode 0777.
bool CreateDir(const std::string& Dir) { return ::mkdir(Dir.c_str(), 0777) == 0; }
bool RemoveDir(const std::string& Dir) { return ::rmdir(Dir.c_str()) == 0; }

bool DeleteFile(const std::string& FileName) {
  // unlink would also take a folder's symbolic link, never the folder itself.
  return !DirectoryExists(FileName) && ::unlink(FileName.c_str()) == 0;
}

bool CopyFile(const std::string& Source, const std::string& Dest, bool FailIfExists) {
  struct stat St;
  // Regular files only: reading a FIFO or a device would block or never end.
  if (::stat(Source.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return false;
  // Fails when Dest is a folder, or an existing file while FailIfExists is set.
  if (DirectoryExists(Dest) || (FailIfExists && FileExists(Dest))) return false;
  try {
    TFileStream In(Source, fmOpenRead);
    TSafeFileStream Out(Dest);
    // The copy has the source's permissions (a program stays runnable) and,
    // as the class library's copy and a move keep it, its modification time.
    if (::fchmod(Out.Handle(), St.st_mode & 07777) != 0) return false;
    char Buf[65536];
    while (std::int64_t N = In.Read(Buf, sizeof Buf)) Out.WriteBuffer(Buf, N);
    const struct timespec Times[2] = {St.st_atim, St.st_mtim};
    if (::futimens(Out.Handle(), Times) != 0) return false;
    // Commit is reached only after the data, permissions and times are all in place. An early
    // return or a thrown Exception skips it.
    Out.Commit();
  } catch (const Exception&) {
    return false;
  }
  return true;
}

bool RenameFile(const std::string& OldName, const std::string& NewName) {
  struct stat St;
  // lstat refuses any existing NewName, including a dangling symbolic link, and a missing OldName.
  if (::lstat(OldName.c_str(), &St) != 0 || ::lstat(NewName.c_str(), &St) == 0) return false;
  // No-replace, so that a file appearing at NewName meanwhile is kept; file
  // systems without it get the plain rename after the check above.
  int Rc = ::renameat2(AT_FDCWD, OldName.c_str(), AT_FDCWD, NewName.c_str(), RENAME_NOREPLACE);
  if (Rc != 0 && (errno == EINVAL || errno == ENOSYS)) Rc = ::rename(OldName.c_str(), NewName.c_str());
  if (Rc == 0) return true;
  // Another file system: copy, then remove the original (files only).
  // A failed copy leaves nothing at NewName; whatever is there now is not ours.
  if (errno != EXDEV || !FileExists(OldName) || !CopyFile(OldName, NewName, true)) return false;
  return ::unlink(OldName.c_str()) == 0;
}

std::int64_t FileSizeByName(const std::string& FileName) {
  struct stat St;
  // Follows links and also reports a folder's size; -1 when the name cannot be examined.
  if (::stat(FileName.c_str(), &St) != 0) return -1;
  return static_cast<std::int64_t>(St.st_size);
}

TFileStamp FileStamp(const std::string& FileName) {
  TFileStamp S;
  struct stat St;
  // Only a regular file counts as existing; anything else keeps the defaults of TFileStamp. The
  // time is in nanoseconds.
  if (::stat(FileName.c_str(), &St) == 0 && S_ISREG(St.st_mode)) {
    S.Exists = true;
    S.Size = St.st_size;
    S.MTimeNs = static_cast<std::int64_t>(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
    S.Inode = static_cast<std::int64_t>(St.st_ino);
  }
  return S;
}

int FileAge(const std::string& FileName) {
  struct stat St;
  // -1 for a folder, a missing file, or a time outside DOS range.
  if (::stat(FileName.c_str(), &St) != 0 || S_ISDIR(St.st_mode)) return -1;
  return DosDateTime(St.st_mtime);
}

int FileGetDate(int Handle) {
  struct stat St;
  if (::fstat(Handle, &St) != 0) return -1;
  return DosDateTime(St.st_mtime);
}

TDateTime FileDateToDateTime(int FileDate) {
  unsigned V = static_cast<unsigned>(FileDate);
  unsigned Date = V >> 16, Tim = V & 0xFFFF;
  // Unpacks the layout DosDateTime packs; seconds come back even. A field out of range raises
  // EConvertError from EncodeDate or EncodeTime.
  return EncodeDate(static_cast<Word>((Date >> 9) + 1980), static_cast<Word>((Date >> 5) & 15),
                    static_cast<Word>(Date & 31)) +
         EncodeTime(static_cast<Word>(Tim >> 11), static_cast<Word>((Tim >> 5) & 63),
                    static_cast<Word>((Tim & 31) * 2), 0);
}

int DateTimeToFileDate(TDateTime Value) {
  Word Y, Mo, D, H, Mi, S, Ms;
  DecodeDate(Value, Y, Mo, D);
  DecodeTime(Value, H, Mi, S, Ms);
  // Years outside 1980..2107 give 0.
  if (Y < 1980 || Y > 2107) return 0;
  unsigned Date = static_cast<unsigned>(((Y - 1980) << 9) | (Mo << 5) | D);
  unsigned Tim = static_cast<unsigned>((H << 11) | (Mi << 5) | (S / 2));
  return static_cast<int>((Date << 16) | Tim);
}

std::string GetCurrentDir() {
  std::error_code Ec;
  std::string R = std::filesystem::current_path(Ec).string();
  // "/" when the current folder cannot be found.
  return Ec ? std::string(1, PathDelim) : R;
}

std::string GetTempDir() {
  const char* T = std::getenv("TMPDIR");
  // Always ends in '/'. An unset, empty or missing $TMPDIR gives /tmp.
  std::string Dir = T && *T && DirectoryExists(T) ? T : "/tmp";
  return IncludeTrailingPathDelimiter(Dir);
}

bool SetCurrentDir(const std::string& Dir) { return ::chdir(Dir.c_str()) == 0; }

void ChDir(const std::string& Dir) {
  if (!SetCurrentDir(Dir)) {
    int Code = errno;
    // The message joins strerror with the folder.
    throw EInOutError(std::string(std::strerror(Code)) + " (" + Dir + ")", Code);
  }
}

std::int64_t DiskFree(const std::string& Path) {
  struct statvfs V;
  if (::statvfs(Path.c_str(), &V) != 0) return -1;
  // f_bavail counts the blocks an unprivileged process may use, and f_frsize is their size.
  return static_cast<std::int64_t>(V.f_bavail) * static_cast<std::int64_t>(V.f_frsize);
}

std::int64_t DiskSize(const std::string& Path) {
  struct statvfs V;
  if (::statvfs(Path.c_str(), &V) != 0) return -1;
  return static_cast<std::int64_t>(V.f_blocks) * static_cast<std::int64_t>(V.f_frsize);
}

int FileGetAttr(const std::string& FileName) {
  struct stat St;
  if (::stat(FileName.c_str(), &St) != 0) return -1;
  return AttrOf(FileName, St);
}

int FileSetAttr(const std::string& FileName, int Attr) {
  struct stat St;
  if (::stat(FileName.c_str(), &St) != 0) return errno;
  mode_t Mode = St.st_mode & 07777;
  // Only the read-only bit matters. Setting it clears every write bit; clearing it adds the
  // owner's write bit only. Returns 0 or errno.
  if (Attr & faReadOnly) Mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  else Mode |= S_IWUSR;
  return ::chmod(FileName.c_str(), Mode) == 0 ? 0 : errno;
}

// ---------------------------------------------------------------------------
// Masks and folder search

namespace {

bool WildMatch(const QString& Name, qsizetype N, const QString& Mask, qsizetype M) {
  // Iterative glob with one back-tracking point for the last "*".
  qsizetype StarM = -1, StarN = 0;
  while (N < Name.size()) {
    if (M < Mask.size() && (Mask[M] == u'?' || Mask[M] == Name[N])) {
      ++N;
      ++M;
    } else if (M < Mask.size() && Mask[M] == u'*') {
      StarM = M++;
      StarN = N;
    } else if (StarM >= 0) {
      M = StarM + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == u'*') ++M;
  return M == Mask.size();
}

}  // namespace

namespace {

// MatchesMask on a name and a mask both case-folded already.
bool MatchesFolded(const QString& Name, const QString& M) {
  // "", "*" and "*.*" match every name, including names without a dot.
  if (M.isEmpty() || M == u"*" || M == u"*.*") return true;
  // "name.*" also matches "name"; "name." matches only names without a dot.
  if (M.endsWith(u".*") && !Name.contains(u'.') && WildMatch(Name, 0, M.left(M.size() - 2), 0)) return true;
  if (M.endsWith(u'.')) return !Name.contains(u'.') && WildMatch(Name, 0, M.left(M.size() - 1), 0);
  // "*.png" and the like: the name ends with the rest (the common case,
  // tried for every entry of a folder against every pattern).
  if (M.startsWith(u'*')) {
    const QStringView Rest = QStringView(M).sliced(1);
    // "*.png" becomes a suffix test once the rest has no wildcard.
    if (!Rest.contains(u'*') && !Rest.contains(u'?')) return Name.endsWith(Rest);
  }
  return WildMatch(Name, 0, M, 0);
}

}  // namespace

bool MatchesMask(const std::string& FileName, const std::string& Mask) {
  // Both sides are case-folded through Qt, so "Photo.PNG" matches "*.png".
  return MatchesFolded(Q(FileName).toCaseFolded(), Q(Mask).toCaseFolded());
}

// The entries FindFirst collected, and the index of the next one to hand out.
struct TSearchRecData {
  std::vector<TSearchRec> Found;
  size_t Next = 0;
};

namespace {

int TakeNext(TSearchRec& F) {
  TSearchRecData* D = F.FindHandle;
  // Copying an entry over F replaces F.FindHandle with the stored entry's, so the handle is put
  // back afterwards.
  if (!D || D->Next >= D->Found.size()) return 18;  // no more files
  TSearchRecData* Keep = D;
  F = D->Found[D->Next++];
  F.FindHandle = Keep;
  return 0;
}

}  // namespace

// Told the folder of each FindAll call before the folder is read.
std::function<void(const std::string& Folder)> FindAllObserver;

std::vector<TSearchRec> FindAll(const std::string& Folder, const std::vector<std::string>& Masks, int Attr,
                                bool FoldersOnly, int* Error) {
  if (FindAllObserver) FindAllObserver(Folder);
  std::vector<TSearchRec> Found;
  if (Error) *Error = 0;
  const std::string OpenDir = Folder.empty() ? "." : Folder;
  std::unique_ptr<DIR, int (*)(DIR*)> Handle(::opendir(OpenDir.c_str()), ::closedir);
  if (!Handle) {
    // A folder that cannot be opened gives error 3 and no entries.
    if (Error) *Error = 3;
    return Found;
  }
  // Masks folded once; a mask without wildcards names one entry.
  struct TMask {
    QString Folded;
    std::string Text;
    bool Wild;
  };
  std::vector<TMask> Ms;
  for (const std::string& M : Masks)
    Ms.push_back(TMask{Q(M).toCaseFolded(), M, M.find_first_of("*?") != std::string::npos});
  // Every one of hidden, system, volume and folder not asked for in Attr is excluded. Attr =
  // faDirectory returns folders and files but no dot-names.
  const int Exclude = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  // The matching names first, then one look at each entry (spread over a
  // few threads for a large folder: the look-ups are most of the time).
  std::vector<std::pair<QString, std::string>> Named;
  while (dirent* E = ::readdir(Handle.get())) {
    const char* Raw = E->d_name;
    if (Raw[0] == '.' && (Raw[1] == 0 || (Raw[1] == '.' && Raw[2] == 0))) continue;
    // Kinds the folder itself tells need no look at the entry.
    if (FoldersOnly && E->d_type != DT_DIR && E->d_type != DT_LNK && E->d_type != DT_UNKNOWN) continue;
    std::string Name = Raw;
    QString Folded = Q(Name).toCaseFolded();
    bool Match = false;
    for (const TMask& M : Ms) {
      Match = M.Wild ? MatchesFolded(Folded, M.Folded) : SameText(Name, M.Text) || AnsiSameText(Name, M.Text);
      if (Match) break;
    }
    if (!Match) continue;
    Named.emplace_back(std::move(Folded), std::move(Name));
  }
  // Looked up in the open folder: no walk down the whole path per entry.
  const int Dir = ::dirfd(Handle.get());
  std::vector<struct stat> Stats(Named.size());
  std::vector<char> Ok(Named.size(), 0);
  auto LookUp = [&](size_t From, size_t To) {
    for (size_t I = From; I < To; ++I) Ok[I] = ::fstatat(Dir, Named[I].second.c_str(), &Stats[I], 0) == 0;
  };
  const size_t Cores = std::max(1u, std::thread::hardware_concurrency());
  // Only 2048 or more names use threads, at most four. With 5000 names and four threads Chunk is
  // 1250, and this thread takes the first chunk. Ok is a vector of char, not bool, so each thread
  // writes its own bytes.
  const size_t Threads = Named.size() >= 2048 ? std::min<size_t>(4, Cores) : 1;
  const size_t Chunk = (Named.size() + Threads - 1) / Threads;
  std::vector<std::thread> Helpers;
  for (size_t T = 1; T < Threads; ++T) {
    const size_t From = std::min(T * Chunk, Named.size()), To = std::min(From + Chunk, Named.size());
    try {
      Helpers.emplace_back(LookUp, From, To);
    } catch (const std::system_error&) {
      LookUp(From, To);  // no thread to be had: done here
    }
  }
  LookUp(0, std::min(Chunk, Named.size()));
  for (std::thread& H : Helpers) H.join();
  // Each entry with its sort key (the name folded), built once.
  std::vector<std::pair<QString, TSearchRec>> Keyed;
  Keyed.reserve(Named.size());
  for (size_t I = 0; I < Named.size(); ++I) {
    if (!Ok[I]) continue;  // dangling link
    const struct stat& St = Stats[I];
    // Only folders and regular files are returned.
    if (!S_ISDIR(St.st_mode) && !S_ISREG(St.st_mode)) continue;
    TSearchRec R;
    R.Name = std::move(Named[I].second);
    QString& Folded = Named[I].first;
    R.Attr = AttrOf(R.Name, St);
    if (R.Attr & Exclude) continue;
    if (FoldersOnly && !(R.Attr & faDirectory)) continue;
    R.Size = static_cast<std::int64_t>(St.st_size);
    R.Time = DosDateTime(St.st_mtime);
    R.ExcludeAttr = Exclude;
    Keyed.emplace_back(std::move(Folded), std::move(R));
  }
  // Sorted by folded name; names that fold equally fall back to byte order, so "A.TXT" comes
  // before "a.txt".
  std::sort(Keyed.begin(), Keyed.end(), [](const auto& A, const auto& B) {
    const int C = A.first.compare(B.first);
    return C != 0 ? C < 0 : A.second.Name < B.second.Name;
  });
  Found.reserve(Keyed.size());
  for (auto& K : Keyed) Found.push_back(std::move(K.second));
  return Found;
}

int FindFirst(const std::string& Path, int Attr, TSearchRec& F) {
  F = TSearchRec();
  int Error = 0;
  auto Data = std::make_unique<TSearchRecData>();
  // Path splits into a folder and one mask; a Path without '/' searches ".". FindAll's error is
  // returned as it is, and no match gives 2.
  Data->Found = FindAll(ExtractFilePath(Path), {ExtractFileName(Path)}, Attr, false, &Error);
  if (Error) return Error;
  if (Data->Found.empty()) return 2;
  // F now owns the collected entries until FindClose. On an early return the unique_ptr frees
  // them.
  F.FindHandle = Data.release();
  return TakeNext(F);
}

int FindNext(TSearchRec& F) { return TakeNext(F); }

void FindClose(TSearchRec& F) {
  // Deleting a null handle does nothing, so FindClose may follow a failed FindFirst.
  delete F.FindHandle;
  F.FindHandle = nullptr;
}
