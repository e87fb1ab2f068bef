#pragma once

// What identifies this installation to the backend; built anew on every request for it.

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/core/base/app_version.h"
#include "app/core/state/preferences_store.h"

namespace kivo {

struct DeviceIdentity {
  std::string deviceId;  // 32 lowercase hexadecimal digits, kept under "device_id"
  std::string name;
  std::string platform = "windows";
  std::optional<std::string> appVersion;
  std::optional<int64_t> appBuild;

  using VersionReader = std::function<std::optional<AppVersionInfo>()>;
  static QCoro::Task<DeviceIdentity> current(PreferencesStore& prefs,
                                             VersionReader readVersion = readAppVersion);

  static std::string _deviceName();
  // The rule of _deviceName over a given host name (none: the lookup failed).
  static std::string _deviceNameFrom(const std::optional<std::string>& hostName);
  static std::string _generateId();
  // Version and build from a product version "<version>+<build>".
  static void _splitVersion(const std::string& productVersion, std::optional<std::string>& version,
                            std::optional<int64_t>& build);
};

}  // namespace kivo
