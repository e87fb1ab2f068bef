// The home screen and its server sheet with long server lists: the client started with a stored
// sign-in against a dev backend that serves N servers, in fresh child processes, offscreen.
// Prints, per list length, the time until the home screen shows the list, the time from a tap on
// the server card until the sheet is painted, the peak memory, its growth per server against the
// sample list of four, and the CPU the process spends while the list's pings come in.
//
//   kivo_bench_servers [--runs N] [--settle SECONDS] [--counts 1000,5000] [--data <folder>]
//
// Each child is kivo_bench_servers_child, built next to this program.

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/startup/signed_in_children.h"

namespace {

using namespace kivo::bench;  // NOLINT(google-build-using-namespace)

constexpr double kSheetTargetMs = 250;
constexpr double kGrowthTargetKib = 10;
constexpr int kSampleServers = 4;

struct Sample {
  double listMs = 0;   // start to the list on the home screen
  double sheetMs = 0;  // tap to the sheet's first paint
  double peakMib = 0;
  double cpuS = 0;  // from the list on, for the settle stretch
};

long long Value(const QByteArray& out, const char* name) {
  const QByteArray key = QByteArray(name) + '=';
  const int at = out.indexOf(key);
  if (at < 0) return -1;
  return out.mid(at + key.size(), 24).split('\n').front().toLongLong();
}

bool RunChild(const QStringList& arguments, const QProcessEnvironment& environment, int settle,
              Sample& sample) {
  const std::optional<ChildRun> run =
      RunChildProcess("kivo_bench_servers", ChildProgram("kivo_bench_servers_child"), arguments,
                      environment, (settle + 120) * 1000);
  if (!run) return false;
  const long long list = Value(run->out, "list_ns"), tap = Value(run->out, "tap_ns"),
                  sheet = Value(run->out, "sheet_ns"), cpu = Value(run->out, "cpu_ms"),
                  hwm = Value(run->out, "vmhwm_kib");
  if (list < 0 || tap < 0 || sheet < 0 || cpu < 0 || hwm < 0) {
    std::fprintf(stderr, "kivo_bench_servers: the client printed no report\n%s",
                 run->out.constData());
    return false;
  }
  sample.listMs = static_cast<double>(list - run->startedNs) / 1e6;
  sample.sheetMs = static_cast<double>(sheet - tap) / 1e6;
  sample.peakMib = static_cast<double>(hwm) / 1024.0;
  sample.cpuS = static_cast<double>(cpu) / 1000.0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int runs = 3;
  int settle = 10;
  std::vector<int> counts = {1000, 5000};
  QString data = KIVO_BENCH_DATA_DIR;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--runs") runs = std::max(1, args[i + 1].toInt());
    if (args[i] == "--settle") settle = std::max(1, args[i + 1].toInt());
    if (args[i] == "--data") data = args[i + 1];
    if (args[i] == "--counts") {
      counts.clear();
      for (const QString& n : args[i + 1].split(',')) counts.push_back(std::max(1, n.toInt()));
    }
  }

  SignedInChildren children("kivo_bench_servers");
  if (!children.ready) return 1;
  const QProcessEnvironment& environment = children.environment;
  const QStringList childArgs = {data, QString::number(settle)};

  // The sample list first: the base the growth per server is taken from.
  counts.insert(counts.begin(), kSampleServers);
  std::vector<Sample> medians;
  for (int count : counts) {
    children.backend.setSwitch("server_count", count);
    std::vector<double> list, sheet, peak, cpu;
    for (int i = count == kSampleServers ? -1 : 0; i < runs; ++i) {  // one warm-up run first
      Sample s;
      if (!RunChild(childArgs, environment, settle, s)) return 1;
      if (i < 0) continue;
      list.push_back(s.listMs);
      sheet.push_back(s.sheetMs);
      peak.push_back(s.peakMib);
      cpu.push_back(s.cpuS);
    }
    medians.push_back({Middle(list), Middle(sheet), Middle(peak), Middle(cpu)});
  }

  std::printf(
      "home screen and server sheet by list length, offscreen, median of %d fresh "
      "processes each\n",
      runs);
  std::printf("  %7s %12s %12s %10s %14s %14s\n", "servers", "list shown", "sheet open", "peak",
              "growth/server", "CPU over idle");
  bool met = true;
  for (size_t i = 0; i < counts.size(); ++i) {
    const Sample& m = medians[i];
    const double growth = i == 0 ? 0
                                 : (m.peakMib - medians[0].peakMib) * 1024.0 /
                                       static_cast<double>(counts[i] - kSampleServers);
    std::printf("  %7d %9.1f ms %9.1f ms %6.1f MiB %10.2f KiB %9.2f s/%ds\n", counts[i], m.listMs,
                m.sheetMs, m.peakMib, growth, m.cpuS, settle);
    if (i > 0 && growth > kGrowthTargetKib) met = false;
    if (counts[i] <= 1000 && m.sheetMs > kSheetTargetMs) met = false;
  }
  std::printf(
      "  targets                 sheet <= %.0f ms up to 1,000 servers, growth <= %.0f KiB "
      "per server: %s\n",
      kSheetTargetMs, kGrowthTargetKib, met ? "met" : "MISSED");
  std::fflush(stdout);
  return 0;
}
