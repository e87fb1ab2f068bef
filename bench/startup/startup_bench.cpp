// Start-up benchmark: a bare Qt Widgets window and then the client (the real host entry, engine
// and module data/app.so) to their first frames, each in fresh child processes, offscreen.
// Prints both times and peak memories, their ratios, and the targets: the client within 1.5x
// the bare window's time and 1.25x its peak. Then, to explain the gap, the same window with one
// line of text (the first text starts the font machinery), the client's steps (each step's
// median time and the peak at its end) and what each child has resident at its first frame.
//
//   kivo_bench_startup [--runs N] [--data <data folder>] [--bare <bare window program>]
//                      [--label <bare window with a label program>]
//   kivo_bench_startup --client <data folder>      (one child run; used by the driver)

#include <QApplication>
#include <QChildEvent>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/startup/bench_common.h"
#include "engine/application.h"
#include "host/runner/entry.h"
#include "host/runner/posix/posix_platform.h"

namespace {

using kivo::bench::ChildFolders;
using kivo::bench::ChildRun;
using kivo::bench::Middle;
using kivo::bench::MonotonicNs;
using kivo::bench::RunChildProcess;

constexpr double kTimeRatioTarget = 1.5;
constexpr double kPeakRatioTarget = 1.25;

// A point on the way to the first frame and the peak so far, printed for the driver's breakdown.
void Mark(const char* name) {
  std::printf("mark %s %lld %lld\n", name, static_cast<long long>(MonotonicNs()),
              static_cast<long long>(kivo::bench::PeakResidentKib()));
}

// The client's steps in the order they happen, each up to its mark, as the driver prints them.
struct Step {
  const char* mark;
  const char* what;
};
const Step kSteps[] = {
    {"main", "process start, libraries loaded, main"},
    {"guard", "application object, single-instance guard"},
    {"window", "window, engine, module library loaded"},
    {"style", "module entry, style"},
    {"theme", "theme: palette, style sheet, fonts, locale"},
    {"root_start", "preferences, TV check, desktop shell, tray"},
    {"root", "root view built (the sign-in screen)"},
    {"paint", "layout up to the first paint"},
    {"frame", "first paint, to the first frame"},
};

// Watches the module's start from outside it, by the events its steps send: the style and palette
// (the theme begins), the translator (the theme's last step), the root view's first child of the
// engine's view and its showing, and the first paint in the view.
class StepWatcher : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ApplicationPaletteChange:
        once(_style, "style");
        break;
      case QEvent::LanguageChange:
        once(_theme, "theme");
        break;
      case QEvent::ChildAdded:
        if (watched->objectName() == QLatin1String("kivo_engine_view") &&
            static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
          once(_rootStart, "root_start");
        }
        break;
      case QEvent::ShowToParent:
        if (watched->objectName() == QLatin1String("KivoApp")) once(_root, "root");
        break;
      case QEvent::Paint:
        once(_paint, "paint");
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static void once(bool& done, const char* name) {
    if (done) return;
    done = true;
    Mark(name);
  }
  bool _style = false, _theme = false, _rootStart = false, _root = false, _paint = false;
};

// The POSIX runner as shipped, with the data folder given and a report at the engine's first
// frame (after the host's own callback, which shows the window).
class BenchPlatform : public kivo::PosixEntryPlatform {
 public:
  BenchPlatform(int& argc, char** argv, std::string data)
      : PosixEntryPlatform(argc, argv), _data(std::move(data)) {}
  kivo::InstanceGuard AcquireSingleInstance() override {
    Mark("main");
    kivo::InstanceGuard guard = PosixEntryPlatform::AcquireSingleInstance();
    Mark("guard");  // the application object and the single-instance guard
    qApp->installEventFilter(&_watcher);
    return guard;
  }
  std::string DataFolder() override { return _data; }
  bool OpenMainWindow(const engine::EngineProject& project,
                      const kivo::WindowPlacement& placement) override {
    if (!PosixEntryPlatform::OpenMainWindow(project, placement)) return false;
    Mark("window");  // the window and the engine made, the module library loaded
    window()->controller()->engine()->SetNextFrameCallback([] {
      kivo::bench::PrintFirstFrameReport();
      // Once the shown window has been flushed, so it goes without a pending paint.
      QTimer::singleShot(50, [] { engine::Application::Quit(0); });
    });
    return true;
  }

