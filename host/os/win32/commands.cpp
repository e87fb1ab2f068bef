#include "host/os/commands.h"

#include <windows.h>

#include <vector>

namespace kivo::os {
namespace {

class Win32Commands final : public Commands {
 public:
  std::int32_t RunHidden(const std::wstring& commandLine, std::uint32_t timeoutMs) override {
    // CreateProcessW may write into the command line, so it gets a copy.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
      return kCommandNotStarted;
    }
    WaitForSingleObject(process.hProcess, timeoutMs);
    DWORD code = 0;
    std::int32_t result = kCommandExitUnreadable;
    if (GetExitCodeProcess(process.hProcess, &code)) result = static_cast<std::int32_t>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
  }
};

}  // namespace

Commands& PlatformCommands() {
  static Win32Commands commands;
  return commands;
}

}  // namespace kivo::os
