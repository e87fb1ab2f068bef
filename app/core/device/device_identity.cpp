/*
 * Builds the identity sent to the backend from three sources. A random id is stored once in
 * preferences and then reused, version and build are split from the executable's product version,
 * and the device name comes from the host name with a fixed fallback label. current() drives the
 * helpers. A version reader or host lookup that throws only leaves those fields empty or puts the
 * label in place.
 */
#include "app/core/device/device_identity.h"

#include <sodium.h>
#include <QHostInfo>

#include <cctype>
#include <charconv>

#include "app/core/state/settings_catalogue.h"

namespace kivo {
namespace {

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n\f\v";
  size_t start = s.find_first_not_of(blanks);
  if (start == std::string::npos) return {};
  return s.substr(start, s.find_last_not_of(blanks) - start + 1);
}

}  // namespace

QCoro::Task<DeviceIdentity> DeviceIdentity::current(PreferencesStore& prefs,
                                                    VersionReader readVersion) {
  DeviceIdentity id;
  // An empty stored id counts as missing, so a new one is generated and written before the
  // identity is returned.
  auto stored = readSetting(prefs, settings::deviceId);
  if (stored && !stored->empty()) {
    id.deviceId = *stored;
  } else {
    id.deviceId = _generateId();
    co_await writeSetting(prefs, settings::deviceId, id.deviceId);
  }
  std::optional<AppVersionInfo> info;
  try {
    if (readVersion) info = readVersion();
  } catch (...) {
    info.reset();
  }
  // "1.4.2+57" gives version "1.4.2" and build 57; without a "+" the whole text is the version and
  // build stays none.
  if (info) _splitVersion(info->productVersion, id.appVersion, id.appBuild);
  id.name = _deviceName();
  co_return id;
}

void DeviceIdentity::_splitVersion(const std::string& productVersion,
                                   std::optional<std::string>& version,
                                   std::optional<int64_t>& build) {
  size_t plus = productVersion.find('+');
  std::string v = productVersion.substr(0, plus);
  version = v.empty() ? std::nullopt : std::optional<std::string>(v);
  build.reset();
  if (plus == std::string::npos) return;
  std::string b = productVersion.substr(plus + 1);
  if (b.empty()) return;
  // Any non-digit after the "+", a sign included, leaves build none, and from_chars also leaves it
  // none for a value too large for int64_t.
  for (char c : b) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(b.data(), b.data() + b.size(), value);
  if (ec == std::errc() && end == b.data() + b.size()) build = value;
}

std::string DeviceIdentity::_deviceName() {
  std::optional<std::string> host;
  try {
    host = QHostInfo::localHostName().toStdString();
  } catch (...) {
    host.reset();
  }
  return _deviceNameFrom(host);
}

std::string DeviceIdentity::_deviceNameFrom(const std::optional<std::string>& hostName) {
  static const std::string label = "Windows PC";
  if (!hostName) return label;
  std::string name = trimmed(*hostName);
  if (name.empty()) return label;
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Compared case-insensitively, so "LocalHost" also gets the label; otherwise the trimmed name is
  // returned with its case kept.
  if (lower == "localhost") return label;
  return name;
}

std::string DeviceIdentity::_generateId() {
  // The static runs sodium_init once per process. The 16 random bytes are each written as two
  // lowercase hex digits, high nibble first, so 0x3c becomes "3c" and the id has 32 characters.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace kivo
