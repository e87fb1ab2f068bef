/*
 * Writes bytes to a freshly made private file, replacing any earlier one; a write that fails
 * deletes the partial file again and returns the error.
 */
#include "host/os/private_file.h"

#include <windows.h>

#include "host/os/win32/own_files.h"

namespace kivo::os {

SystemError WritePrivateFile(const std::wstring& path, std::string_view bytes) {
  HANDLE file = win32::CreateFreshPrivateFile(
      path, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (file == INVALID_HANDLE_VALUE) {
    const SystemError error = GetLastError();
    // A failure with no error recorded still reports an error, never success.
    return error == kErrorSuccess ? ERROR_CANT_ACCESS_FILE : error;
  }
  SystemError error = kErrorSuccess;
  while (error == kErrorSuccess && !bytes.empty()) {
    DWORD written = 0;
    // Chunks of at most 1 GiB keep each size within a DWORD: 3 GiB goes out as three writes, and
    // short writes just advance the view.
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      error = GetLastError();
      if (error == kErrorSuccess) error = ERROR_WRITE_FAULT;
    } else if (written == 0) {
      error = ERROR_WRITE_FAULT;
    } else {
      bytes.remove_prefix(written);
    }
  }
  if (error != kErrorSuccess) {
    // The file this call made goes through its own handle: the name may lead elsewhere by now.
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  }
  CloseHandle(file);
  return error;
}

}  // namespace kivo::os
