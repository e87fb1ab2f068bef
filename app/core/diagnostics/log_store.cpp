/*
 * Keeps the diagnostics lines in a bounded deque, writes the whole deque to the preferences store
 * after each add, and formats the support report. Until attach() gives it a store, lines live only
 * in memory. The version and OS text come from replaceable readers, and report() swallows their
 * exceptions so a report is always produced.
 */
#include "app/core/diagnostics/log_store.h"

#include <QSysInfo>

#include "app/core/base/app_version.h"
#include "app/core/format/format.h"
#include "app/core/state/preferences_store.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/state/time_source.h"

namespace kivo {
namespace {

// The version block writes "<version>+<build>".
std::optional<LogStore::AppVersion> buildVersion() {
  auto info = readAppVersion();
  if (!info) return std::nullopt;
  const std::string& text = info->productVersion;
  size_t plus = text.find('+');
  // "2.1.0+48" gives version "2.1.0" and build "48"; no "+" or an empty side gives none, and the
  // report then prints a dash.
  if (plus == std::string::npos || plus == 0 || plus + 1 == text.size()) return std::nullopt;
  return LogStore::AppVersion{text.substr(0, plus), text.substr(plus + 1)};
}

std::string systemOsVersion() {
  return (QSysInfo::prettyProductName() + " (" + QSysInfo::kernelVersion() + ")").toStdString();
}

}  // namespace

LogStore& LogStore::i() {
  static LogStore instance;
  return instance;
}

LogStore::LogStore() : _versionReader(buildVersion), _osVersionReader(systemOsVersion) {}

void LogStore::setVersionReader(VersionReader reader) { _versionReader = std::move(reader); }

void LogStore::setOsVersionReader(std::function<std::string()> reader) {
  _osVersionReader = std::move(reader);
}

std::string LogStore::_two(int64_t n) {
  std::string text = std::to_string(n);
  // Pads to two digits only: 7 becomes "07", while 123 stays as it is.
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

void LogStore::attach(std::shared_ptr<PreferencesStore> store) {
  _store = std::move(store);
  // The store is replaced on every call, but the saved lines are read only on the first call with
  // a store, so a second attach does not duplicate them.
  if (_loaded || !_store) return;
  const auto saved = readSetting(*_store, settings::diagnosticsLog);
  _lines.insert(_lines.end(), saved.begin(), saved.end());
  _loaded = true;
}

void LogStore::add(const std::string& message, const std::string& tag) {
  QTime time = TimeSource::current().now().time();
  // The time comes from TimeSource, so tests can fix it; only the message is clipped to
  // kMaxLoggedMessageBytes, never the timestamp or the tag.
  _lines.push_back(_two(time.hour()) + ":" + _two(time.minute()) + ":" + _two(time.second()) +
                   " [" + tag + "] " + clipUtf8(message, kMaxLoggedMessageBytes));
  while (_lines.size() > kMaxLines) _lines.pop_front();
  _persist();
}

void LogStore::_persist() {
  if (!_store) return;
  // Started without waiting: a lost write costs only the lines since the last good one, and the
  // next write carries the whole queue again.
  writeSetting(*_store, settings::diagnosticsLog,
               std::vector<std::string>(_lines.begin(), _lines.end()));
}

void LogStore::clear() {
  _lines.clear();
  // The memory is always emptied; the stored copy is removed only when a store is attached.
  if (_store) removeSetting(*_store, settings::diagnosticsLog);
}

QCoro::Task<std::string> LogStore::report(std::vector<std::pair<std::string, std::string>> extra,
                                          std::vector<std::string> tunnelLines) {
  std::optional<AppVersion> version;
  try {
    // A reader that throws counts as unreadable: the version becomes a dash and the OS text stays
    // empty.
    if (_versionReader) version = _versionReader();
  } catch (...) {
    version.reset();
  }
  std::string versionText =
      version ? version->version + " (" + version->buildNumber + ")" : std::string("—");
  std::string osVersion;
  try {
    if (_osVersionReader) osVersion = _osVersionReader();
  } catch (...) {
  }

  std::string text = "── Диагностика Kivo ──\n";
  text += "Версия: " + versionText + "\n";
  text += "Платформа: windows " + osVersion + "\n";
  for (const auto& [key, value] : extra) text += key + ": " + value + "\n";
  text += "\n";
  // The count is the number of lines held at this moment. The lines are joined by newlines with no
  // trailing one, and the tunnel section is added only when tunnel lines were passed.
  text += "События (последние " + std::to_string(_lines.size()) + "):";
  text += "\n";
  for (size_t n = 0; n < _lines.size(); ++n) {
    if (n > 0) text += "\n";
    text += _lines[n];
  }
  if (!tunnelLines.empty()) {
    text += "\n\n── Тоннель (система) ──\n";
    for (size_t n = 0; n < tunnelLines.size(); ++n) {
      if (n > 0) text += "\n";
      text += tunnelLines[n];
    }
  }
  co_return text;
}

}  // namespace kivo
