#pragma once

// The Ed25519 public keys whose update-manifest signatures are accepted, each 32 bytes written
// as Base64. A build setting: a release build passes its own key with
// -DKIVO_TRUSTED_UPDATE_KEY="\"<base64>\""; tests hand their keys to UpdateService directly.

#include <string>
#include <vector>

namespace kivo {

const std::vector<std::string>& trustedUpdateKeys();

}  // namespace kivo