 private:
  std::string _data;
  StepWatcher _watcher;
};

int RunClient(char** argv) {
  // The toolkit sees the program name only.
  static int qtArgc = 1;
  BenchPlatform platform(qtArgc, argv, argv[2]);
  return kivo::RunHostEntry(L"", kivo::HostModes(), platform);
}

struct Sample {
  double ms = 0;
  double peakMib = 0;
  std::map<std::string, double> marksMs;
  std::map<std::string, double> marksMib;  // the peak at each mark
  // Resident MiB at the first frame: module library, Qt, other files, anonymous.
  double residentMib[4] = {0, 0, 0, 0};
};

bool RunChild(const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment, Sample& sample) {
  const std::optional<ChildRun> run =
      RunChildProcess("kivo_bench_startup", program, arguments, environment, 60000);
  if (!run) return false;
  const QByteArray& out = run->out;
  const int64_t started = run->startedNs;
  long long frameNs = 0, hwmKib = 0;
  const int at = out.indexOf("first_frame_ns=");
  if (at < 0 || std::sscanf(out.constData() + at, "first_frame_ns=%lld vmhwm_kib=%lld", &frameNs,
                            &hwmKib) != 2) {
    std::fprintf(stderr, "kivo_bench_startup: %s printed no report\n", qPrintable(program));
    return false;
  }
  sample.ms = static_cast<double>(frameNs - started) / 1e6;
  sample.marksMs["frame"] = sample.ms;
  sample.marksMib["frame"] = static_cast<double>(hwmKib) / 1024.0;
  long long resident[4] = {0, 0, 0, 0};
  const int residentAt = out.indexOf("resident_kib ");
  if (residentAt >= 0 &&
      std::sscanf(out.constData() + residentAt,
                  "resident_kib module=%lld qt=%lld files=%lld anonymous=%lld", &resident[0],
                  &resident[1], &resident[2], &resident[3]) == 4) {
    for (int i = 0; i < 4; ++i) sample.residentMib[i] = static_cast<double>(resident[i]) / 1024.0;
  }
  for (const QByteArray& line : out.split('\n')) {
    char name[32];
    long long ns = 0, kib = 0;
    if (std::sscanf(line.constData(), "mark %31s %lld %lld", name, &ns, &kib) == 3) {
      sample.marksMs[name] = static_cast<double>(ns - started) / 1e6;
      sample.marksMib[name] = static_cast<double>(kib) / 1024.0;
    }
  }
  sample.peakMib = static_cast<double>(hwmKib) / 1024.0;
  return true;
}

Sample Median(const std::vector<Sample>& samples) {
  std::vector<double> ms, peak, resident[4];
  std::map<std::string, std::vector<double>> marks, marksMib;
  for (const auto& s : samples) {
    ms.push_back(s.ms);
    peak.push_back(s.peakMib);
    for (int i = 0; i < 4; ++i) resident[i].push_back(s.residentMib[i]);
    for (const auto& [name, at] : s.marksMs) marks[name].push_back(at);
    for (const auto& [name, mib] : s.marksMib) marksMib[name].push_back(mib);
  }
  Sample median{Middle(ms), Middle(peak), {}, {}, {}};
  for (int i = 0; i < 4; ++i) median.residentMib[i] = Middle(resident[i]);
  for (const auto& [name, at] : marks) median.marksMs[name] = Middle(at);
  for (const auto& [name, mib] : marksMib) median.marksMib[name] = Middle(mib);
  return median;
}

