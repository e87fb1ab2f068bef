#pragma once

// The catalogue of the user's stored choices: every key the application keeps in the preferences
// store, with its type and the value read while the store holds none (or holds a value of another
// type). Code reads and writes the store only through these entries, so a key is spelled once.

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

class PreferencesStore;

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
