// Registry access shared by the viewer and the installer: keys opened with an
// explicit access mask, and the name the system is registered to.
#pragma once

#include <string>

#include "platform/core/Registry.h"

// False when Key begins with "\" (absolute), else True (also for "").
bool IsRelativeKey(const std::string& Key);

// The registry class that opens keys with the access a caller asks for, so
// that read-only callers can open keys under HKEY_LOCAL_MACHINE.
class TSAMRegistry : public TRegistry {
 public:
  // Root HKEY_CURRENT_USER, lazy writing, full access.
  TSAMRegistry();
  // Opens (or, with CanCreate and a non-empty key, creates) Key with Mask;
  // the opened key becomes the current key. False when it cannot be opened.
  bool OpenKeyWithAccess(REGSAM Mask, const std::string& Key, bool CanCreate);
};

// The registered owner's name from HKEY_LOCAL_MACHINE, "" when none.
std::string GetRegisteredOwner();
