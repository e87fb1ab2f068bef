#include "engine/network_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace engine {

bool SystemDriveIsRemote(wchar_t letter) {
#ifdef _WIN32
  const wchar_t root[] = {letter, L':', L'\\', L'\0'};
  return GetDriveTypeW(root) == DRIVE_REMOTE;
#else
  (void)letter;
  return false;
#endif
}

bool IsNetworkPath(const std::string& path, const RemoteDriveQuery& driveIsRemote) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    // A name that is not a drive letter cannot be told; it is not opened.
    if (letter < 'A' || letter > 'Z') return true;
    return driveIsRemote && driveIsRemote(static_cast<wchar_t>(letter));
  }
  return false;
}

}  // namespace engine
