#include "app/core/auth/protected_storage.h"

#ifdef _WIN32

#include <wincrypt.h>
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef _MSC_VER
#pragma comment(lib, "crypt32.lib")
#endif

namespace kivo {
namespace {

// A fixed purpose label mixed into the protection (no secret): blobs of other purposes of the
// same user do not decrypt as a token by accident.
const char kEntropy[] = "kivo-session-token-v1";

DATA_BLOB entropyBlob() {
  DATA_BLOB blob;
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy));
  blob.cbData = sizeof(kEntropy) - 1;
  return blob;
}

class DpapiProtectedStorage : public ProtectedStorage {
 public:
  explicit DpapiProtectedStorage(QString path) : _path(std::move(path)) {}

  std::optional<std::string> read() override {
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray sealed = file.readAll();
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
    DATA_BLOB entropy = entropyBlob();
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
      return std::nullopt;
    }
    std::string secret(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return secret;
  }

  bool write(const std::string& secret) override {
    DATA_BLOB in{static_cast<DWORD>(secret.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
    DATA_BLOB entropy = entropyBlob();
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"kivo", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
      return false;
    }
    QByteArray sealed(reinterpret_cast<const char*>(out.pbData), static_cast<int>(out.cbData));
    LocalFree(out.pbData);
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(sealed) != sealed.size()) {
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
