#include "host/os/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "host/os/posix/own_files.h"
#include "host/os/security.h"
#include "host/os/text.h"

namespace kivo::os {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class PosixFiles final : public Files {
 public:
  std::optional<std::string> ReadAll(const std::wstring& path) override {
    Fd fd(open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
      ssize_t n = read(fd.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) return bytes;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }

  bool WriteAll(const std::wstring& path, std::string_view bytes) override {
    Fd fd(posix::OpenOwnFile(WideToUtf8(path), O_WRONLY, 0600, true));
    return fd.get() >= 0 && WriteFully(fd.get(), bytes);
  }

  // O_APPEND makes the offset move and the write one atomic step for regular files, so a single
  // write() of the whole line never interleaves with another appender's.
  bool AppendLine(const std::wstring& path, std::string_view line) override {
    Fd fd(posix::OpenOwnFile(WideToUtf8(path), O_WRONLY | O_APPEND, 0600, false));
    if (fd.get() < 0) return false;
    ssize_t n;
    do {
      n = write(fd.get(), line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(line.size());
  }

  // A folder this call made, or one that is private already (owner only, mode 0700), is
  // remembered; later calls only check that the folder is still the one remembered. Any other
  // was made by someone else, maybe between a move aside and the create, and is refused.
  SystemError EnsurePrivateDirectory(const std::wstring& path) override {
    std::string p = WideToUtf8(path);
    std::lock_guard<std::mutex> lock(mutex_);
    bool made = mkdir(p.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return FromErrno(errno);
    // A symbolic link planted in the folder's place is removed, never followed, and the real
    // folder made instead.
    struct stat info {};
    if (!made && lstat(p.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      if (unlink(p.c_str()) != 0 || mkdir(p.c_str(), 0700) != 0) return FromErrno(errno);
      made = true;
    }
    Fd fd(open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return errno == ENOTDIR ? kErrorAlreadyExists : FromErrno(errno);
    if (fstat(fd.get(), &info) != 0) return FromErrno(errno);
    auto known = prepared_.find(p);
    if (known != prepared_.end() && known->second == std::pair(info.st_dev, info.st_ino)) {
      return kErrorSuccess;
    }
    if (info.st_uid != geteuid()) return kErrorAccessDenied;
    if (made) {
      // The mode the process's umask left may be narrower; never wider than the owner's.
      if (fchmod(fd.get(), 0700) != 0) return FromErrno(errno);
    } else {
      Security& security = CurrentSecurity();
      SystemError unread = kErrorSuccess;
      const std::optional<ObjectSecurity> found = security.Query(path, &unread);
      if (!found || !IsPrivate(*found, security.PrivateLook())) return kErrorAccessDenied;
    }
    prepared_[p] = {info.st_dev, info.st_ino};
    return kErrorSuccess;
  }

  SystemError Rename(const std::wstring& from, const std::wstring& to) override {
    const std::string target = WideToUtf8(to);
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0) return kErrorAlreadyExists;
    // rename() moves a symbolic link itself, never what it points to.
    return rename(WideToUtf8(from).c_str(), target.c_str()) == 0 ? kErrorSuccess : FromErrno(errno);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::pair<dev_t, ino_t>> prepared_;
};

}  // namespace

Files& PlatformFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace kivo::os
