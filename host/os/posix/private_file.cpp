#include "host/os/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/os/posix/own_files.h"
#include "host/os/text.h"

namespace kivo::os {

SystemError WritePrivateFile(const std::wstring& path, std::string_view bytes) {
  int fd = posix::OpenOwnFile(WideToUtf8(path), O_WRONLY, 0600, false);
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