// The median of each step's own length over the runs (a median of differences, not the
// difference of two medians); none for a step whose marks a run lacks.
std::map<std::string, double> MedianStepMs(const std::vector<Sample>& samples) {
  std::map<std::string, std::vector<double>> lengths;
  for (const auto& s : samples) {
    double previous = 0;
    for (const Step& step : kSteps) {
      auto it = s.marksMs.find(step.mark);
      if (it == s.marksMs.end()) break;
      lengths[step.mark].push_back(it->second - previous);
      previous = it->second;
    }
  }
  std::map<std::string, double> median;
  for (const auto& [name, values] : lengths) {
    if (values.size() == samples.size()) median[name] = Middle(values);
  }
  return median;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--client") return RunClient(argv);

  QCoreApplication app(argc, argv);
  int runs = 11;
  QString data = KIVO_BENCH_DATA_DIR;
  QString bare = KIVO_BENCH_BARE_PROGRAM;
  QString label = KIVO_BENCH_LABEL_PROGRAM;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--runs") {
      runs = std::max(1, args[i + 1].toInt());
    } else if (args[i] == "--data") {
      data = args[i + 1];
    } else if (args[i] == "--bare") {
      bare = args[i + 1];
    } else if (args[i] == "--label") {
      label = args[i + 1];
    }
  }

  // The children reach no backend.
  ChildFolders folders;
  if (!folders.isValid()) return 1;
  const QProcessEnvironment environment = folders.environment("http://127.0.0.1:9");

  const QString self = QCoreApplication::applicationFilePath();
  std::vector<Sample> bareSamples, labelSamples, clientSamples;
  // One unmeasured run of each first, so all start from a warm file cache.
  for (int i = -1; i < runs; ++i) {
    Sample b, l, c;
    if (!RunChild(bare, {}, environment, b)) return 1;
    if (!RunChild(self, {"--client", data}, environment, c)) return 1;
    if (!RunChild(label, {}, environment, l)) return 1;
    if (i < 0) continue;
    bareSamples.push_back(b);
    labelSamples.push_back(l);
    clientSamples.push_back(c);
  }

  const Sample b = Median(bareSamples), l = Median(labelSamples), c = Median(clientSamples);
  const double timeRatio = c.ms / b.ms, peakRatio = c.peakMib / b.peakMib;
  std::printf("start-up to the first frame, offscreen, median of %d fresh processes each\n", runs);
  std::printf("  bare Qt Widgets window  %8.1f ms  %7.1f MiB peak\n", b.ms, b.peakMib);
  std::printf("  client                  %8.1f ms  %7.1f MiB peak\n", c.ms, c.peakMib);
  std::printf("  client / bare           %8.2fx    %7.2fx\n", timeRatio, peakRatio);
  std::printf("  targets                 time <= %.1fx bare: %s; peak <= %.2fx bare: %s\n",
              kTimeRatioTarget, timeRatio <= kTimeRatioTarget ? "met" : "MISSED", kPeakRatioTarget,
              peakRatio <= kPeakRatioTarget ? "met" : "MISSED");
  std::printf("  bare window, one label  %8.1f ms  %7.1f MiB peak  (client / it: %.2fx, %.2fx)\n",
              l.ms, l.peakMib, c.ms / l.ms, c.peakMib / l.peakMib);
  std::printf("  client steps                                   step ms    at ms  peak MiB\n");
  const std::map<std::string, double> stepMs = MedianStepMs(clientSamples);
  for (const Step& step : kSteps) {
    auto length = stepMs.find(step.mark);
    auto at = c.marksMs.find(step.mark);
    auto mib = c.marksMib.find(step.mark);
    if (length == stepMs.end() || at == c.marksMs.end() || mib == c.marksMib.end()) continue;
    std::printf("    %-44s %8.1f %8.1f %9.1f\n", step.what, length->second, at->second,
                mib->second);
  }
  // Where a peak goes: mostly library code and data the kernel maps in as they are first used.
  std::printf("  resident at the first frame, MiB   module    Qt  other files  anonymous\n");
  const std::pair<const char*, const Sample*> rows[] = {
      {"bare window", &b}, {"bare window, one label", &l}, {"client", &c}};
  for (const auto& [name, sample] : rows) {
    std::printf("    %-30s %7.1f %5.1f %12.1f %10.1f\n", name, sample->residentMib[0],
                sample->residentMib[1], sample->residentMib[2], sample->residentMib[3]);
  }
  std::fflush(stdout);
  return 0;
}
