#include "host/os/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/os/text.h"

namespace kivo::os {
namespace {

// O_NOFOLLOW refuses a symbolic link; a hard link to another file is replaced by a new file.
int OpenOwnFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ELOOP) {
    if (unlink(path.c_str()) != 0) return -1;
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  if (info.st_nlink > 1) {
    close(fd);
    if (unlink(path.c_str()) != 0) return -1;
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  return fd;
}

}  // namespace

SystemError WritePrivateFile(const std::wstring& path, std::string_view bytes) {
  int fd = OpenOwnFile(WideToUtf8(path));
  if (fd < 0) return FromErrno(errno);
  if (fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0) {
    SystemError error = FromErrno(errno);
    close(fd);
    return error;
  }
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
  return kErrorSuccess;
}

}  // namespace kivo::os
