#include "host/os/commands.h"

namespace kivo::os {

Commands& CurrentCommands() { return Pick(Overrides().commands, &PlatformCommands); }

std::vector<std::wstring> SystemToolEnvironment(const std::wstring& systemFolder) {
  const size_t slash = systemFolder.find_last_of(L"\\/");
  const std::wstring windows =
      slash == std::wstring::npos ? systemFolder : systemFolder.substr(0, slash);
  const std::wstring drive =
      windows.size() >= 2 && windows[1] == L':' ? windows.substr(0, 2) : std::wstring(L"C:");
  const std::wstring powershell = systemFolder + L"\\WindowsPowerShell\\v1.0";
  // Sorted by name without regard to case, the order Windows keeps an environment block in.
  return {
      L"ComSpec=" + systemFolder + L"\\cmd.exe",
      L"PATH=" + systemFolder + L";" + windows + L";" + systemFolder + L"\\Wbem;" + powershell,
      L"PATHEXT=.COM;.EXE;.BAT;.CMD",
      L"PSModulePath=" + powershell + L"\\Modules",
      L"SystemDrive=" + drive,
      L"SystemRoot=" + windows,
      L"TEMP=" + windows + L"\\Temp",
      L"TMP=" + windows + L"\\Temp",
      L"windir=" + windows,
  };
}

}  // namespace kivo::os
