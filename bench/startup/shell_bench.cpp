// The main shell's start-up and idle memory: the client started with a stored sign-in (token and
// finished onboarding) against the dev backend, in fresh child processes, offscreen. Prints the
// time until the main shell is drawn and the peak memory after a stretch of idling with the home
// screen polling the tunnel status, and the CPU it takes while idle, against the targets (40 MiB,
// half a percent of one core).
//
//   kivo_bench_shell [--runs N] [--idle SECONDS] [--data <data folder>]
//
// Each child is kivo_bench_shell_child, built next to this program.

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/startup/signed_in_children.h"

namespace {

using namespace kivo::bench;  // NOLINT(google-build-using-namespace)

constexpr double kPeakTargetMib = 40;
constexpr double kIdleCpuTargetPercent = 0.5;

struct Sample {
  double ms = 0;
  double peakMib = 0;
  double idleCpuPercent = 0;  // of one core
};

bool RunChild(const QStringList& arguments, const QProcessEnvironment& environment, int idle,
              Sample& sample) {
  const std::optional<ChildRun> run =
      RunChildProcess("kivo_bench_shell", ChildProgram("kivo_bench_shell_child"), arguments,
                      environment, (idle + 60) * 1000);
  if (!run) return false;
  const QByteArray& out = run->out;
  long long shellNs = 0, hwmKib = 0, cpu = 0;
  const int shellAt = out.indexOf("shell_ns=");
  const int idleAt = out.indexOf("idle_vmhwm_kib=");
  const int cpuAt = out.indexOf("idle_cpu_bp=");
  if (shellAt < 0 || idleAt < 0 || cpuAt < 0 ||
      std::sscanf(out.constData() + shellAt, "shell_ns=%lld", &shellNs) != 1 ||
      std::sscanf(out.constData() + idleAt, "idle_vmhwm_kib=%lld", &hwmKib) != 1 ||
      std::sscanf(out.constData() + cpuAt, "idle_cpu_bp=%lld", &cpu) != 1) {
    std::fprintf(stderr, "kivo_bench_shell: the client printed no report\n%s", out.constData());
    return false;
  }
  sample.ms = static_cast<double>(shellNs - run->startedNs) / 1e6;
  sample.peakMib = static_cast<double>(hwmKib) / 1024.0;
  sample.idleCpuPercent = static_cast<double>(cpu) / 100.0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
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

  SignedInChildren children("kivo_bench_shell");
  if (!children.ready) return 1;
  const QProcessEnvironment& environment = children.environment;

  std::vector<double> ms, peak, cpu;
  for (int i = -1; i < runs; ++i) {  // one unmeasured run first, for a warm file cache
    Sample s;
    if (!RunChild({data, QString::number(idle)}, environment, idle, s)) return 1;
    if (i < 0) continue;
    ms.push_back(s.ms);
    peak.push_back(s.peakMib);
    cpu.push_back(s.idleCpuPercent);
  }
  const double peakMib = Middle(peak), idleCpu = Middle(cpu);
  std::printf("main shell after a stored sign-in, offscreen, median of %d fresh processes\n", runs);
  std::printf("  to the shell's first frame  %8.1f ms\n", Middle(ms));
  std::printf("  peak after %3d s idle        %8.1f MiB (home screen polling every 2 s)\n", idle,
              peakMib);
  std::printf("  CPU while idle              %8.2f %% of one core (the last three quarters)\n",
              idleCpu);
  std::printf("  targets                     peak <= %.0f MiB: %s; idle CPU <= %.1f %%: %s\n",
              kPeakTargetMib, peakMib <= kPeakTargetMib ? "met" : "MISSED", kIdleCpuTargetPercent,
              idleCpu <= kIdleCpuTargetPercent ? "met" : "MISSED");
  std::fflush(stdout);
  return 0;
}
