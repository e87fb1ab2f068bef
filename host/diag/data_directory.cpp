#include "host/diag/data_directory.h"

#include <filesystem>

#include "host/os/env.h"
#include "host/os/file_io.h"

namespace kivo {

std::wstring DataDirectory() {
  os::Env& env = os::CurrentEnv();
  std::wstring folder = os::ProgramDataFolder(env);
#ifndef _WIN32
  auto root = env.Get(L"ProgramData");
  // The POSIX default (a per-user data folder) may not exist yet on a fresh account.
  if (!root || root->empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(folder), ignored);
  }
#endif
  if (folder.back() != os::kPathSeparator) folder += os::kPathSeparator;
  folder += L"Kivo";
  // Failure surfaces later, when a file in the folder cannot be opened.
  (void)os::CurrentFiles().EnsurePrivateDirectory(folder);
  return folder;
}

std::wstring DataFilePath(const std::wstring& file_name) {
  return DataDirectory() + os::kPathSeparator + file_name;
}

}  // namespace kivo
