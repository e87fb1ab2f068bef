#include "host/os/env.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace kivo::os {
namespace {

class WindowsEnv final : public Env {
 public:
  std::optional<std::wstring> Get(const std::wstring& name) override {
    std::wstring value(256, L'\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      DWORD n =
          GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
      }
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

  std::optional<std::wstring> KnownProgramData() override {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path);
    std::optional<std::wstring> folder;
    if (SUCCEEDED(result) && path != nullptr) folder = std::wstring(path);
    CoTaskMemFree(path);
    return folder;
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

}  // namespace kivo::os
