/*
 * An open arc turned by a 16 ms timer that runs only between show and hide. Each frame moves it 6
 * degrees, so a full turn takes 60 frames, about one second. Each paint draws a 270-degree arc
 * starting at the current angle.
 */
#include "app/core/widgets/spinner.h"

#include "app/core/theme/app_theme.h"

#include <QPainter>
#include <QTimerEvent>

namespace kivo {

namespace {

constexpr int kSpinnerFrameMs = 16;
constexpr int kSpinnerStepDegrees = 6;

}  // namespace

Spinner::Spinner(int size, QColor color, QWidget* parent)
    : QWidget(parent), _size(size), _color(color) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Spinner::sizeHint() const { return {_size, _size}; }

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The zero check prevents a second timer; with animations off the arc stands still.
  if (theme::animationsEnabled() && _timer == 0) _timer = startTimer(kSpinnerFrameMs);
}

void Spinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (_timer != 0) killTimer(_timer);
  _timer = 0;
}

void Spinner::timerEvent(QTimerEvent* event) {
  if (event->timerId() != _timer) return QWidget::timerEvent(event);
  // The modulo keeps the angle within 0..354.
  _angle = (_angle + kSpinnerStepDegrees) % 360;
  update();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Example: size 22 gives a 2 px stroke, size 33 gives 3 px.
  const double stroke = qMax(2.0, _size / 11.0);
  QPen pen(_color, stroke);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Inset by half the stroke so the pen is not clipped at the edges.
  const QRectF arc = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // Qt angles run counter-clockwise in sixteenths of a degree.
  painter.drawArc(arc, -_angle * 16, 270 * 16);
}

}  // namespace kivo
