#pragma once

// Whether a file name leads to a network share: a UNC name (`\\server\share\...`, `//server/...`,
// and every other name that opens with two separators, such as `\\?\UNC\...`) or a name on a
// drive letter that the system maps to a share. The elevated window opens no such file: opening
// one would authenticate to that server with the administrator's logon.

#include <functional>
#include <string>

namespace engine {

// Whether the drive of `letter` (A..Z) is a network drive.
using RemoteDriveQuery = std::function<bool(wchar_t letter)>;

// Windows: GetDriveTypeW of the drive's root is DRIVE_REMOTE. Elsewhere there are no drive
// letters: never.
bool SystemDriveIsRemote(wchar_t letter);

// `path` in UTF-8, with either separator.
bool IsNetworkPath(const std::string& path, const RemoteDriveQuery& driveIsRemote);

}  // namespace engine
