#pragma once

// The downloaded installer between its check and its start. The module runs elevated, so the
// file lives in a folder of a fresh random name that only administrators (Windows: SYSTEM and
// Administrators; POSIX: the owner) can write, and is held open from the digest to the start:
// on Windows the held handle lets others read only, so the file cannot be written, renamed or
// deleted, and the start checks that the name still leads to the held file.

#include <QFile>
#include <QString>

#include <memory>
#include <string>

namespace kivo {

// SHA-256 of everything left to read on `in`, as 64 lowercase hexadecimal digits; throws
// std::runtime_error when it cannot be read to the end.
std::string sha256Hex(QIODevice& in);

class InstallerFile {
 public:
  // Makes the folder under `parent` (empty: the system's own temporary folder on Windows, the
  // temporary folder elsewhere) and creates `fileName` in it for writing. Throws
  // std::runtime_error when either cannot be made as required.
  static std::unique_ptr<InstallerFile> create(const QString& parent, const QString& fileName);
  ~InstallerFile();
  InstallerFile(const InstallerFile&) = delete;
  InstallerFile& operator=(const InstallerFile&) = delete;

  // The writer, open until seal(): shares read access only.
  QFile& writer() { return _writer; }
  // Ends writing and opens the file again for reading, sharing read access only; the digest is
  // computed through this handle, which stays open until the object goes. SHA-256 in lowercase
  // hexadecimal; throws when the file cannot be read.
  std::string sealAndHash();
  // Whether the path still names the held file (same file identity, no link on the way).
  bool stillHeld() const;
  const QString& path() const { return _path; }
  // The private folder that holds the file.
  const QString& folder() const { return _folder; }
  // Removes the file and its folder (after a refused digest or a failed download).
  void discard();

 private:
  InstallerFile() = default;
  struct Held;
  QString _folder;
  QString _path;
  QFile _writer;
  std::unique_ptr<Held> _held;
};

}  // namespace kivo
