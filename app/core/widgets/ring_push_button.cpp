/*
 * Lets the style sheet paint the button, then draws the focus ring over it, only while FocusLook
 * reports it shown, in the given colour and corner radius.
 */
#include "app/core/widgets/ring_push_button.h"

#include <QPainter>

#include "app/core/widgets/focus_look.h"

namespace kivo {

RingPushButton::RingPushButton(const QString& label, const QColor& ring, qreal radius,
                               QWidget* parent)
    : QPushButton(label, parent), _ring(ring), _radius(radius) {
  FocusLook::follow(this);
}

void RingPushButton::paintEvent(QPaintEvent* event) {
  // The base paint comes first so the ring lies over the styled fill.
  QPushButton::paintEvent(event);
  if (!FocusLook::shown(this)) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  FocusLook::paint(painter, QRectF(rect()), _radius, _ring);
}

}  // namespace kivo
