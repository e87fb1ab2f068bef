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
  SystemError error = fchmod(fd, 0600) == 0 ? kErrorSuccess : FromErrno(errno);
  while (error == kErrorSuccess && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = FromErrno(errno);
    } else if (n == 0) {
      error = kErrorWriteFault;
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Some file systems report a failed write only when the file is closed.
  if (close(fd) != 0 && error == kErrorSuccess) error = FromErrno(errno);
  // This call made the file, so the name is still its own.
  if (error != kErrorSuccess) unlink(name.c_str());
  return error;
}

}  // namespace kivo::os
