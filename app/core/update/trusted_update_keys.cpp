/*
 * Gives the accepted update keys as one static list, built on first call from
 * KIVO_TRUSTED_UPDATE_KEY.
 */
#include "app/core/update/trusted_update_keys.h"

#ifndef KIVO_TRUSTED_UPDATE_KEY
#define KIVO_TRUSTED_UPDATE_KEY "7t69cwey+Quj1LTJLhDN1WbiSsU/HSG02YOa7iRK7OM="
#endif

namespace kivo {

const std::vector<std::string>& trustedUpdateKeys() {
  static const std::vector<std::string> keys{KIVO_TRUSTED_UPDATE_KEY};
  return keys;
}

}  // namespace kivo
