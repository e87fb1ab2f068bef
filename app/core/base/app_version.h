#pragma once

// The application-version reader: the host executable's version block (product version written
// "<version>+<build>", company name, product name). Off Windows the values come from the build.

#include <optional>
#include <string>

namespace kivo {

struct AppVersionInfo {
  std::string productVersion;  // e.g. "1.2.8+61"
  std::string companyName;     // names the preferences folder, e.g. "com.kivo"
  std::string productName;     // e.g. "kivo"
};

// None when the version block cannot be read.
std::optional<AppVersionInfo> readAppVersion();

}  // namespace kivo
