// The reference of the start-up benchmark: a bare Qt Widgets window of the client's size,
// reporting at its first painted frame.

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "bench/startup/first_frame_report.h"

namespace {

class BareWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(0x0B, 0x10, 0x1E));
    if (_reported) return;
    _reported = true;
    kivo::bench::PrintFirstFrameReport();
    QCoreApplication::quit();
  }

 private:
  bool _reported = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  BareWindow window;
  window.setWindowTitle("kivo");
  window.setGeometry(10, 10, 400, 720);
  window.show();
  return QApplication::exec();
}
