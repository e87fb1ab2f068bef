#include "host/os/env.h"

#include <windows.h>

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
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n);
  }
};

}  // namespace

Env& PlatformEnv() {
  static WindowsEnv env;
  return env;
}

}  // namespace kivo::os
