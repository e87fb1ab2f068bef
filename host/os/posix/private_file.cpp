#include "host/os/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/os/text.h"

namespace kivo::os {

SystemError WritePrivateFile(const std::wstring& path, std::string_view bytes) {
  const std::string name = WideToUtf8(path);
  // Only a new file: one left earlier (or a link in its place) is removed, never opened.
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || attempt == 1 || unlink(name.c_str()) != 0)) {
      return FromErrno(errno);
    }
  }
  if (fchmod(fd, 0600) != 0) {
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
