// The child of kivo_bench_servers: the client with the data folder given; once the home screen
// shows the list, a tap on the server card, and the times of the list, the tap and the sheet's
// first paint, then after the settle stretch its CPU and the peak.
//
//   kivo_bench_servers_child <data folder> <settle seconds>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <optional>

#include "bench/startup/shell_child.h"
#include "engine/application.h"

namespace {

using namespace kivo::bench;  // NOLINT(google-build-using-namespace)

QWidget* Named(const char* name) {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return widget;
  }
  return nullptr;
}

void Print(const char* name, long long value) {
  std::printf("%s=%lld\n", name, value);
  std::fflush(stdout);
}

// Reports the sheet's first paint.
class PaintWatch : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!_painted && event->type() == QEvent::Paint &&
        object->objectName() == QLatin1String("serverSheet")) {
      _painted = true;
      Print("sheet_ns", MonotonicNs());
    }
    return false;
  }
  bool painted() const { return _painted; }

 private:
  bool _painted = false;
};

// Drives the home screen once the main shell is on screen.
class ListDriver {
 public:
  explicit ListDriver(int settleSeconds) : _settleSeconds(settleSeconds) {}

  // The list is on the home screen once the server card names a server.
  void waitForList() {
    auto* name = qobject_cast<QLabel*>(Named("serverName"));
    if (!name || name->text() == QStringLiteral("Выбор сервера")) {
      QTimer::singleShot(2, [this] { waitForList(); });
      return;
    }
    Print("list_ns", MonotonicNs());
    _cpuAtList = CpuSeconds();
    // Half a second for what the list set off, then a tap on the card.
    QTimer::singleShot(500, [this] { openSheet(); });
  }

 private:
  void openSheet() {
    qApp->installEventFilter(&_paints);
    Print("tap_ns", MonotonicNs());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(Named("serverCard"), &space);
    QTimer::singleShot(_settleSeconds * 1000, [this] {
      Print("cpu_ms", static_cast<long long>((CpuSeconds() - _cpuAtList) * 1000));
      Print("vmhwm_kib", PeakResidentKib());
      if (!_paints.painted()) std::fprintf(stderr, "the server sheet was never painted\n");
      engine::Application::Quit(_paints.painted() ? 0 : 1);
    });
  }

  int _settleSeconds;
  double _cpuAtList = 0;
  PaintWatch _paints;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<ListDriver> driver;
  return RunShellChild(argc, argv, "kivo_bench_servers_child <data folder> <settle seconds>",
                       [&driver](int settle) { driver.emplace(settle).waitForList(); });
}
