#pragma once

// DEVELOPMENT ONLY. The Ed25519 seed with which the dev backend signs its sample update
// manifests. It is public on purpose: only a build made for the dev backend trusts its public
// key (dev_update_public_key.txt, passed by scripts/run as KIVO_TRUSTED_UPDATE_KEY). A release
// build never trusts it.

namespace kivo::devbackend {

inline constexpr const char* kDevUpdateSigningSeed = "ZDKXt9+yZ+2vMXQ/AN4n9CyQjp5sSfgS2Nomzn9Ju4Y=";

}  // namespace kivo::devbackend
