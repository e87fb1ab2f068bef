// The main shell's start-up and idle memory: the client started with a stored sign-in (token and
// finished onboarding) against the dev backend, in fresh child processes, offscreen. Prints the
// time until the main shell is drawn and the peak memory after a stretch of idling with the home
// screen polling the tunnel status, against the 45 MiB target.
//
//   kivo_bench_shell [--runs N] [--idle SECONDS] [--data <data folder>]
//   kivo_bench_shell --client <data folder> <idle seconds>   (one child run; used by the driver)

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core/auth/token_store.h"
#include "app/core/state/preferences_store.h"
#include "bench/startup/bench_common.h"
#include "engine/application.h"
#include "host/runner/entry.h"
#include "host/runner/posix/posix_platform.h"
#include "tools/dev_backend/dev_backend.h"

namespace {

using kivo::bench::ChildFolders;
using kivo::bench::ChildRun;
using kivo::bench::Middle;
using kivo::bench::MonotonicNs;
using kivo::bench::PeakResidentKib;
using kivo::bench::RunChildProcess;

constexpr double kPeakTargetMib = 45;

bool ShellShown() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == "mainShell" && widget->isVisible()) return true;
  }
  return false;
}

// The POSIX runner as shipped, with the data folder given; reports when the main shell is on
// screen and again after the idle stretch.
class ShellPlatform : public kivo::PosixEntryPlatform {
 public:
  ShellPlatform(int& argc, char** argv, std::string data, int idleSeconds)
      : PosixEntryPlatform(argc, argv), _data(std::move(data)), _idleSeconds(idleSeconds) {}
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
    std::printf("shell_ns=%lld\n", static_cast<long long>(MonotonicNs()));
    std::fflush(stdout);
    QTimer::singleShot(_idleSeconds * 1000, [] {
      std::printf("idle_vmhwm_kib=%lld\n", static_cast<long long>(PeakResidentKib()));
      std::fflush(stdout);
      engine::Application::Quit(0);
    });
  }

  std::string _data;
  int _idleSeconds;
};

int RunClient(char** argv) {
  static int qtArgc = 1;
  ShellPlatform platform(qtArgc, argv, argv[2], std::max(1, std::atoi(argv[3])));
  return kivo::RunHostEntry(L"", kivo::HostModes(), platform);
}

struct Sample {
  double ms = 0;
  double peakMib = 0;
};

bool RunChild(const QStringList& arguments, const QProcessEnvironment& environment, int idle,
              Sample& sample) {
  const std::optional<ChildRun> run =
      RunChildProcess("kivo_bench_shell", QCoreApplication::applicationFilePath(), arguments,
                      environment, (idle + 60) * 1000);
  if (!run) return false;
  const QByteArray& out = run->out;
  long long shellNs = 0, hwmKib = 0;
  const int shellAt = out.indexOf("shell_ns=");
  const int idleAt = out.indexOf("idle_vmhwm_kib=");
  if (shellAt < 0 || idleAt < 0 ||
      std::sscanf(out.constData() + shellAt, "shell_ns=%lld", &shellNs) != 1 ||
      std::sscanf(out.constData() + idleAt, "idle_vmhwm_kib=%lld", &hwmKib) != 1) {
    std::fprintf(stderr, "kivo_bench_shell: the client printed no report\n%s", out.constData());
    return false;
  }
  sample.ms = static_cast<double>(shellNs - run->startedNs) / 1e6;
  sample.peakMib = static_cast<double>(hwmKib) / 1024.0;
  return true;
}

// A stored sign-in in the preferences folder under `config`, as the client finds it at start.
bool StoreSignIn(const QString& config, const std::string& token) {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--client") return RunClient(argv);

  QCoreApplication app(argc, argv);
  int runs = 5;
  int idle = 20;
  QString data = KIVO_BENCH_DATA_DIR;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--runs") runs = std::max(1, args[i + 1].toInt());
    if (args[i] == "--idle") idle = std::max(1, args[i + 1].toInt());
    if (args[i] == "--data") data = args[i + 1];
  }

  kivo::devbackend::DevBackend backend;
  ChildFolders folders;
  if (!folders.isValid()) return 1;
  if (!StoreSignIn(folders.configPath(), backend.signIn("active"))) {
    std::fprintf(stderr, "kivo_bench_shell: the sign-in could not be stored\n");
    return 1;
  }
  const QProcessEnvironment environment =
      folders.environment(QString::fromStdString(backend.baseUrl()));

  std::vector<double> ms, peak;
  for (int i = -1; i < runs; ++i) {  // one unmeasured run first, for a warm file cache
    Sample s;
    if (!RunChild({"--client", data, QString::number(idle)}, environment, idle, s)) return 1;
    if (i < 0) continue;
    ms.push_back(s.ms);
    peak.push_back(s.peakMib);
  }
  const double peakMib = Middle(peak);
  std::printf("main shell after a stored sign-in, offscreen, median of %d fresh processes\n", runs);
  std::printf("  to the shell's first frame  %8.1f ms\n", Middle(ms));
  std::printf("  peak after %3d s idle        %8.1f MiB (home screen polling every 2 s)\n", idle,
              peakMib);
  std::printf("  target                      peak <= %.0f MiB: %s\n", kPeakTargetMib,
              peakMib <= kPeakTargetMib ? "met" : "MISSED");
  std::fflush(stdout);
  return 0;
}
