#pragma once

// What the drivers that start the main shell share: a stored sign-in in a preferences folder,
// the runner that reports once the shell is on screen, and the process's CPU time.

#include <sys/resource.h>

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "app/core/auth/token_store.h"
#include "app/core/state/preferences_store.h"
#include "bench/startup/bench_common.h"
#include "host/runner/posix/posix_platform.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::bench {

inline bool ShellShown() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == "mainShell" && widget->isVisible()) return true;
  }
  return false;
}

// A stored sign-in in the preferences folder under `config`, as the client finds it at start.
inline bool StoreSignIn(const QString& config, const std::string& token) {
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  auto prefs = kivo::PreferencesStore::load();
  kivo::TokenStore tokens(prefs);
  bool done = false;
  auto store = [&]() -> QCoro::Task<void> {
    co_await prefs->setBool("onboarding_done_v1", true);
    co_await prefs->setBool("vpn_primed_v1", true);
    co_await tokens.set(token);
    done = true;
  };
  QCoro::waitFor(store());
  return done && tokens.token() == token;
}

// The driver's side: a dev backend of its own and the children's folders, with a stored sign-in
// of a sample account there; `ready` is false (and standard error says why) when that failed.
struct SignedInChildren {
  explicit SignedInChildren(const char* driver) {
    if (!folders.isValid()) return;
    if (!StoreSignIn(folders.configPath(), backend.signIn("active"))) {
      std::fprintf(stderr, "%s: the sign-in could not be stored\n", driver);
      return;
    }
    environment = folders.environment(QString::fromStdString(backend.baseUrl()));
    ready = true;
  }

  kivo::devbackend::DevBackend backend;
  ChildFolders folders;
  QProcessEnvironment environment;
  bool ready = false;
};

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

}  // namespace kivo::bench
