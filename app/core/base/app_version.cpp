/*
 * Off Windows, returns the build's version text with fixed company and product names.
 */
#include "app/core/base/app_version.h"

#include "kivo_version.h"

#ifndef _WIN32

namespace kivo {

std::optional<AppVersionInfo> readAppVersion() {
  return AppVersionInfo{KIVO_VERSION_TEXT, "com.kivo", "kivo"};
}

}  // namespace kivo

#endif
