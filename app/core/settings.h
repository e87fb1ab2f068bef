#pragma once

// Values the implementer supplies (backend addresses and the like), gathered in one place.
// Development builds (CMake KIVO_DEVELOPMENT_OVERRIDES=ON, which every tree that builds the
// tests has) may override them through the environment (see each member); a release reads no
// environment here. Tests may also build a Settings value and pass it to the component that
// takes one.

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

class PreferencesStore;

struct Settings {
  // Default backend base addresses, first and second candidate, scheme and host only, no
  // trailing slash. The build setting KIVO_BACKEND_CANDIDATES (CMake cache, comma separated)
  // gives them; a release build must set it. Environment:
  // KIVO_BACKEND_CANDIDATES="http://127.0.0.1:18080,http://..." (comma separated; trailing
  // slashes are dropped).
  std::vector<std::string> backendCandidates;

  // The two connectivity-check addresses (path /generate_204, answering 204), probed in
  // parallel. Environment:
  // KIVO_CONNECTIVITY_CHECK_URLS="http://127.0.0.1:18081/generate_204,http://..." (comma
  // separated).
  std::vector<std::string> connectivityCheckUrls;

  // The download site's host name (no scheme, no slash); every download link is formed from it,
  // e.g. "https://<host>/dl/kivo.apk". Build setting KIVO_DOWNLOAD_HOST; environment:
  // KIVO_DOWNLOAD_HOST.
  std::string downloadHost;
  // The App Store page of Apple's TestFlight application. Build setting and environment:
  // KIVO_TESTFLIGHT_APP_URL.
  std::string testFlightAppUrl;
  // The public TestFlight invitation of the iPhone application. Build setting and environment:
  // KIVO_TESTFLIGHT_INVITE_URL.
  std::string testFlightInviteUrl;

  // The support contact's messenger user name (no "@"). Build setting and environment:
  // KIVO_SUPPORT_TELEGRAM.
  std::string supportTelegramUser;
  // The messenger's two web hosts, tried in this order after its application link.
  std::vector<std::string> telegramWebHosts;

  // Whether links and pictures may use plain HTTP to a loopback host (the dev backend):
  // development builds only.
  bool loopbackHttp = false;

  // The production values with the environment overrides applied.
  static Settings fromEnvironment();
  // Read once per process on first use.
  static const Settings& current();
};

// ---- the user's stored choices ----
//
// Every key the application keeps in the preferences store, with its type and the value read
// while the store holds none (or holds a value of another type). Code reads and writes the store
// only through these entries, so a key is spelled once.

template <typename T>
struct Setting {
  const char* name;
  T fallback{};
};

// What a write of a setting takes: the value itself, also for a setting that may be absent.
template <typename T>
struct SettingValue {
  using type = T;
};
template <typename T>
struct SettingValue<std::optional<T>> {
  using type = T;
};

namespace settings {

using StringList = std::vector<std::string>;

// The VPN server chosen on the home screen or the TV; none until one is chosen.
inline constexpr Setting<std::optional<int64_t>> selectedServer{"awg_selected_server",
                                                                std::nullopt};
// The home screen's automatic server choice.
inline constexpr Setting<bool> autoServer{"awg_auto_server", false};
// The one-time explanation before the first connect was accepted.
inline constexpr Setting<bool> vpnPrimed{"vpn_primed_v1", false};
// Split tunnelling on, its mode (true: only the listed routes go through the tunnel), the
// user's own routes and the chosen services.
inline constexpr Setting<bool> splitEnabled{"split_enabled", true};
inline constexpr Setting<bool> splitModeInclude{"split_mode_include", false};
inline constexpr Setting<StringList> splitExcludedRoutes{"split_excluded_routes", {}};
inline constexpr Setting<StringList> splitPresets{"split_presets", {}};
// The last service catalogue fetched, as its JSON text.
inline constexpr Setting<std::optional<std::string>> routingServicesCache{
    "routing_services_cache_v1", std::nullopt};
inline constexpr Setting<bool> onboardingDone{"onboarding_done_v1", false};
// The highest news id seen.
inline constexpr Setting<int64_t> newsLastSeen{"news_last_seen_id", 0};
// Push notifications wanted.
inline constexpr Setting<bool> notificationsEnabled{"notifications_enabled", true};
// Until when (ms since the epoch) the recovery e-mail nudge stays away.
inline constexpr Setting<int64_t> recoveryEmailSnoozeUntil{"recovery_email_nudge_snooze_until", 0};
// The backend address that answered last.
inline constexpr Setting<std::optional<std::string>> lastGoodEndpoint{"last_good_endpoint",
                                                                      std::nullopt};
// The device's own id, made once.
inline constexpr Setting<std::optional<std::string>> deviceId{"device_id", std::nullopt};
// The push token registered with the backend.
inline constexpr Setting<std::optional<std::string>> pushToken{"push_fcm_token", std::nullopt};
// A sign-in token of an older release, kept in the clear until it is moved to protected storage.
inline constexpr Setting<std::optional<std::string>> legacySessionToken{"app_session_token",
                                                                        std::nullopt};
// The diagnostics log lines.
inline constexpr Setting<StringList> diagnosticsLog{"diag_log_v1", {}};

}  // namespace settings

// The stored value, or the setting's fallback.
template <typename T>
T readSetting(const PreferencesStore& store, const Setting<T>& setting);
// Stores `value`; the result tells whether the file was written (see PreferencesStore).
template <typename T>
QCoro::Task<bool> writeSetting(PreferencesStore& store, const Setting<T>& setting,
                               typename SettingValue<T>::type value);
bool hasSetting(const PreferencesStore& store, const Setting<std::optional<std::string>>& setting);
template <typename T>
QCoro::Task<bool> removeSetting(PreferencesStore& store, const Setting<T>& setting);

}  // namespace kivo
