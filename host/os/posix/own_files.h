#pragma once

// Opening the host's own files so that a link planted in their place is never followed.

#include <sys/types.h>

#include <string>

namespace kivo::os::posix {

// Opens (creating with `mode` when missing) the regular file itself: a symbolic link or a hard
// link in its place is removed (the link, never its target) and a fresh file made. `truncate`
// empties it after the check. -1 with errno set on failure.
int OpenOwnFile(const std::string& path, int access, mode_t mode, bool truncate);

}  // namespace kivo::os::posix
