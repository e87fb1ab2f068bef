#pragma once

// The per-user key-value preferences store: one JSON object file, loaded whole once, answered
// from memory, rewritten whole (atomic replace) on every change. Keys are given without the
// fixed prefix; the prefix is added on disk only.

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kivo {

class PreferencesStore {
 public:
  using Value = std::variant<bool, int64_t, std::string, std::vector<std::string>>;

  // The file of the signed-in Windows user: <roaming app data>/com.kivo/kivo/<file name>.
  static QString defaultFilePath();

  // Loads the file at `filePath` (missing: empty store). A damaged file is renamed aside and the
  // store starts empty.
  static std::shared_ptr<PreferencesStore> load(const QString& filePath = defaultFilePath());

  std::optional<bool> getBool(const std::string& key) const;
  std::optional<int64_t> getInt(const std::string& key) const;
  std::optional<std::string> getString(const std::string& key) const;
  std::optional<std::vector<std::string>> getStringList(const std::string& key) const;
  bool containsKey(const std::string& key) const;

  // Each write changes memory at once and saves in the background; awaiting the task waits for
  // the save. The result tells whether the file was written. The save starts when the call is
  // made, so a write that nobody awaits is still saved.
  QCoro::Task<bool> setBool(const std::string& key, bool value);
  QCoro::Task<bool> setInt(const std::string& key, int64_t value);
  QCoro::Task<bool> setString(const std::string& key, std::string value);
  QCoro::Task<bool> setStringList(const std::string& key, std::vector<std::string> value);
  QCoro::Task<bool> remove(const std::string& key);
  QCoro::Task<bool> clear();

  const QString& filePath() const { return _filePath; }

  explicit PreferencesStore(QString filePath, std::map<std::string, Value> values = {});

 private:
  QCoro::Task<bool> _persist();
  bool _writeFile() const;

  QString _filePath;
  std::map<std::string, Value> _values;
  // Members without the prefix or of another type, kept as JSON text and written back unchanged.
  std::map<std::string, std::string> _foreign;
};

}  // namespace kivo
