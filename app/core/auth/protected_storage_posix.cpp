/*
 * Keeps the secret in a plain file on non-Windows systems, with every access going through
 * userfile::onTheWay, whose callback is told whether the file is missing. Reading opens the file
 * without following links and rejects it when it is not a regular file, is not owned by the
 * effective user, or has any group or other permission bits. Writing builds a .tmp sibling with
 * mode 0600, syncs it and renames it over the target, so a reader sees either the old secret or
 * the new one.
 */
#include "app/core/auth/protected_storage.h"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>

#include "app/core/state/user_files.h"

namespace kivo {
namespace {

class FileProtectedStorage : public ProtectedStorage {
 public:
  explicit FileProtectedStorage(QString path) : _path(std::move(path)) {}

  std::optional<std::string> read() override {
    std::optional<std::string> secret;
    // A missing file leaves the result empty, and the callback still reports success.
    userfile::onTheWay(_path, false, [&](bool missing) {
      if (!missing) secret = readHeld();
      return true;
    });
    return secret;
  }

  bool write(const std::string& secret) override {
    return userfile::onTheWay(_path, true, [&](bool) { return writeHeld(secret); });
  }

  bool remove() override {
    return userfile::onTheWay(_path, false, [&](bool missing) {
      QByteArray target = QFile::encodeName(_path);
      // Removal counts as done when the file was already missing or vanished before unlink ran.
      return missing || ::unlink(target.constData()) == 0 || errno == ENOENT;
    });
  }

 private:
  std::optional<std::string> readHeld() {
    QByteArray native = QFile::encodeName(_path);
    // O_NOFOLLOW makes the open fail on a symbolic link, so a link planted at the path is never
    // read through.
    int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // A file another user owns, or one others may read, is not ours to trust.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    std::string out;
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      // A read interrupted by a signal is retried; zero ends the loop at end of file, and any
      // other error keeps what was read so far.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
  }

  bool writeHeld(const std::string& secret) {
    QByteArray target = QFile::encodeName(_path);
    QByteArray temp = target + ".tmp";
    ::unlink(temp.constData());
    // Created with mode 0600 in one step, so the secret is never readable by others.
    int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The umask can clear bits of the 0600 given at creation, so fchmod sets the mode exactly.
    bool ok = fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < secret.size()) {
      ssize_t n = ::write(fd, secret.data() + done, secret.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    // Syncing before the rename makes the new content reach the disk before the name points at it;
    // any failure removes the temporary file.
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) ::unlink(temp.constData());
    return ok;
  }

  QString _path;
};

}  // namespace

std::shared_ptr<ProtectedStorage> ProtectedStorage::createAt(const QString& filePath) {
  return std::make_shared<FileProtectedStorage>(filePath);
}

}  // namespace kivo

#endif
