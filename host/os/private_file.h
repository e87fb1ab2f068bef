#pragma once

// Writing a file that holds a secret: only the local system account and the Administrators
// group may read or replace it (POSIX: the owner, mode 0600). The file is always made new: one of
// that name left earlier, or a link in its place, is moved away and deleted, never opened, so a
// handle that someone kept on it reaches the old file only.

#include <string>
#include <string_view>

#include "host/os/system_error.h"

namespace kivo::os {

// Makes the file (sharing allowed) and writes `bytes`. kErrorSuccess when the file was made; the
// outcome of the write itself is not reported.
SystemError WritePrivateFile(const std::wstring& path, std::string_view bytes);

}  // namespace kivo::os
