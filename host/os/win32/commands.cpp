#include "host/os/commands.h"

#include <windows.h>

#include <string>
#include <vector>

#include "host/os/command_line.h"
#include "host/os/win32/environment_block.h"

namespace kivo::os {
namespace {

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(folder, n);
}

// The GUI runs elevated, so a bare program name is looked up in the system folders only, never
// in the current folder or on PATH: a planted netsh.exe or powershell.exe is never run.
std::wstring SystemProgram(const std::wstring& name) {
  const std::wstring system = SystemFolder();
  if (system.empty()) return {};
  const std::wstring file = name.find(L'.') == std::wstring::npos ? name + L".exe" : name;
  for (const std::wstring& dir : {system, system + L"\\WindowsPowerShell\\v1.0"}) {
    const std::wstring candidate = dir + L"\\" + file;
    DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return candidate;
    }
  }
  return {};
}

class Win32Commands final : public Commands {
 public:
  std::int32_t RunHidden(const std::wstring& commandLine, std::uint32_t timeoutMs) override {
    return Run(commandLine, nullptr, timeoutMs);
  }

  std::int32_t RunHiddenWithEnvironment(const std::wstring& commandLine,
                                        const std::vector<std::wstring>& environment,
                                        std::uint32_t timeoutMs) override {
    std::vector<wchar_t> block = win32::EnvironmentBlock(environment);
    return Run(commandLine, block.data(), timeoutMs);
  }

 private:
  static std::int32_t Run(const std::wstring& commandLine, wchar_t* environment,
                          std::uint32_t timeoutMs) {
    // CreateProcessW may write into the command line, so it gets a copy.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    std::wstring application;
    std::vector<std::wstring> args = SplitByWindowsRules(commandLine, L"");
    if (args.empty()) return kCommandNotStarted;
    if (args[0].find_first_of(L"\\/:") == std::wstring::npos) {
      application = SystemProgram(args[0]);
      if (application.empty()) return kCommandNotStarted;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const DWORD flags = CREATE_NO_WINDOW | (environment ? CREATE_UNICODE_ENVIRONMENT : 0);
    // Started in the system folder, not in whatever folder the caller's process is in.
    const std::wstring folder = SystemFolder();
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), buffer.data(), nullptr,
                        nullptr, FALSE, flags, environment,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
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
