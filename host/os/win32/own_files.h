#pragma once

// Shared by the Win32 backends that keep the host's own files: opening a file so that a link
// planted in its place is never followed, and taking a file or folder over for the system and
// the Administrators group.

#include <windows.h>

#include <string>

#include "host/os/system_error.h"

namespace kivo::os::win32 {

// Opens (creating when missing) the file itself, never what a symbolic link, junction or hard
// link in its place leads to: such a link is deleted (the link, not its target) and a fresh file
// made. `truncate` empties the file after the check, so a hard link's target is never cut.
// INVALID_HANDLE_VALUE with the last error set when that fails.
HANDLE OpenOwnFile(const std::wstring& path, DWORD access, DWORD share,
                   SECURITY_ATTRIBUTES* attributes, bool truncate);

// The attributes of a new file that only the local system account and the Administrators may
// reach: owned by the Administrators (by the caller when it may not name them), full access for
// both, nothing inherited. get() is null when the list could not be built; the file then takes
// its folder's list.
class PrivateFileAttributes {
 public:
  PrivateFileAttributes();
  ~PrivateFileAttributes();
  PrivateFileAttributes(const PrivateFileAttributes&) = delete;
  PrivateFileAttributes& operator=(const PrivateFileAttributes&) = delete;
  SECURITY_ATTRIBUTES* get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }
  // Without an owner, for a caller that may not name the Administrators as owner.
  SECURITY_ATTRIBUTES* list_only() {
    return list_only_ != nullptr ? &list_only_attributes_ : nullptr;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  PSECURITY_DESCRIPTOR list_only_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
  SECURITY_ATTRIBUTES list_only_attributes_{};
};

// OpenOwnFile that creates a missing file with the private list (without the owner when the
// caller may not name the Administrators); `inheritable` hands the handle to child processes.
HANDLE OpenOwnPrivateFile(const std::wstring& path, DWORD access, DWORD share, bool truncate,
                          bool inheritable = false);

// Makes the file anew with the private list: a file of that name left earlier (by whomever,
// whoever still holds it open) is moved to a fresh name and deleted, never opened, and a link
// there is never followed. INVALID_HANDLE_VALUE with the last error set when that fails.
HANDLE CreateFreshPrivateFile(const std::wstring& path, DWORD access, DWORD share);

// True when the handle's object is a reparse point or has more than one name.
bool IsLinked(HANDLE object);

// Makes the Administrators group the owner and `dacl` the protected access list of the open
// object (the handle needs WRITE_DAC, WRITE_OWNER and READ_CONTROL). When the owner cannot be
// changed, the object is accepted only if its owner already is the local system account or the
// Administrators group: any other owner could grant itself access again. ERROR_INVALID_OWNER
// then.
SystemError TakeOver(HANDLE object, PACL dacl);

}  // namespace kivo::os::win32
