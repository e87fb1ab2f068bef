#include "app/core/auth/protected_storage.h"

#ifdef _WIN32

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/core/auth/dpapi_win32.h"

namespace kivo {
namespace {

class DpapiProtectedStorage : public ProtectedStorage {
 public:
  explicit DpapiProtectedStorage(QString path) : _path(std::move(path)) {}

  std::optional<std::string> read() override {
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray sealed = file.readAll();
    return unsealForUser(std::string_view(sealed.constData(), static_cast<size_t>(sealed.size())));
  }

  bool write(const std::string& secret) override {
    const std::optional<std::string> sealed = sealForUser(secret);
    if (!sealed) return false;
    const QByteArray bytes = QByteArray::fromStdString(*sealed);
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
      file.cancelWriting();
      return false;
    }
    return file.commit();
  }

  bool remove() override { return !QFile::exists(_path) || QFile::remove(_path); }

 private:
  QString _path;
};

}  // namespace

std::shared_ptr<ProtectedStorage> ProtectedStorage::createAt(const QString& filePath) {
  return std::make_shared<DpapiProtectedStorage>(filePath);
}

}  // namespace kivo

#endif
