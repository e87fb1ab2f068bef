#include "app/core/state/preferences_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/core/base/app_version.h"
#include "app/core/http/json_decoding.h"
#include "app/core/base/one_shot.h"
#include "app/core/state/user_files.h"
#include "app/core/http/http_client.h"

namespace kivo {
namespace {

constexpr const char* kKeyPrefix = "kivo.";
constexpr const char* kFileName = "preferences.json";

QString roamingAppDataFolder() {
  const QString folder = UserFiles::current().roamingFolder();
  if (!folder.isEmpty()) return folder;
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
  userfile::rename(filePath, filePath + QStringLiteral(".damaged-") + stamp);
}

template <typename T>
std::optional<T> getAs(const std::map<std::string, PreferencesStore::Value>& values,
                       const std::string& key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return std::nullopt;
}

// The stores alive in this process by file, so that a load sees every change already made
// through another store of the same file (the application loads its file once; tests and tools
// load it again).
struct LiveStores {
  std::mutex mutex;
  std::multimap<QString, PreferencesStore*> byFile;
};

LiveStores& liveStores() {
  static LiveStores* stores = new LiveStores();
  return *stores;
}

QString fileKey(const QString& filePath) { return QFileInfo(filePath).absoluteFilePath(); }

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
  {
    LiveStores& live = liveStores();
    std::vector<PreferencesStore*> same;
    {
      std::lock_guard<std::mutex> lock(live.mutex);
      auto [from, to] = live.byFile.equal_range(fileKey(filePath));
      for (auto it = from; it != to; ++it) same.push_back(it->second);
    }
    for (PreferencesStore* store : same) store->flush();
  }
  std::map<std::string, Value> values;
  std::map<std::string, std::string> foreign;
  // A link planted on the way is neither read nor set aside: the store starts empty.
  bool refused = false;
  const std::optional<QByteArray> bytes = userfile::read(filePath, &refused);
  if (bytes || (!refused && userfile::exists(filePath))) {
    bool damaged = true;
    if (bytes) {
      auto doc = http::decodeJson(bytes->toStdString());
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
    : _filePath(std::move(filePath)), _values(std::move(values)), _context(new QObject) {
  _writer = std::make_unique<Writer>(_filePath, _context.get(),
                                     [this](uint64_t change, bool ok) { _saved(change, ok); });
  // Registered with the first store, so it runs before the objects made after it go.
  static const bool stopsAtExit = std::atexit(&PreferencesStore::_stopWritersAtExit) == 0;
  (void)stopsAtExit;
  {
    std::lock_guard<std::mutex> lock(liveStores().mutex);
    liveStores().byFile.emplace(fileKey(_filePath), this);
  }
  // The last changes reach the disk before the application ends.
  if (auto* app = QCoreApplication::instance()) {
    QObject::connect(app, &QCoreApplication::aboutToQuit, _context.get(), [this] { flush(); });
  }
}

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

struct PreferencesStore::Waiter {
  uint64_t change;
  std::shared_ptr<OneShot<bool>> done;
};

// The one thread that writes the file: takes the latest snapshot handed over, writes it, and
// reports each outcome back through the UI thread's event loop.
class PreferencesStore::Writer {
 public:
  Writer(QString filePath, QObject* context, std::function<void(uint64_t, bool)> onSaved)
      : _filePath(std::move(filePath)), _context(context), _onSaved(std::move(onSaved)) {}
  ~Writer() { stop(); }

  void submit(std::shared_ptr<const Snapshot> snapshot, uint64_t change) {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _job = Job{std::move(snapshot), change};
      if (!_thread.joinable()) _thread = std::thread([this] { run(); });
    }
    _wake.notify_one();
  }

  // Ends the thread after the write in hand; the last outcome it reached (change 0: none).
  std::pair<uint64_t, bool> stop() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stopping = true;
    }
    _wake.notify_one();
    if (_thread.joinable()) _thread.join();
    std::lock_guard<std::mutex> lock(_mutex);
    _stopping = false;
    return _last;
  }

