#pragma once

// The host's data folder, which holds the tunnel's private key and is written only by elevated
// processes. On Windows it is the known folder ProgramData, never the elevated process's
// environment (development builds honour `ProgramData` first, so each test child has its own); on
// POSIX `ProgramData`, else the XDG data folder. Because a standard user can make the folder first
// and keep handles open in it, a folder or file there that is not private is moved aside, never
// adopted, and the secret files are always made new.

#include <optional>
#include <string>

#include "host/os/system_error.h"

namespace kivo {

// `ProgramData` (or the platform's default when unset or empty) followed by `Kivo`; every call
// tries to create the folder, private to the system and administrators. A folder (or a link or
// file) found there that is not private (owned by someone other than the system or the
// Administrators, or reachable by anyone else) was not made by this program: it is renamed to
// `Kivo.untrusted-<stamp>` and a fresh folder made, never adopted.
std::wstring DataDirectory();

// `DataDirectory()` joined with a file name.
std::wstring DataFilePath(const std::wstring& file_name);

// The file's path in the data folder for writing, or nullopt (with `*error` set) when the folder
// could not be made private (a link in its place that cannot be removed, a foreign folder that
// cannot be moved aside, one that someone else made there after the move aside): then nothing
// may be written there. A file of that name that is not
// private is moved aside the same way (`<name>.untrusted-<stamp>`), so it is made anew. The
// refusal is reported once per folder on standard error.
std::optional<std::wstring> WritableDataFilePath(const std::wstring& file_name,
                                                 os::SystemError* error = nullptr);

}  // namespace kivo
