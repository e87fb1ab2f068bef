#include "app/core/auth/dpapi_win32.h"

#ifdef _WIN32

// windows.h first: wincrypt.h builds on its types.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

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

DATA_BLOB blobOf(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

std::optional<std::string> sealForUser(std::string_view secret) {
  DATA_BLOB in = blobOf(secret);
  DATA_BLOB entropy = entropyBlob();
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"kivo", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out)) {
    return std::nullopt;
  }
  std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return sealed;
}

std::optional<std::string> unsealForUser(std::string_view sealed) {
  DATA_BLOB in = blobOf(sealed);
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

}  // namespace kivo

#endif
