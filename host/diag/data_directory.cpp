#include "host/diag/data_directory.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "host/os/env.h"
#include "host/os/file_io.h"
#include "host/os/security.h"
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

void ReportMovedAside(const std::wstring& path, const std::wstring& aside) {
  std::fprintf(stderr, "kivo: %s was not made by this program; moved aside to %s\n",
               os::WideToUtf8(path).c_str(), os::WideToUtf8(aside).c_str());
}

// True when `path` holds nothing, or something only the system and the administrators own and
// may reach. Anything else there was made by someone else, who may still hold handles on it
// that no later change of owner or list closes: it is moved to a fresh name and never used.
// `*error` is set when it can be neither judged nor moved.
bool MoveAsideUnlessPrivate(const std::wstring& path, os::SystemError* error) {
  os::Security& security = os::CurrentSecurity();
  os::SystemError queried = os::kErrorSuccess;
  const std::optional<os::ObjectSecurity> found = security.Query(path, &queried);
  if (!found) {
    if (queried == os::kErrorFileNotFound || queried == os::kErrorPathNotFound) return true;
    // One whose list the administrators may not even read is not this program's either.
    if (queried != os::kErrorAccessDenied) {
      *error = queried;
      return false;
    }
  } else if (os::IsPrivate(*found, security.PrivateLook())) {
    return true;
  }
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  os::SystemError moved = os::kErrorAlreadyExists;
  std::wstring aside;
  for (int attempt = 0; attempt < 3 && moved == os::kErrorAlreadyExists; ++attempt) {
    aside = path + L".untrusted-" + std::to_wstring(stamp) + L"-" + std::to_wstring(counter++);
    moved = os::CurrentFiles().Rename(path, aside);
  }
  // Gone meanwhile: another thread or process moved it first.
  if (moved == os::kErrorFileNotFound || moved == os::kErrorPathNotFound) return true;
  if (moved != os::kErrorSuccess) {
    *error = moved;
    return false;
  }
  ReportMovedAside(path, aside);
  return true;
}

// The folder, made private anew when what stood there was not this program's.
os::SystemError PrepareDataFolder(const std::wstring& folder) {
  os::SystemError error = os::kErrorSuccess;
  if (!MoveAsideUnlessPrivate(folder, &error)) return error;
  return os::CurrentFiles().EnsurePrivateDirectory(folder);
}

}  // namespace

std::wstring DataDirectory() {
  std::wstring folder = DataFolderPath();
  // Failure surfaces later, when a file in the folder cannot be opened.
  (void)PrepareDataFolder(folder);
  return folder;
}

std::wstring DataFilePath(const std::wstring& file_name) {
  return DataDirectory() + os::kPathSeparator + file_name;
}

std::optional<std::wstring> WritableDataFilePath(const std::wstring& file_name,
                                                 os::SystemError* error) {
  std::wstring folder = DataFolderPath();
  os::SystemError made = PrepareDataFolder(folder);
  std::wstring path = folder + os::kPathSeparator + file_name;
  // A file left there by someone else is not written to either.
  if (made == os::kErrorSuccess) (void)MoveAsideUnlessPrivate(path, &made);
  if (error != nullptr) *error = made;
  if (made != os::kErrorSuccess) {
    ReportRefusedOnce(folder, made);
    return std::nullopt;
  }
  return path;
}

}  // namespace kivo
