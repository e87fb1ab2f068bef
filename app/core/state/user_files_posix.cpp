/*
 * Implements UserFiles on POSIX with calls that never follow a link at the final name: lstat to
 * look, O_NOFOLLOW to read, and a fresh private temporary file renamed over the target to replace.
 * Looks here return no hold, so a folder checked on the way is not pinned in place. The single
 * instance is made on first use.
 */
#include "app/core/state/user_files.h"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <string>

namespace kivo {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Partial writes are continued and EINTR retried; a write returning zero counts as failure, so the
// loop cannot spin.
bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

class PosixUserFiles final : public UserFiles {
 public:
  QString roamingFolder() override {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  }

  QString profileFolder() override { return QDir::homePath(); }

  Look look(const QString& path) override {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0) {
      // Only a missing entry or a non-folder on the way counts as absent; any other lstat error is
      // reported as a link, so callers refuse instead of going on.
      return {errno == ENOENT || errno == ENOTDIR ? Entry::absent : Entry::link, nullptr};
    }
    return {S_ISLNK(st.st_mode) ? Entry::link : Entry::plain, nullptr};
  }

  bool makeFolder(const QString& path) override {
    // An existing entry counts as success even when it is not a folder; the caller looks at it
    // again and refuses anything not plain. The mode is reduced by the process umask.
    return ::mkdir(native(path).constData(), 0777) == 0 || errno == EEXIST;
  }

  std::optional<QByteArray> read(const QString& path) override {
    // O_NOFOLLOW makes the open fail when the name itself is a symbolic link, which yields
    // nullopt.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> out;
    // Only a regular file is read; anything else opened at the name yields nullopt.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      out.emplace();
      char buffer[16384];
      for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error drops what was read so far, so callers never get truncated content.
        if (n < 0) out.reset();
        if (n <= 0) break;
        out->append(buffer, n);
      }
    }
    ::close(fd);
    return out;
  }

  bool replace(const QString& path, const QByteArray& bytes) override {
    static std::atomic<unsigned> made{0};
    const QByteArray target = native(path);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      // For path "a/prefs", process 4321 and counter 3 the name is "a/prefs.4321-3.tmp"; the
      // counter is shared by all calls, and only EEXIST moves on to the next of at most 16 names.
      temp = target + '.' + QByteArray::number(::getpid()) + '-' + QByteArray::number(++made) +
             ".tmp";
      // A new name only, created private: whatever someone put at that name is never opened.
      fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // Data reaches the disk before the rename, and a failed close also fails the write.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // The rename replaces the name at `path`: a link there goes, its target stays untouched.
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    // On any failure the temporary name is removed so no stray file stays beside the target.
    if (!ok) ::unlink(temp.constData());
    return ok;
  }

  bool rename(const QString& from, const QString& to) override {
    return ::rename(native(from).constData(), native(to).constData()) == 0;
  }

  bool remove(const QString& path) override {
    // A name that is already gone counts as removed.
    return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
  }
};

}  // namespace

UserFiles& UserFiles::platform() {
  // Never destroyed: a store's writer thread may still be saving while the process exits and
  // runs the static destructors.
  static PosixUserFiles* files = new PosixUserFiles();
  return *files;
}

}  // namespace kivo

#endif
