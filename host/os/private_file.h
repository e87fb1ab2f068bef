#pragma once

// Writing a file that holds a secret: only the local system account and the Administrators
// group may read or replace it (POSIX: the owner, mode 0600). The file is always made new: one of
// that name left earlier, or a link in its place, is moved away and deleted, never opened, so a
// handle that someone kept on it reaches the old file only.

#include <string>
#include <string_view>

#include "host/os/system_error.h"

namespace kivo::os {

// Makes the file (sharing allowed) and writes all of `bytes`. kErrorSuccess only when every byte
// was written; otherwise the error, and the partial file is deleted again, so a short write
// (a full disk) never leaves a cut file for a reader to take as whole.
SystemError WritePrivateFile(const std::wstring& path, std::string_view bytes);

}  // namespace kivo::os
