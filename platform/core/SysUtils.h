// Exceptions and the SysUtils-style helpers (numbers, strings, files).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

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

// ---------------------------------------------------------------------------
// Numbers

// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4).
std::int64_t Round(double Value);
// Truncates toward zero.
std::int64_t Trunc(double Value);
