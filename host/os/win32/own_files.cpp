#include "host/os/win32/own_files.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>

namespace kivo::os::win32 {
namespace {

bool IsSystemOrAdministrators(PSID sid) {
  return sid != nullptr && (IsWellKnownSid(sid, WinLocalSystemSid) ||
                            IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
}

constexpr wchar_t kPrivateFileSddl[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";
constexpr wchar_t kPrivateFileListSddl[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

PSECURITY_DESCRIPTOR Descriptor(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return nullptr;
  }
  return descriptor;
}

HANDLE CreateNewFile(const std::wstring& path, DWORD access, DWORD share,
                     SECURITY_ATTRIBUTES* attributes) {
  return CreateFileW(path.c_str(), access, share, attributes, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

PrivateFileAttributes::PrivateFileAttributes()
    : descriptor_(Descriptor(kPrivateFileSddl)), list_only_(Descriptor(kPrivateFileListSddl)) {
  attributes_ = {sizeof attributes_, descriptor_, FALSE};
  list_only_attributes_ = {sizeof list_only_attributes_, list_only_, FALSE};
}

PrivateFileAttributes::~PrivateFileAttributes() {
  LocalFree(descriptor_);
  LocalFree(list_only_);
}

HANDLE OpenOwnPrivateFile(const std::wstring& path, DWORD access, DWORD share, bool truncate,
                          bool inheritable) {
  PrivateFileAttributes made;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, inheritable ? TRUE : FALSE};
  if (SECURITY_ATTRIBUTES* full = made.get()) {
    attributes.lpSecurityDescriptor = full->lpSecurityDescriptor;
  }
  HANDLE file = OpenOwnFile(path, access, share, &attributes, truncate);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_OWNER && made.list_only()) {
    attributes.lpSecurityDescriptor = made.list_only()->lpSecurityDescriptor;
    file = OpenOwnFile(path, access, share, &attributes, truncate);
  }
  return file;
}

HANDLE CreateFreshPrivateFile(const std::wstring& path, DWORD access, DWORD share) {
  static std::atomic<unsigned> counter{0};
  PrivateFileAttributes attributes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    HANDLE file = CreateNewFile(path, access, share, attributes.get());
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_OWNER) {
      file = CreateNewFile(path, access, share, attributes.list_only());
    }
    if (file != INVALID_HANDLE_VALUE) {
      if (!IsLinked(file)) return file;
      CloseHandle(file);
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return INVALID_HANDLE_VALUE;
    }
    const DWORD error = GetLastError();
    if (attempt == 1 || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
      return INVALID_HANDLE_VALUE;
    }
    // Renaming first frees the name at once, also while another handle keeps the old file.
    const std::wstring aside = path + L".old-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(counter++);
    if (!MoveFileExW(path.c_str(), aside.c_str(), 0)) return INVALID_HANDLE_VALUE;
    DeleteFileW(aside.c_str());
  }
  return INVALID_HANDLE_VALUE;
}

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
