#pragma once

// Writing a file that holds a secret: only the local system account and the Administrators
// group may read or replace it (POSIX: the owner, mode 0600). A file of that name left earlier
// gets the same restriction; a link found in its place is removed, never written through.

#include <string>
#include <string_view>

#include "host/os/system_error.h"

namespace kivo::os {

// Opens for writing (truncating, sharing allowed) and writes `bytes`. kErrorSuccess when the
// file opened; the outcome of the write itself is not reported.
SystemError WritePrivateFile(const std::wstring& path, std::string_view bytes);

}  // namespace kivo::os
