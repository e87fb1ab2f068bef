#pragma once

#include <optional>
#include <string>

#include "host/os/system_error.h"

namespace kivo {

// `ProgramData` (or the platform's default when unset or empty) followed by `Kivo`; every call
// tries to create the folder, private to the system and administrators.
std::wstring DataDirectory();

// `DataDirectory()` joined with a file name.
std::wstring DataFilePath(const std::wstring& file_name);

// The file's path in the data folder for writing, or nullopt (with `*error` set) when the folder
// could not be made private (a link in its place that cannot be removed, another owner): then
// nothing may be written there. The refusal is reported once per folder on standard error.
std::optional<std::wstring> WritableDataFilePath(const std::wstring& file_name,
                                                 os::SystemError* error = nullptr);

}  // namespace kivo
