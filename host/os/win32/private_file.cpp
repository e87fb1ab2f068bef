#include "host/os/private_file.h"

#include <windows.h>

#include "host/os/win32/own_files.h"

namespace kivo::os {

SystemError WritePrivateFile(const std::wstring& path, std::string_view bytes) {
  HANDLE file = win32::CreateFreshPrivateFile(
      path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (file == INVALID_HANDLE_VALUE) {
    const SystemError error = GetLastError();
    return error == kErrorSuccess ? ERROR_CANT_ACCESS_FILE : error;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) break;
    bytes.remove_prefix(written);
  }
  CloseHandle(file);
  return kErrorSuccess;
}

}  // namespace kivo::os
