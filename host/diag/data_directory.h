#pragma once

#include <string>

namespace kivo {

// `ProgramData` (or the platform's default when unset or empty) followed by `Kivo`; every call
// tries to create the folder, private to the system and administrators.
std::wstring DataDirectory();

// `DataDirectory()` joined with a file name.
std::wstring DataFilePath(const std::wstring& file_name);

}  // namespace kivo
