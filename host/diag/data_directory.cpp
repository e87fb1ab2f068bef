#include "host/diag/data_directory.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "host/os/env.h"
#include "host/os/file_io.h"
#include "host/os/text.h"

namespace kivo {
namespace {

std::wstring DataFolderPath() {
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
  return folder;
}

// diag.log cannot carry the news when its own folder is refused.
void ReportRefusedOnce(const std::wstring& folder, os::SystemError error) {
  static std::mutex mutex;
  static std::set<std::wstring>* reported = new std::set<std::wstring>();
  std::lock_guard<std::mutex> lock(mutex);
  if (!reported->insert(folder).second) return;
  std::fprintf(stderr, "kivo: data folder %s unusable (error %lu); nothing is written there\n",
               os::WideToUtf8(folder).c_str(), static_cast<unsigned long>(error));
}

}  // namespace

std::wstring DataDirectory() {
  std::wstring folder = DataFolderPath();
  // Failure surfaces later, when a file in the folder cannot be opened.
  (void)os::CurrentFiles().EnsurePrivateDirectory(folder);
  return folder;
}

std::wstring DataFilePath(const std::wstring& file_name) {
  return DataDirectory() + os::kPathSeparator + file_name;
}

std::optional<std::wstring> WritableDataFilePath(const std::wstring& file_name,
                                                 os::SystemError* error) {
  std::wstring folder = DataFolderPath();
  const os::SystemError made = os::CurrentFiles().EnsurePrivateDirectory(folder);
  if (error != nullptr) *error = made;
  if (made != os::kErrorSuccess) {
    ReportRefusedOnce(folder, made);
    return std::nullopt;
  }
  return folder + os::kPathSeparator + file_name;
}

}  // namespace kivo
