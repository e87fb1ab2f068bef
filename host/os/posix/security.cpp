/*
 * Describes a file's ownership and mode bits as an owner plus allow entries, so callers can
 * compare them with a private-file pattern. Query describes the path itself through lstat.
 * PrivateLook gives the single entry expected of an owner-only file. ReadWithSecurity reads a
 * file's bytes and its description from the same open descriptor.
 */
#include "host/os/security.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/os/text.h"

namespace kivo::os {
namespace {

// The POSIX stand-in names principals by number; the superuser stands for the system.
std::wstring UserName(uid_t uid) {
  // The superuser maps to kSystemSid; any other user is "uid:" followed by the number, so uid 1000
  // gives "uid:1000".
  return uid == 0 ? std::wstring(kSystemSid) : L"uid:" + std::to_wstring(uid);
}

std::uint32_t Rights(mode_t bits) {
  std::uint32_t rights = 0;
  if (bits & 4) rights |= 0x1;               // read
  if (bits & 2) rights |= 0x2 | 0x4 | 0x40;  // write, append, delete a child
  if (bits & 1) rights |= 0x20;              // execute, traverse
  return rights;
}

// Owner, group and others as three entries; a symbolic link (whose own mode means nothing) as
// its owner's alone.
ObjectSecurity FromStat(const struct stat& info) {
  ObjectSecurity security;
  security.owner = UserName(info.st_uid);
  const bool link = S_ISLNK(info.st_mode);
  // A link's mode is treated as 0700, so it shows as a single owner entry with read, write and
  // execute rights.
  const mode_t mode = link ? 0700 : info.st_mode;
  // An entry is added only for a class that has some right, so mode 0600 yields just the owner
  // entry.
  if (Rights(mode >> 6 & 7)) security.allowed.push_back({security.owner, Rights(mode >> 6 & 7)});
  if (Rights(mode >> 3 & 7)) {
    security.allowed.push_back({L"gid:" + std::to_wstring(info.st_gid), Rights(mode >> 3 & 7)});
  }
  if (Rights(mode & 7)) security.allowed.push_back({kEveryoneSid, Rights(mode & 7)});
  security.reparse_point = link;
  return security;
}

class PosixSecurity final : public Security {
 public:
  std::optional<ObjectSecurity> Query(const std::wstring& path, SystemError* error) override {
    struct stat info {};
    if (lstat(WideToUtf8(path).c_str(), &info) != 0) {
      *error = FromErrno(errno);
      return std::nullopt;
    }
    return FromStat(info);
  }

  ObjectSecurity PrivateLook() override {
    ObjectSecurity look;
    look.owner = UserName(geteuid());
    // Rights(6) is read plus write, the owner's part of mode 0600, with no execute right.
    look.allowed.push_back({look.owner, Rights(6)});
    return look;
  }

  std::optional<SecuredBytes> ReadWithSecurity(const std::wstring& path,
                                               SystemError* error) override {
    // O_NOFOLLOW makes a symbolic link at the path fail to open instead of being read through.
    const int fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      *error = FromErrno(errno);
      return std::nullopt;
    }
    std::optional<SecuredBytes> read;
    struct stat info {};
    // fstat on the open descriptor describes the same file whose bytes are read, so the
    // description and the bytes come from one file.
    if (fstat(fd, &info) != 0) {
      *error = FromErrno(errno);
    } else if (!S_ISREG(info.st_mode) || info.st_nlink > 1) {
      *error = kErrorCantAccessFile;
    } else {
      read = SecuredBytes{{}, FromStat(info)};
      char buffer[65536];
      for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          *error = FromErrno(errno);
          // A read error drops the partial bytes and the description together.
          read.reset();
          break;
        }
        if (n == 0) break;
        read->bytes.append(buffer, static_cast<std::size_t>(n));
      }
    }
    close(fd);
    return read;
  }
};

}  // namespace

Security& PlatformSecurity() {
  static PosixSecurity security;
  return security;
}

}  // namespace kivo::os
