#pragma once

// The module-wide diagnostics log: the last 200 lines, kept in the preferences store under
// "diag_log_v1" and turned into the report text sent to support.

#include <QCoro/QCoroTask>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivo {

class PreferencesStore;

class LogStore {
 public:
  static constexpr size_t kMaxLines = 200;

  struct AppVersion {
    std::string version;
    std::string buildNumber;
  };
  // Reads the running version; none when it cannot be read.
  using VersionReader = std::function<std::optional<AppVersion>()>;

  // The single instance of the module.
  static LogStore& i();

  LogStore();

  // Remembers the store; the first call appends the persisted lines behind those already held.
  void attach(std::shared_ptr<PreferencesStore> store);
  // Appends "HH:MM:SS [tag] message" (local time of the time source) and saves the queue
  // without waiting.
  void add(const std::string& message, const std::string& tag);
  void clear();
  // The report: header, the extra entries in order, the log lines and, when given, the tunnel
  // lines.
  QCoro::Task<std::string> report(std::vector<std::pair<std::string, std::string>> extra,
                                  std::vector<std::string> tunnelLines);

  const std::deque<std::string>& lines() const { return _lines; }

  // The default reads the build's version; tests and the host may supply their own.
  void setVersionReader(VersionReader reader);
  // The text after "windows " in the report's platform line; the default asks the system.
  void setOsVersionReader(std::function<std::string()> reader);

  static std::string _two(int64_t n);

 private:
  void _persist();

  std::deque<std::string> _lines;
  std::shared_ptr<PreferencesStore> _store;
  bool _loaded = false;
  VersionReader _versionReader;
  std::function<std::string()> _osVersionReader;
};

}  // namespace kivo
