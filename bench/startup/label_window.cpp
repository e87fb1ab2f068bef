// A second reference of the start-up benchmark: the bare window with one line of text, reporting
// once the text is painted. The bare window draws no text, so it never starts the font machinery
// (fontconfig's configuration, the font list, one font face) that any screen with text needs.

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <utility>

#include "bench/startup/first_frame_report.h"

namespace {

class Window : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(0x0B, 0x10, 0x1E));
  }
};

// Prints the report once, then ends the loop.
void reportOnce() {
  static bool reported = false;
  if (std::exchange(reported, true)) return;
  kivo::bench::PrintFirstFrameReport();
  QCoreApplication::quit();
}

// Children paint after their window, so the text's paint is the frame's last.
class ReportingLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    reportOnce();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window window;
  window.setWindowTitle("kivo");
  window.setGeometry(10, 10, 400, 720);
  auto* label = new ReportingLabel(QStringLiteral("Войти"), &window);
  QFont font(QStringLiteral("Noto Sans"));
  font.setPixelSize(14);
  label->setFont(font);
  label->move(24, 24);
  window.show();
  return QApplication::exec();
}
