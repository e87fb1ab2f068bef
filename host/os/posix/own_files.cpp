/*
 * Hands back only a regular file with a single link at the path, creating it when it is missing. A
 * symbolic link, which makes open fail with ELOOP under O_NOFOLLOW, or a file with more than one
 * hard link is unlinked and the open tried once more. If the second try meets either case again,
 * the call ends with ELOOP, and a non-regular file gives EISDIR.
 */
#include "host/os/posix/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kivo::os::posix {

int OpenOwnFile(const std::string& path, int access, mode_t mode, bool truncate) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // No O_TRUNC here: a hard link's target stays whole until the check passed.
    int fd = open(path.c_str(), access | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != ELOOP) return -1;
    if (fd >= 0) {
      struct stat info {};
      if (fstat(fd, &info) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
      }
      if (!S_ISREG(info.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
      }
      if (info.st_nlink <= 1) {
        if (truncate && ftruncate(fd, 0) != 0) {
          int error = errno;
          close(fd);
          errno = error;
          return -1;
        }
        return fd;
      }
      close(fd);
    }
    if (attempt == 0 && unlink(path.c_str()) != 0) return -1;
  }
  errno = ELOOP;
  return -1;
}

}  // namespace kivo::os::posix
