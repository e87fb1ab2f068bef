#pragma once

// The whole environment of a program the client starts with raised rights on Windows (the
// system's network tools, the update's installer): the system's own variables, made from the
// system folder alone, never taken from the user's environment, which any of the user's
// processes can change. Plain C++, so the host and the module build the same block.

#include <string>
#include <utility>
#include <vector>

namespace engine {

// Name and value, sorted by name without regard to case, the order Windows keeps an environment
// block in. TEMP and TMP are `tempFolder`, or the Windows folder's Temp when it is empty.
inline std::vector<std::pair<std::wstring, std::wstring>> SystemToolVariables(
    const std::wstring& systemFolder, const std::wstring& tempFolder = {}) {
  const size_t slash = systemFolder.find_last_of(L"\\/");
  const std::wstring windows =
      slash == std::wstring::npos ? systemFolder : systemFolder.substr(0, slash);
  const std::wstring drive =
      windows.size() >= 2 && windows[1] == L':' ? windows.substr(0, 2) : std::wstring(L"C:");
  const std::wstring powershell = systemFolder + L"\\WindowsPowerShell\\v1.0";
  const std::wstring temp = tempFolder.empty() ? windows + L"\\Temp" : tempFolder;
  return {
      {L"ComSpec", systemFolder + L"\\cmd.exe"},
      {L"PATH", systemFolder + L";" + windows + L";" + systemFolder + L"\\Wbem;" + powershell},
      {L"PATHEXT", L".COM;.EXE;.BAT;.CMD"},
      {L"PSModulePath", powershell + L"\\Modules"},
      {L"SystemDrive", drive},
      {L"SystemRoot", windows},
      {L"TEMP", temp},
      {L"TMP", temp},
      {L"windir", windows},
  };
}

}  // namespace engine
