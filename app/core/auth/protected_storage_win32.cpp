/*
 * On Windows, keeps the secret sealed with the user-bound data-protection API, in a file handled
 * by the userfile helpers. Writing seals first and then replaces the file; reading unseals
 * whatever the file holds.
 */
#include "app/core/auth/protected_storage.h"

#ifdef _WIN32

#include "app/core/auth/dpapi_win32.h"
#include "app/core/state/user_files.h"

namespace kivo {
namespace {

class DpapiProtectedStorage : public ProtectedStorage {
 public:
  explicit DpapiProtectedStorage(QString path) : _path(std::move(path)) {}

  std::optional<std::string> read() override {
    const std::optional<QByteArray> sealed = userfile::read(_path);
    if (!sealed) return std::nullopt;
    // A missing file and a blob that does not unseal for this user both read as no secret.
    return unsealForUser(std::string_view(sealed->constData(), static_cast<size_t>(sealed->size())));
  }

  bool write(const std::string& secret) override {
    const std::optional<std::string> sealed = sealForUser(secret);
    return sealed && userfile::replace(_path, QByteArray::fromStdString(*sealed));
  }

  bool remove() override { return userfile::remove(_path); }

 private:
  QString _path;
};

}  // namespace

std::shared_ptr<ProtectedStorage> ProtectedStorage::createAt(const QString& filePath) {
  return std::make_shared<DpapiProtectedStorage>(filePath);
}

}  // namespace kivo

#endif
