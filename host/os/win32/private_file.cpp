#include "host/os/private_file.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

namespace kivo::os {
namespace {

// Full access for the local system account and the built-in Administrators, nothing inherited.
constexpr wchar_t kPrivateDacl[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

HANDLE OpenForWrite(const std::wstring& path, SECURITY_ATTRIBUTES* attributes, DWORD disposition) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a planted link itself, never its target.
  return CreateFileW(path.c_str(), GENERIC_WRITE | WRITE_DAC,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, attributes,
                     disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsLink(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return true;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks > 1;
}

}  // namespace

SystemError WritePrivateFile(const std::wstring& path, std::string_view bytes) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateDacl, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return GetLastError();
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE file = OpenForWrite(path, &attributes, OPEN_ALWAYS);
  if (file != INVALID_HANDLE_VALUE && IsLink(file)) {
    CloseHandle(file);
    DeleteFileW(path.c_str());
    file = OpenForWrite(path, &attributes, CREATE_NEW);
  }
  if (file == INVALID_HANDLE_VALUE) {
    SystemError error = GetLastError();
    LocalFree(descriptor);
    return error;
  }
  // A file left from an earlier run gets the same access list as a new one.
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present) {
    SetSecurityInfo(file, SE_FILE_OBJECT,
                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                    nullptr, dacl, nullptr);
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
