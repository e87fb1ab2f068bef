#pragma once

// What the start-up drivers share: the children's folders and environment, one measured child
// run and the median of the samples.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench/startup/first_frame_report.h"

namespace kivo::bench {

// The children keep their lock, preferences and data away from the user's. The runtime folder
// is a memory file system on a desktop (/run/user/<id>), where the single-instance lock costs no
// disk flush; /dev/shm stands in for it.
class ChildFolders {
 public:
  ChildFolders()
      : _runtime(QDir("/dev/shm").exists() ? "/dev/shm/kivo-bench-XXXXXX"
                                           : QDir::tempPath() + "/kivo-bench-XXXXXX") {
    if (_runtime.isValid()) {
      QFile::setPermissions(_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
    }
  }

  bool isValid() const { return _home.isValid() && _runtime.isValid(); }
  QString configPath() const { return _home.filePath("config"); }

  // The system's environment, offscreen, with these folders and `backend` as the only backend.
  QProcessEnvironment environment(const QString& backend) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", _runtime.path());
    environment.insert("XDG_CONFIG_HOME", configPath());
    environment.insert("XDG_DATA_HOME", _home.filePath("data"));
    environment.insert("ProgramData", _home.filePath("programdata"));
    environment.insert("KIVO_BACKEND_CANDIDATES", backend);
    return environment;
  }

 private:
  QTemporaryDir _home;
  QTemporaryDir _runtime;
};

struct ChildRun {
  int64_t startedNs = 0;  // the monotonic clock just before the start
  QByteArray out;         // the child's standard output
};

// Runs `program` to its end; none (and the reason on standard error, after `driver`) when it
// fails, crashes or outlasts `timeoutMs`. KIVO_BENCH_CHILD_PREFIX, when set, is a command the
// child runs under (blank-separated, e.g. "heaptrack -o /tmp/h" or "perf record -g -o /tmp/p"),
// for a profile of the measured process itself.
inline std::optional<ChildRun> RunChildProcess(const char* driver, const QString& program,
                                               const QStringList& arguments,
                                               const QProcessEnvironment& environment,
                                               int timeoutMs) {
  QProcess child;
  child.setProcessEnvironment(environment);
  ChildRun run;
  QStringList command = QString::fromLocal8Bit(qgetenv("KIVO_BENCH_CHILD_PREFIX"))
                            .split(' ', Qt::SkipEmptyParts);
  command << program << arguments;
  run.startedNs = MonotonicNs();
  child.start(command.takeFirst(), command);
  if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit ||
      child.exitCode() != 0) {
    std::fprintf(stderr, "%s: %s failed (%s)\n%s", driver, qPrintable(program),
                 qPrintable(child.errorString()), child.readAllStandardError().constData());
    return std::nullopt;
  }
  run.out = child.readAllStandardOutput();
  return run;
}

inline double Middle(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace kivo::bench