  static bool write(const QString& filePath, const Snapshot& snapshot) {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, raw] : snapshot.foreign) {
      doc[key] = nlohmann::json::parse(raw, nullptr, false);
    }
    for (const auto& [key, value] : snapshot.values) doc[kKeyPrefix + key] = valueToJson(value);
    // Written beside the target and renamed over it, so a crash leaves the old or the new file.
    return userfile::replace(filePath, QByteArray::fromStdString(doc.dump(
                                           -1, ' ', false, nlohmann::json::error_handler_t::replace)));
  }

 private:
  struct Job {
    std::shared_ptr<const Snapshot> snapshot;
    uint64_t change = 0;
  };

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        _wake.wait(lock, [this] { return _job.has_value() || _stopping; });
        if (!_job) return;
        job = std::move(*_job);
        _job.reset();
      }
      const bool ok = write(_filePath, *job.snapshot);
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _last = {job.change, ok};
        if (_stopping) continue;  // the stopping thread reads the outcome itself
      }
      // The context outlives this thread: the store stops the thread before it goes.
      QMetaObject::invokeMethod(
          _context, [onSaved = _onSaved, change = job.change, ok] { onSaved(change, ok); },
          Qt::QueuedConnection);
    }
  }

  const QString _filePath;
  QObject* const _context;
  const std::function<void(uint64_t, bool)> _onSaved;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::optional<Job> _job;
  bool _stopping = false;
  std::pair<uint64_t, bool> _last{0, true};
  std::thread _thread;
};

// A store that lives as long as the module is never destroyed, so the process's exit waits for
// the save each writer has in hand: a save that ran on would meet the static objects it uses
// already destroyed.
void PreferencesStore::_stopWritersAtExit() {
  LiveStores& live = liveStores();
  std::lock_guard<std::mutex> lock(live.mutex);
  for (const auto& [file, store] : live.byFile) {
    if (store->_writer) store->_writer->stop();
  }
}

PreferencesStore::~PreferencesStore() {
  {
    LiveStores& live = liveStores();
    std::lock_guard<std::mutex> lock(live.mutex);
    auto [from, to] = live.byFile.equal_range(fileKey(_filePath));
    for (auto it = from; it != to; ++it) {
      if (it->second == this) {
        live.byFile.erase(it);
        break;
      }
    }
  }
  flush();
  _writer.reset();
}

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

QCoro::Task<bool> PreferencesStore::_persist() {
  auto done = std::make_shared<OneShot<bool>>();
  _waiters.push_back(Waiter{++_changes, done});
  _scheduleSave();
  auto saved = awaitOneShot(done);
  const bool ok = co_await saved;
  co_return ok;
}

// Changes made in one turn of the event loop share a save; while a save runs, later changes
// wait for the next one.
void PreferencesStore::_scheduleSave() {
  if (_saving || _savePosted) return;
  _savePosted = true;
  QMetaObject::invokeMethod(
      _context.get(),
      [this] {
        _savePosted = false;
        _submit();
      },
      Qt::QueuedConnection);
}

void PreferencesStore::_submit() {
  if (_saving || _submitted == _changes) return;
  _submitted = _changes;
  _saving = true;
  _writer->submit(std::make_shared<const Snapshot>(Snapshot{_values, _foreign}), _submitted);
}

void PreferencesStore::_saved(uint64_t change, bool ok, bool submitNext) {
  // A late report of a save that a flush already accounted for changes nothing.
  if (!_saving || change != _submitted) return;
  _saving = false;
  // Resumed waiters may make new changes: take the finished ones out first.
  std::vector<Waiter> finished;
  auto firstLater = std::find_if(_waiters.begin(), _waiters.end(),
                                 [change](const Waiter& w) { return w.change > change; });
  finished.assign(std::make_move_iterator(_waiters.begin()), std::make_move_iterator(firstLater));
  _waiters.erase(_waiters.begin(), firstLater);
  if (submitNext) _submit();
  for (auto& waiter : finished) waiter.done->finish(ok);
}

void PreferencesStore::flush() {
  if (!_writer) return;
  const auto [written, ok] = _writer->stop();
  if (written != 0) _saved(written, ok, false);
  _saving = false;
  _savePosted = false;
  while (_submitted != _changes || !_waiters.empty()) {
    _submitted = _changes;
    const bool done = Writer::write(_filePath, Snapshot{_values, _foreign});
    std::vector<Waiter> finished = std::move(_waiters);
    _waiters.clear();
    for (auto& waiter : finished) waiter.done->finish(done);
  }
}

}  // namespace kivo
