// The child of kivo_bench_shell: the client with the data folder given, reporting when the main
// shell is on screen and, after the idle stretch, the stretch's CPU and the peak.
//
//   kivo_bench_shell_child <data folder> <idle seconds>

#include <QTimer>

#include <cstdio>
#include <optional>

#include "bench/startup/shell_child.h"
#include "engine/application.h"

namespace {

using namespace kivo::bench;  // NOLINT(google-build-using-namespace)

// Reports when the main shell is on screen and again after the idle stretch.
class IdleWatch {
 public:
  explicit IdleWatch(int idleSeconds) : _idleSeconds(idleSeconds) {}

  void onShell() {
    std::printf("shell_ns=%lld\n", static_cast<long long>(MonotonicNs()));
    std::fflush(stdout);
    // The CPU of the idle stretch (in hundredths of a percent) is taken from its second quarter
    // on, past the start-up's own work (the server list, its pings, the first polls).
    QTimer::singleShot(_idleSeconds * 250, [this] {
      _cpuFrom = CpuSeconds();
      _wallFrom = MonotonicNs();
    });
    QTimer::singleShot(_idleSeconds * 1000, [this] {
      const double cpu = CpuSeconds() - _cpuFrom;
      const double wall = static_cast<double>(MonotonicNs() - _wallFrom) / 1e9;
      std::printf("idle_cpu_bp=%lld\n", static_cast<long long>(cpu / wall * 10000));
      std::printf("idle_vmhwm_kib=%lld\n", static_cast<long long>(PeakResidentKib()));
      std::fflush(stdout);
      engine::Application::Quit(0);
    });
  }

 private:
  int _idleSeconds;
  double _cpuFrom = 0;
  int64_t _wallFrom = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<IdleWatch> watch;
  return RunShellChild(argc, argv, "kivo_bench_shell_child <data folder> <idle seconds>",
                       [&watch](int idle) { watch.emplace(idle).onShell(); });
}
