/*
 * Gives the Windows side of UserFiles: each call turns a Qt path into a native wide path with
 * backslashes, hands it to a win32 helper and turns the answer back into Qt types. platform()
 * returns one shared WindowsUserFiles that is created on first use and never freed. Only
 * roamingFolder keeps state of its own, a once-per-process warning flag.
 */
#include "app/core/state/user_files.h"

#ifdef _WIN32

#include <QDir>
#include <QtGlobal>

#include <atomic>

#include "app/core/state/no_follow_files_win32.h"

namespace kivo {
namespace {

// Swaps '/' for '\' and widens the text, the form every win32 helper here takes.
std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

QString fromNative(const std::optional<std::wstring>& path) {
  // A missing folder comes back as an empty QString, which callers see in place of a nullopt.
  return path ? QDir::fromNativeSeparators(QString::fromStdWString(*path)) : QString();
}

class WindowsUserFiles final : public UserFiles {
 public:
  QString roamingFolder() override {
    std::wstring refused;
    const std::optional<std::wstring> folder = win32::knownRoamingFolder(&refused);
    // The flag is atomic and static, so even callers on several threads print the warning at most
    // once: exchange hands back the old value, and only the first refused call sees false.
    static std::atomic<bool> told{false};
    if (!refused.empty() && !told.exchange(true)) {
      qWarning(
          "roaming folder %s refused: it lies outside the profile and on no other machine's "
          "share; the preferences and the session stay in %s",
          qUtf8Printable(QString::fromStdWString(refused)), qUtf8Printable(fromNative(folder)));
    }
    // Whatever folder knownRoamingFolder settled on is returned, whether or not it refused another
    // one.
    return fromNative(folder);
  }
  QString profileFolder() override { return fromNative(win32::knownProfileFolder()); }

  Look look(const QString& path) override {
    win32::HeldEntry held = win32::openEntry(native(path));
    // Only absent and plain are mapped by name; every other win32 kind is reported as a link.
    const Entry entry = held.kind == win32::EntryKind::absent  ? Entry::absent
                        : held.kind == win32::EntryKind::plain ? Entry::plain
                                                               : Entry::link;
    // The hold is moved into the result, so the caller keeps the opened entry for as long as it
    // keeps the Look.
    return {entry, std::move(held.hold)};
  }

  bool makeFolder(const QString& path) override { return win32::makeFolder(native(path)); }

  std::optional<QByteArray> read(const QString& path) override {
    const std::optional<std::string> bytes = win32::readFile(native(path));
    // A failed read gives nullopt, while an empty file gives an empty QByteArray.
    if (!bytes) return std::nullopt;
    return QByteArray::fromStdString(*bytes);
  }

  bool replace(const QString& path, const QByteArray& bytes) override {
    // The view covers the array's bytes without copying them, and the signed size is cast for
    // string_view.
    return win32::replaceFile(
        native(path), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  }

  bool rename(const QString& from, const QString& to) override {
    return win32::renameFile(native(from), native(to));
  }

  bool remove(const QString& path) override { return win32::removeFile(native(path)); }
};

}  // namespace

UserFiles& UserFiles::platform() {
  // Never destroyed: a store's writer thread may still be saving while the process exits and
  // runs the static destructors.
  static WindowsUserFiles* files = new WindowsUserFiles();
  return *files;
}

}  // namespace kivo

#endif
