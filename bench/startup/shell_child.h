#pragma once

// What the children of the drivers that start the main shell share: the runner that reports once
// the shell is on screen, and the process's CPU time. A child is a program of its own that links
// only what the client links, so its peak carries none of the driver's libraries (the dev
// backend's HTTP server and TLS among them).

#include <sys/resource.h>

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "bench/startup/bench_common.h"
#include "host/runner/entry.h"
#include "host/runner/posix/posix_platform.h"

namespace kivo::bench {

inline bool ShellShown() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == "mainShell" && widget->isVisible()) return true;
  }
  return false;
}

// User and system time of this process so far, all threads.
inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The POSIX runner as shipped, with the data folder given; calls `onShell` once the main shell
// is on screen.
class ShellPlatform : public kivo::PosixEntryPlatform {
 public:
  ShellPlatform(int& argc, char** argv, std::string data, std::function<void()> onShell)
      : PosixEntryPlatform(argc, argv), _data(std::move(data)), _onShell(std::move(onShell)) {}
  std::string DataFolder() override { return _data; }
  bool OpenMainWindow(const engine::EngineProject& project,
                      const kivo::WindowPlacement& placement) override {
    if (!PosixEntryPlatform::OpenMainWindow(project, placement)) return false;
    window()->controller()->engine()->SetNextFrameCallback([this] { waitForShell(); });
    return true;
  }

 private:
  void waitForShell() {
    if (!ShellShown()) {
      QTimer::singleShot(2, [this] { waitForShell(); });
      return;
    }
    _onShell();
  }

  std::string _data;
  std::function<void()> _onShell;
};

// A child's whole run: `<data folder> <seconds>` on the command line (`usage` names them when
// they are missing), the client started with that data folder, `onShell` called with the
// seconds once the main shell is on screen.
inline int RunShellChild(int argc, char** argv, const char* usage,
                         const std::function<void(int seconds)>& onShell) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  const int seconds = std::max(1, std::atoi(argv[2]));
  // The toolkit sees the program name only.
  static int qtArgc = 1;
  ShellPlatform platform(qtArgc, argv, argv[1], [&] { onShell(seconds); });
  return kivo::RunHostEntry(L"", kivo::HostModes(), platform);
}

}  // namespace kivo::bench
