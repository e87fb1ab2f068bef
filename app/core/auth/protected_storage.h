#pragma once

// Per-user protected storage for one secret (the sign-in token). Windows: the data-protection API
// bound to the signed-in user; elsewhere: a file that only the same user can read, created 0600 and
// renamed into place, refused when another user owns it or others may read it. The file
// (`session.bin`, beside the preferences) is reached through the user's-files operations.

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace kivo {

class ProtectedStorage {
 public:
  virtual ~ProtectedStorage() = default;
  virtual std::optional<std::string> read() = 0;
  virtual bool write(const std::string& secret) = 0;
  virtual bool remove() = 0;

  // The platform's storage in the folder of the preferences file.
  static std::shared_ptr<ProtectedStorage> createDefault();
  // The platform's storage kept in `filePath`.
  static std::shared_ptr<ProtectedStorage> createAt(const QString& filePath);
};

}  // namespace kivo
