#include "host/os/win32/own_files.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <aclapi.h>

namespace kivo::os::win32 {
namespace {

bool IsSystemOrAdministrators(PSID sid) {
  return sid != nullptr && (IsWellKnownSid(sid, WinLocalSystemSid) ||
                            IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
}

}  // namespace

bool IsLinked(HANDLE object) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(object, &info)) return true;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks > 1;
}

HANDLE OpenOwnFile(const std::wstring& path, DWORD access, DWORD share,
                   SECURITY_ATTRIBUTES* attributes, bool truncate) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // OPEN_ALWAYS never truncates: a hard link's target stays whole until the check passed.
    HANDLE file = CreateFileW(path.c_str(), access, share, attributes, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    if (!IsLinked(file)) {
      if (truncate && !SetEndOfFile(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
      }
      return file;
    }
    CloseHandle(file);
    // DeleteFileW removes a symbolic link or one name of a hard link, never the target.
    if (attempt == 0 && !DeleteFileW(path.c_str())) break;
  }
  SetLastError(ERROR_CANT_ACCESS_FILE);
  return INVALID_HANDLE_VALUE;
}

SystemError TakeOver(HANDLE object, PACL dacl) {
  BYTE adminsBuffer[SECURITY_MAX_SID_SIZE];
  DWORD adminsSize = sizeof adminsBuffer;
  PSID admins = adminsBuffer;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &adminsSize)) {
    return GetLastError();
  }
  DWORD error = SetSecurityInfo(
      object, SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      admins, nullptr, dacl, nullptr);
  if (error == ERROR_SUCCESS) return kErrorSuccess;
  // Without the right to change the owner, the list alone is applied, and only to an object that
  // the system or the administrators already own.
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return ERROR_INVALID_OWNER;
  }
  const bool trusted = IsSystemOrAdministrators(owner);
  LocalFree(descriptor);
  if (!trusted) return ERROR_INVALID_OWNER;
  return SetSecurityInfo(object, SE_FILE_OBJECT,
                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                         nullptr, dacl, nullptr);
}

}  // namespace kivo::os::win32
