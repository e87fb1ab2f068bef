/*
 * Answers the host's questions about its Windows environment: environment variables, the running
 * executable's path and resolved final path, where the installed executable should be, and the
 * program-data and system folders. PlatformEnv hands out one process-wide WindowsEnv.
 * RunningImageFinalPath opens the running image once and keeps that handle for the life of the
 * process, so the final path it returns keeps naming that same file; HoldRunningImage lets a
 * caller take that step early. InstalledExecutable prefers the folder recorded under HKLM and
 * falls back to the 64-bit Program Files folder.
 */
#include "host/os/env.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "host/os/win32/own_files.h"

namespace kivo::os {
namespace {

// An empty path counts as no folder; CoTaskMemFree runs on every path out, including when path
// stayed null.
std::optional<std::wstring> KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<std::wstring> folder;
  if (SUCCEEDED(result) && path != nullptr && *path != L'\0') folder = std::wstring(path);
  CoTaskMemFree(path);
  return folder;
}

// The folder the installer recorded; only administrators can write that key.
std::optional<std::wstring> RecordedInstallFolder() {
  // The first call only asks for the size in bytes, terminator included; under two wide characters
  // means nothing beyond the terminator.
  DWORD size = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Kivo", L"InstallFolder", RRF_RT_REG_SZ, nullptr,
                   nullptr, &size) != ERROR_SUCCESS ||
      size < 2 * sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring folder(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Kivo", L"InstallFolder", RRF_RT_REG_SZ, nullptr,
                   folder.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Cuts at the first null, dropping the terminator the read stored: 16 bytes give 8 characters,
  // and "C:\Kivo" plus its null trims to 7.
  folder.resize(wcsnlen(folder.c_str(), folder.size()));
  if (folder.empty()) return std::nullopt;
  return folder;
}

// The running image's file, opened once and never closed, and its final path then.
const std::wstring& RunningImageFinalPath() {
  static const std::wstring path = [] {
    std::wstring started(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n =
          GetModuleFileNameW(nullptr, started.data(), static_cast<DWORD>(started.size()));
      if (n < started.size()) {
        started.resize(n);
        break;
      }
      // Doubling from MAX_PATH goes 260, 520, ... 16640, 33280; a buffer of at least 32768 that is
      // still full gives up.
      if (started.size() >= 32768) return std::wstring();
      started.resize(started.size() * 2);
    }
    if (started.empty()) return std::wstring();
    HANDLE file = CreateFileW(started.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::wstring();
    // Held for the process's life: the path names the file this handle is.
    return win32::FinalPathOf(file);
  }();
  return path;
}

class WindowsEnv final : public Env {
 public:
  std::optional<std::wstring> Get(const std::wstring& name) override {
    std::wstring value(256, L'\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      DWORD n =
          GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
      // Zero with any other error means the variable exists but is empty.
      if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
      }
      // A short buffer makes n the needed size with terminator, so the loop retries with exactly
      // that; success returns the length without it.
      if (n < value.size()) {
        value.resize(n);
        return value;
      }
      value.resize(n);
    }
  }

  std::wstring ExecutablePath() override {
    // A full buffer means the path was cut (and its last character is the terminator): grow.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n < path.size()) {
        path.resize(n);
        return path;
      }
      if (path.size() >= 32768) return {};
      path.resize(path.size() * 2);
    }
  }

  std::wstring ExecutableFinalPath() override { return RunningImageFinalPath(); }

  std::optional<std::wstring> InstalledExecutable() override {
    std::optional<std::wstring> folder = RecordedInstallFolder();
    if (!folder) {
      const std::optional<std::wstring> programs = KnownFolder(FOLDERID_ProgramFilesX64);
      if (!programs) return std::nullopt;
      folder = *programs + L"\\Kivo";
    }
    // Trailing separators go, but at least three characters stay so a root such as "C:\" keeps its
    // backslash.
    while (folder->size() > 3 && (folder->back() == L'\\' || folder->back() == L'/')) {
      folder->pop_back();
    }
    return *folder + L"\\kivo.exe";
  }

  std::optional<std::wstring> KnownProgramData() override {
    return KnownFolder(FOLDERID_ProgramData);
  }

  std::optional<std::wstring> KnownSystemFolder() override {
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    return std::wstring(folder, n);
  }
};

}  // namespace

Env& PlatformEnv() {
  static WindowsEnv env;
  return env;
}

void HoldRunningImage() { (void)RunningImageFinalPath(); }

}  // namespace kivo::os
