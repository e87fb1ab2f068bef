#include "app/core/state/preferences_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtGlobal>
#include <nlohmann/json.hpp>

#include "app/core/device/app_version.h"
#include "app/core/http/http_client.h"

namespace kivo {
namespace {

constexpr const char* kKeyPrefix = "kivo.";
constexpr const char* kFileName = "preferences.json";

QString roamingAppDataFolder() {
#ifdef _WIN32
  QString appData = qEnvironmentVariable("APPDATA");
  if (!appData.isEmpty()) return QDir::fromNativeSeparators(appData);
#endif
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

std::optional<PreferencesStore::Value> valueFromJson(const nlohmann::json& v) {
  if (v.is_boolean()) return PreferencesStore::Value(v.get<bool>());
  if (v.is_number_integer()) return PreferencesStore::Value(v.get<int64_t>());
  if (v.is_string()) return PreferencesStore::Value(v.get<std::string>());
  if (v.is_array()) {
    std::vector<std::string> list;
    for (const auto& item : v) {
      if (!item.is_string()) return std::nullopt;
      list.push_back(item.get<std::string>());
    }
    return PreferencesStore::Value(std::move(list));
  }
  return std::nullopt;
}

nlohmann::json valueToJson(const PreferencesStore::Value& value) {
  return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

// A damaged file is kept for inspection under a name that no later load picks up.
void setAside(const QString& filePath) {
  QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  QFile::rename(filePath, filePath + QStringLiteral(".damaged-") + stamp);
}

template <typename T>
std::optional<T> getAs(const std::map<std::string, PreferencesStore::Value>& values,
                       const std::string& key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return std::nullopt;
}

}  // namespace

QString PreferencesStore::defaultFilePath() {
  AppVersionInfo info = readAppVersion().value_or(AppVersionInfo{});
  QString company =
      QString::fromStdString(info.companyName.empty() ? "com.kivo" : info.companyName);
  QString product = QString::fromStdString(info.productName.empty() ? "kivo" : info.productName);
  return roamingAppDataFolder() + u'/' + company + u'/' + product + u'/' +
         QString::fromLatin1(kFileName);
}

std::shared_ptr<PreferencesStore> PreferencesStore::load(const QString& filePath) {
  std::map<std::string, Value> values;
  std::map<std::string, std::string> foreign;
  QFile file(filePath);
  if (file.exists()) {
    bool damaged = true;
    if (file.open(QIODevice::ReadOnly)) {
      auto doc = http::decodeJson(file.readAll().toStdString());
      file.close();
      if (doc && doc->is_object()) {
        damaged = false;
        for (const auto& [key, raw] : doc->items()) {
          std::optional<Value> v;
          if (key.starts_with(kKeyPrefix)) v = valueFromJson(raw);
          if (v) {
            values.emplace(key.substr(std::char_traits<char>::length(kKeyPrefix)), std::move(*v));
          } else {
            foreign.emplace(key, raw.dump());
          }
        }
      }
    }
    if (damaged) setAside(filePath);
  }
  auto store = std::make_shared<PreferencesStore>(filePath, std::move(values));
  store->_foreign = std::move(foreign);
  return store;
}

PreferencesStore::PreferencesStore(QString filePath, std::map<std::string, Value> values)
    : _filePath(std::move(filePath)), _values(std::move(values)) {}

std::optional<bool> PreferencesStore::getBool(const std::string& key) const {
  return getAs<bool>(_values, key);
}

std::optional<int64_t> PreferencesStore::getInt(const std::string& key) const {
  return getAs<int64_t>(_values, key);
}

std::optional<std::string> PreferencesStore::getString(const std::string& key) const {
  return getAs<std::string>(_values, key);
}

std::optional<std::vector<std::string>> PreferencesStore::getStringList(
    const std::string& key) const {
  return getAs<std::vector<std::string>>(_values, key);
}

bool PreferencesStore::containsKey(const std::string& key) const { return _values.count(key) > 0; }

QCoro::Task<bool> PreferencesStore::setBool(const std::string& key, bool value) {
  _values[key] = value;
  return _persist();
}

QCoro::Task<bool> PreferencesStore::setInt(const std::string& key, int64_t value) {
  _values[key] = value;
  return _persist();
}

QCoro::Task<bool> PreferencesStore::setString(const std::string& key, std::string value) {
  _values[key] = std::move(value);
  return _persist();
}

QCoro::Task<bool> PreferencesStore::setStringList(const std::string& key,
                                                  std::vector<std::string> value) {
  _values[key] = std::move(value);
  return _persist();
}

QCoro::Task<bool> PreferencesStore::remove(const std::string& key) {
  _values.erase(key);
  return _persist();
}

QCoro::Task<bool> PreferencesStore::clear() {
  _values.clear();
  return _persist();
}

bool PreferencesStore::_writeFile() const {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, raw] : _foreign) {
    doc[key] = nlohmann::json::parse(raw, nullptr, false);
  }
  for (const auto& [key, value] : _values) doc[kKeyPrefix + key] = valueToJson(value);
  QDir().mkpath(QFileInfo(_filePath).absolutePath());
  // Written beside the target and renamed over it, so a crash leaves the old or the new file.
  QSaveFile out(_filePath);
  if (!out.open(QIODevice::WriteOnly)) return false;
  QByteArray bytes =
      QByteArray::fromStdString(doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (out.write(bytes) != bytes.size()) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

QCoro::Task<bool> PreferencesStore::_persist() {
  // The memory copy already holds the change; the snapshot written is the state at this call.
  bool ok = _writeFile();
  co_return ok;
}

}  // namespace kivo
