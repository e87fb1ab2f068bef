#include "host/os/private_file.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include "host/os/win32/own_files.h"

namespace kivo::os {
namespace {

// Owned by the Administrators; full access for the local system account and the built-in
// Administrators, nothing inherited.
constexpr wchar_t kPrivateSddl[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";

constexpr DWORD kAccess = GENERIC_WRITE | READ_CONTROL | WRITE_DAC | WRITE_OWNER;
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

PACL DaclOf(PSECURITY_DESCRIPTOR descriptor) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) {
    return nullptr;
  }
  return dacl;
}

// A file left earlier is taken over (owner and list) before anything is written; one that
// cannot be taken over, or not even opened, is deleted (the folder's list lets the
// administrators) and made anew.
HANDLE OpenTakenOver(const std::wstring& path, SECURITY_ATTRIBUTES* attributes, PACL dacl) {
  HANDLE file = win32::OpenOwnFile(path, kAccess, kShare, attributes, false);
  if (file != INVALID_HANDLE_VALUE && win32::TakeOver(file, dacl) == kErrorSuccess) return file;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return INVALID_HANDLE_VALUE;
  }
  file = CreateFileW(path.c_str(), kAccess, kShare, attributes, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE && win32::IsLinked(file)) {
    CloseHandle(file);
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

}  // namespace

SystemError WritePrivateFile(const std::wstring& path, std::string_view bytes) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateSddl, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return GetLastError();
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE file = OpenTakenOver(path, &attributes, DaclOf(descriptor));
  if (file == INVALID_HANDLE_VALUE) {
    SystemError error = GetLastError();
    LocalFree(descriptor);
    return error == kErrorSuccess ? ERROR_CANT_ACCESS_FILE : error;
  }
  SetEndOfFile(file);
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) break;
    bytes.remove_prefix(written);
  }
  CloseHandle(file);
  LocalFree(descriptor);
  return kErrorSuccess;
}

}  // namespace kivo::os
