#pragma once

// The per-user key-value preferences store: one JSON object file, loaded whole once, answered from
// memory. Changes are coalesced and the whole file rewritten (atomic replace) by the store's one
// writer thread from a snapshot, never on the UI thread; the store flushes what is left when the
// application quits or the store goes. Keys are given without the fixed prefix; the prefix is added
// on disk only.
//
// Members without the prefix or of another kind are kept and written back; a file that is not a
// JSON object is set aside as `<name>.damaged-<stamp>` and the store starts empty. Each write's
// task completes with the outcome of the save that held its change. `load()` flushes every live
// store of the same file first, so a second store reads every change already made. A store kept
// for the module's life is never destroyed: an exit handler waits for every writer's save in hand
// before the static objects go.

#include <QCoro/QCoroTask>
#include <QObject>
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
  // the save that holds the change (several changes may share one). The result tells whether
  // the file was written. A write that nobody awaits is still saved.
  QCoro::Task<bool> setBool(const std::string& key, bool value);
  QCoro::Task<bool> setInt(const std::string& key, int64_t value);
  QCoro::Task<bool> setString(const std::string& key, std::string value);
  QCoro::Task<bool> setStringList(const std::string& key, std::vector<std::string> value);
  QCoro::Task<bool> remove(const std::string& key);
  QCoro::Task<bool> clear();

  const QString& filePath() const { return _filePath; }

  // Blocks until every change made so far is on disk (or failed); the UI thread calls it only
  // when the application quits.
  void flush();

  explicit PreferencesStore(QString filePath, std::map<std::string, Value> values = {});
  ~PreferencesStore();
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  // What one save writes: the whole content at one moment.
  struct Snapshot {
    std::map<std::string, Value> values;
    std::map<std::string, std::string> foreign;
  };

 private:
  struct Waiter;
  class Writer;

  static void _stopWritersAtExit();

  QCoro::Task<bool> _persist();
  void _scheduleSave();
  void _submit();
  void _saved(uint64_t change, bool ok, bool submitNext = true);

  QString _filePath;
  std::map<std::string, Value> _values;
  // Members without the prefix or of another type, kept as JSON text and written back unchanged.
  std::map<std::string, std::string> _foreign;

  uint64_t _changes = 0;    // changes made so far
  uint64_t _submitted = 0;  // the last change handed to the writer
  bool _saving = false;     // a snapshot is with the writer
  bool _savePosted = false;
  std::vector<Waiter> _waiters;
  std::unique_ptr<Writer> _writer;
  std::unique_ptr<QObject> _context;  // the UI thread's end: queued results land here
};

}  // namespace kivo
