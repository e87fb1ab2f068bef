// The settings catalogue's way into the preferences store (declared in settings_catalogue.h).

#include "app/core/state/settings_catalogue.h"

#include <type_traits>

#include "app/core/state/preferences_store.h"

namespace kivo {

template <typename T>
T readSetting(const PreferencesStore& store, const Setting<T>& setting) {
  const std::string key = setting.name;
  if constexpr (std::is_same_v<T, bool>) {
    return store.getBool(key).value_or(setting.fallback);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return store.getInt(key).value_or(setting.fallback);
  } else if constexpr (std::is_same_v<T, std::optional<int64_t>>) {
    return store.getInt(key);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return store.getString(key);
  } else {
    static_assert(std::is_same_v<T, settings::StringList>);
    return store.getStringList(key).value_or(setting.fallback);
  }
}

template <typename T>
QCoro::Task<bool> writeSetting(PreferencesStore& store, const Setting<T>& setting,
                               typename SettingValue<T>::type value) {
  using V = typename SettingValue<T>::type;
  if constexpr (std::is_same_v<V, bool>) {
    return store.setBool(setting.name, value);
  } else if constexpr (std::is_same_v<V, int64_t>) {
    return store.setInt(setting.name, value);
  } else if constexpr (std::is_same_v<V, std::string>) {
    return store.setString(setting.name, std::move(value));
  } else {
    static_assert(std::is_same_v<V, settings::StringList>);
    return store.setStringList(setting.name, std::move(value));
  }
}

bool hasSetting(const PreferencesStore& store, const Setting<std::optional<std::string>>& setting) {
  return store.containsKey(setting.name);
}

template <typename T>
QCoro::Task<bool> removeSetting(PreferencesStore& store, const Setting<T>& setting) {
  return store.remove(setting.name);
}

template bool readSetting(const PreferencesStore&, const Setting<bool>&);
template int64_t readSetting(const PreferencesStore&, const Setting<int64_t>&);
template std::optional<int64_t> readSetting(const PreferencesStore&,
                                            const Setting<std::optional<int64_t>>&);
template std::optional<std::string> readSetting(const PreferencesStore&,
                                                const Setting<std::optional<std::string>>&);
template settings::StringList readSetting(const PreferencesStore&,
                                          const Setting<settings::StringList>&);
template QCoro::Task<bool> writeSetting(PreferencesStore&, const Setting<bool>&, bool);
template QCoro::Task<bool> writeSetting(PreferencesStore&, const Setting<int64_t>&, int64_t);
template QCoro::Task<bool> writeSetting(PreferencesStore&, const Setting<std::optional<int64_t>>&,
                                        int64_t);
template QCoro::Task<bool> writeSetting(PreferencesStore&,
                                        const Setting<std::optional<std::string>>&, std::string);
template QCoro::Task<bool> writeSetting(PreferencesStore&, const Setting<settings::StringList>&,
                                        settings::StringList);
template QCoro::Task<bool> removeSetting(PreferencesStore&, const Setting<bool>&);
template QCoro::Task<bool> removeSetting(PreferencesStore&, const Setting<int64_t>&);
template QCoro::Task<bool> removeSetting(PreferencesStore&, const Setting<std::optional<int64_t>>&);
template QCoro::Task<bool> removeSetting(PreferencesStore&,
                                         const Setting<std::optional<std::string>>&);
template QCoro::Task<bool> removeSetting(PreferencesStore&, const Setting<settings::StringList>&);

}  // namespace kivo
