#pragma once

// Shared by the Win32 backends that keep the host's own files: opening a file so that a link
// planted in its place or on the way is never followed.

#include <windows.h>

#include <string>

#include "host/os/system_error.h"

namespace kivo::os::win32 {

// Opens (creating when missing) the file itself, never what a symbolic link, junction or hard
// link in its place leads to: such a link is deleted (the link, not its target) and a fresh file
// made. A file whose final path is not `path` (a link on the way led elsewhere) is refused, and
// deleted again when this call made it. `truncate` empties the file after the checks, so a hard
// link's target is never cut. INVALID_HANDLE_VALUE with the last error set when that fails.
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
// there is never followed; one made where a link on the way led (its final path is not `path`)
// is deleted again and refused. INVALID_HANDLE_VALUE with the last error set when that fails.
HANDLE CreateFreshPrivateFile(const std::wstring& path, DWORD access, DWORD share);

// True when the handle's object is a reparse point or has more than one name.
bool IsLinked(HANDLE object);

// The path the system resolves the open object to (GetFinalPathNameByHandleW) as a drive path
// "C:\..." or a UNC path "\\server\share\..."; empty when it cannot tell.
std::wstring FinalPathOf(HANDLE object);

// True when the open object's final path is `path` itself (in its long form, names compared
// without regard to case): no link or junction on the way led elsewhere.
bool IsAtItsPath(HANDLE object, const std::wstring& path);

}  // namespace kivo::os::win32
