#include "app/core/state/user_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace kivo {

namespace {

std::atomic<UserFiles*> testFiles{nullptr};

constexpr Qt::CaseSensitivity kPathCase =
#ifdef _WIN32
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// Where a path's folders begin: "//server/share", "C:" or "" (POSIX root).
QString rootOf(const QString& path) {
  if (path.startsWith(QLatin1String("//"))) {
    const int server = path.indexOf(u'/', 2);
    if (server < 0) return path;
    const int share = path.indexOf(u'/', server + 1);
    return share < 0 ? path : path.left(share);
  }
  if (path.size() >= 2 && path[1] == u':') return path.left(2);
  return QString();
}

// The folders on the way to `filePath` that its user may have made: those below the profile
// folder when the file lies in it (the user cannot change what holds the profile), otherwise
// every folder below the root.
QStringList foldersOnTheWay(const QString& filePath, const QString& profile) {
  const QString folder = QDir::cleanPath(QFileInfo(filePath).absolutePath());
  const QString home = profile.isEmpty() ? QString() : QDir::cleanPath(profile);
  QString at = rootOf(folder);
  if (!home.isEmpty() &&
      (folder.compare(home, kPathCase) == 0 || folder.startsWith(home + u'/', kPathCase))) {
    at = folder.left(home.size());
  }
  QStringList folders;
  for (const QString& part : folder.mid(at.size()).split(u'/', Qt::SkipEmptyParts)) {
    at += u'/' + part;
    folders << at;
  }
  return folders;
}

// The folders on the way, each looked at and held; nullopt when one is a link. `missing` tells
// that a folder is absent (with `create`, missing folders are made instead).
struct Way {
  std::vector<std::shared_ptr<void>> holds;
  bool missing = false;
};

std::optional<Way> guardWay(UserFiles& files, const QString& path, bool create) {
  Way way;
  for (const QString& folder : foldersOnTheWay(path, files.profileFolder())) {
    UserFiles::Look look = files.look(folder);
    if (look.entry == UserFiles::Entry::absent) {
      if (!create) {
        way.missing = true;
        return way;
      }
      if (!files.makeFolder(folder)) return std::nullopt;
      look = files.look(folder);
    }
    if (look.entry != UserFiles::Entry::plain) return std::nullopt;
    way.holds.push_back(std::move(look.hold));
  }
  return way;
}

}  // namespace

UserFiles& UserFiles::current() {
  UserFiles* files = testFiles.load();
  return files != nullptr ? *files : platform();
}

void UserFiles::setCurrent(UserFiles* files) { testFiles.store(files); }

namespace userfile {

bool onTheWay(const QString& path, bool create, const std::function<bool(bool)>& operation) {
  const std::optional<Way> way = guardWay(UserFiles::current(), path, create);
  return way && operation(way->missing);
}

std::optional<QByteArray> read(const QString& path, bool* refused) {
  UserFiles& files = UserFiles::current();
  std::optional<QByteArray> bytes;
  UserFiles::Entry entry = UserFiles::Entry::link;
  onTheWay(path, false, [&](bool missing) {
    entry = missing ? UserFiles::Entry::absent : files.look(path).entry;
    if (entry == UserFiles::Entry::plain) bytes = files.read(path);
    return true;
  });
  if (refused != nullptr) *refused = entry == UserFiles::Entry::link;
  return bytes;
}

bool exists(const QString& path) {
  UserFiles& files = UserFiles::current();
  return onTheWay(path, false, [&](bool missing) {
    return !missing && files.look(path).entry == UserFiles::Entry::plain;
  });
}

bool replace(const QString& path, const QByteArray& bytes) {
  UserFiles& files = UserFiles::current();
  return onTheWay(path, true, [&](bool) { return files.replace(path, bytes); });
}

bool rename(const QString& from, const QString& to) {
  UserFiles& files = UserFiles::current();
  return onTheWay(from, false, [&](bool missing) { return !missing && files.rename(from, to); });
}

bool remove(const QString& path) {
  UserFiles& files = UserFiles::current();
  return onTheWay(path, false, [&](bool missing) { return missing || files.remove(path); });
}

}  // namespace userfile

}  // namespace kivo
