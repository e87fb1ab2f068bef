#pragma once

// The signed-in user's own files (the preferences and the sealed session token). The module
// runs elevated, while the user, not elevated, can change anything in that folder meanwhile:
// plant a mount point, a symbolic link or an object-manager link in a folder's place. So the
// folder comes from the system (on Windows the known folder, never %APPDATA%, and only inside the
// profile or on another machine's share, since the user may rewrite its place), every folder on
// the way below the profile is opened without following a link and refused when it is one,
// and the file itself is read, replaced and deleted without following a link at its name.
//
// `UserFiles` is the system's side; tests put a fake in its place with `setCurrent`.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kivo {

class UserFiles {
 public:
  enum class Entry {
    absent,
    plain,
    link,  // a reparse point or symbolic link, or an entry that could not be told
  };
  struct Look {
    Entry entry = Entry::absent;
    // While held, the folder looked at keeps its place: Windows keeps it open without delete
    // sharing, so it cannot be renamed, removed or replaced.
    std::shared_ptr<void> hold;
  };

  virtual ~UserFiles() = default;

  // The user's roaming application data folder and profile folder ('/' separators).
  virtual QString roamingFolder() = 0;
  virtual QString profileFolder() = 0;

  // What is at `path`, never following a link there.
  virtual Look look(const QString& path) = 0;
  // Creates the folder `path` (its parent exists); true when it is there afterwards.
  virtual bool makeFolder(const QString& path) = 0;
  // The whole file at `path`; nullopt when it is absent, a link or unreadable.
  virtual std::optional<QByteArray> read(const QString& path) = 0;
  // Writes a new file beside `path` and renames it over `path`: a link at the name is
  // replaced, never written through.
  virtual bool replace(const QString& path, const QByteArray& bytes) = 0;
  // Renames the file `from` to `to` in the same folder; a link is renamed itself.
  virtual bool rename(const QString& from, const QString& to) = 0;
  // Deletes the name `path`, a link itself and never its target; true when nothing is there.
  virtual bool remove(const QString& path) = 0;

  // The one in use: the platform's, or the one a test set (nullptr: the platform's again).
  static UserFiles& current();
  static void setCurrent(UserFiles* files);
  static UserFiles& platform();
};

// The operations on a file in the user's folder. Each first looks at every folder on the way
// (below the profile folder when the file lies in it) and refuses when one is a link; the
// folders stay held until the operation is done.
namespace userfile {

// Runs `operation` while the folders on the way are held (with `create`, missing ones are made
// first) and answers what it answers; false without running it when a folder on the way is a
// link. `operation` is told whether a folder on the way is missing (so the file is absent).
bool onTheWay(const QString& path, bool create, const std::function<bool(bool missing)>& operation);

// The file's content; nullopt when it is absent, refused or unreadable. `refused` (when given)
// tells a refusal from an absent or unreadable file.
std::optional<QByteArray> read(const QString& path, bool* refused = nullptr);
// Whether a plain file is at `path` (false for a link there or on the way).
bool exists(const QString& path);
// Replaces the file, creating the folders on the way that are missing.
bool replace(const QString& path, const QByteArray& bytes);
bool rename(const QString& from, const QString& to);
bool remove(const QString& path);

}  // namespace userfile

}  // namespace kivo
