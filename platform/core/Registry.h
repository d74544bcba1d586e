// The registry, over our own store: one text file per root key in the
// registry folder ($PIXMIRA_REGISTRY_DIR, else <config folder>/Pixmira/registry).
// Key and value names are found without regard to case and keep the case
// they were created with. Some well-known values (shell folders from the XDG
// folders, the registered owner, the program files folder) are answered
// while nothing is stored under their names. Every change is written to the
// store at once, atomically; concurrent writers are serialised by a lock file.
//
// Key paths use "\" between names, as the registry does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Classes.h"

using HKEY = std::uintptr_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using REGSAM = std::uint32_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;

// Access rights of an open key.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Results of the Reg* calls.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_KEY_DELETED = 1018;

// The registry calls the class below is made of. SubKey paths are relative
// to Key; a key opened with an access mask refuses what the mask does not
// allow (ERROR_ACCESS_DENIED): values are read with KEY_QUERY_VALUE, written
// and deleted with KEY_SET_VALUE, sub-keys listed with
// KEY_ENUMERATE_SUB_KEYS and created with KEY_CREATE_SUB_KEY.
LONG RegOpenKeyEx(HKEY Key, const std::string& SubKey, DWORD Options, REGSAM Desired, HKEY* Result);
LONG RegCreateKeyEx(HKEY Key, const std::string& SubKey, DWORD Reserved, const char* Class, DWORD Options,
                    REGSAM Desired, void* SecurityAttributes, HKEY* Result, DWORD* Disposition);
LONG RegCloseKey(HKEY Key);
// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has).
LONG RegDeleteKey(HKEY Key, const std::string& SubKey);
LONG RegDeleteValue(HKEY Key, const std::string& ValueName);
// Type and bytes of a value (strings as UTF-8 without a terminating zero,
// REG_DWORD as 4 bytes little-endian). Type or Data may be null.
LONG RegQueryValueEx(HKEY Key, const std::string& ValueName, DWORD* Type, std::string* Data);
LONG RegSetValueEx(HKEY Key, const std::string& ValueName, DWORD Type, const void* Data, DWORD Size);
LONG RegEnumKeyNames(HKEY Key, std::vector<std::string>& Names);
LONG RegEnumValueNames(HKEY Key, std::vector<std::string>& Names);
LONG RegFlushKey(HKEY Key);

// The folder the store lives in (created when first written).
std::string RegistryFolder();

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int DataSize = 0;
};

struct TRegKeyInfo {
  int NumSubKeys = 0;
  int MaxSubKeyLen = 0;
  int NumValues = 0;
  int MaxValueLen = 0;
  int MaxDataLen = 0;
};

class TRegistry : public TObject {
 public:
  TRegistry();
  explicit TRegistry(REGSAM AAccess);
  ~TRegistry() override;

  HKEY RootKey() const { return FRootKey; }
  // Closes the current key.
  void SetRootKey(HKEY Value);
  HKEY CurrentKey() const { return FCurrentKey; }
  const std::string& CurrentPath() const { return FCurrentPath; }
  // Stored only: every change is written at once.
  bool LazyWrite() const { return FLazyWrite; }
  void SetLazyWrite(bool Value) { FLazyWrite = Value; }
  REGSAM Access() const { return FAccess; }
  void SetAccess(REGSAM Value) { FAccess = Value; }

  // Key is relative to the current key unless it begins with "\" (or no key
  // is open). With CanCreate, a missing key is created. The opened key
  // becomes the current key.
  bool OpenKey(const std::string& Key, bool CanCreate);
  bool OpenKeyReadOnly(const std::string& Key);
  // Creates the key without opening it; ERegistryException "Failed to create key <Key>".
  bool CreateKey(const std::string& Key);
  // Deletes the key with all its sub-keys.
  bool DeleteKey(const std::string& Key);
  bool DeleteValue(const std::string& Name);
  bool KeyExists(const std::string& Key);
  bool ValueExists(const std::string& Name);
  void CloseKey();
  bool HasSubKeys();
  bool GetKeyInfo(TRegKeyInfo& Value);

  // A missing value reads as "" (strings); other reads of a missing value
  // raise ERegistryException "Failed to get data for '<Name>'", and reads of
  // a value of another type "Invalid data type for '<Name>'".
  std::string ReadString(const std::string& Name);
  void WriteString(const std::string& Name, const std::string& Value);
  void WriteExpandString(const std::string& Name, const std::string& Value);
  int ReadInteger(const std::string& Name);
  void WriteInteger(const std::string& Name, int Value);
  bool ReadBool(const std::string& Name);
  void WriteBool(const std::string& Name, bool Value);
  // Copies at most BufSize bytes; returns the value's size.
  int ReadBinaryData(const std::string& Name, void* Buffer, int BufSize);
  void WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize);
  // -1 when the value does not exist.
  int GetDataSize(const std::string& Name);
  TRegDataType GetDataType(const std::string& Name);
  bool GetDataInfo(const std::string& Name, TRegDataInfo& Value);

  void GetKeyNames(TStrings* Strings);
  void GetValueNames(TStrings* Strings);

 protected:
  // The key relative names start from: the current key when one is open and
  // the name is relative, else the root key.
  HKEY GetBaseKey(bool Relative) const;
  // Closes the current key and makes Value (at Path) the current key.
  void ChangeKey(HKEY Value, const std::string& Path);
  void SetCurrentKey(HKEY Value) { FCurrentKey = Value; }
  static bool IsRelative(const std::string& Key) { return Key.empty() || Key[0] != '\\'; }

 private:
  bool GetData(const std::string& Name, DWORD& Type, std::string& Data);
  void PutData(const std::string& Name, DWORD Type, const void* Data, DWORD Size);
  HKEY FRootKey = HKEY_CURRENT_USER;
  HKEY FCurrentKey = 0;
  std::string FCurrentPath;
  bool FLazyWrite = true;
  REGSAM FAccess = KEY_ALL_ACCESS;
};
