/*
 * Opens registry keys with an access mask the caller picks by calling the Win32 open or create
 * function directly, then gives the handle and its path to the base class as the current key.
 * GetRegisteredOwner uses this read-only under HKEY_LOCAL_MACHINE.
 */
#include "viewer/reg.h"

// An empty key counts as relative, so "" opens the base key itself.
bool IsRelativeKey(const std::string& Key) { return Key.empty() || Key[0] != '\\'; }

TSAMRegistry::TSAMRegistry() {
  SetRootKey(HKEY_CURRENT_USER);
  SetLazyWrite(true);
  SetAccess(KEY_ALL_ACCESS);
}

bool TSAMRegistry::OpenKeyWithAccess(REGSAM Mask, const std::string& Key, bool CanCreate) {
  // A leading backslash is stripped, so "\A\B" is opened as "A\B" from the base key that
  // GetBaseKey picks for an absolute key.
  const bool Relative = IsRelativeKey(Key);
  const std::string S = Relative ? Key : Key.substr(1);
  const HKEY Base = GetBaseKey(Relative);
  HKEY Opened = 0;
  LONG Result;
  // An empty key is only ever opened, never created, even with CanCreate.
  if (CanCreate && !S.empty()) {
    DWORD Disposition = 0;
    Result = RegCreateKeyEx(Base, S, 0, nullptr, REG_OPTION_NON_VOLATILE, Mask, nullptr, &Opened,
                            &Disposition);
  } else {
    Result = RegOpenKeyEx(Base, S, 0, Mask, &Opened);
  }
  if (Result != ERROR_SUCCESS) return false;
  // A relative key extends the current path, so current "Software\A" plus "B" gives
  // "Software\A\B"; an absolute key, or no current key, keeps S alone.
  const std::string Path =
      (CurrentKey() != 0 && Relative) ? CurrentPath() + "\\" + S : S;
  ChangeKey(Opened, Path);
  return true;
}

std::string GetRegisteredOwner() {
  TSAMRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  std::string Owner;
  // Both keys are tried in order with query access only; the loop stops at the first non-empty
  // owner, and "" comes back when neither has one.
  for (const char* Key : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                          "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"}) {
    if (Reg.OpenKeyWithAccess(KEY_QUERY_VALUE, Key, false)) {
      Owner = Reg.ReadString("RegisteredOwner");
      Reg.CloseKey();
    }
    if (!Owner.empty()) break;
  }
  return Owner;
}
