#include "app/core/widgets/focus_look.h"

#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace kivo {

namespace {

// Strokes what `draw` draws (given half the ring's width, to keep it inside its box) as the
// ring: full opacity whatever the control paints at, no fill.
template <class Draw>
void stroke(QPainter& painter, const QColor& color, Draw draw) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(1.0);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, theme::kFocusRingWidth));
  draw(theme::kFocusRingWidth / 2.0);
  painter.restore();
}

}  // namespace

FocusLook::FocusLook(QWidget* control) : QObject(control) {
  setObjectName(QStringLiteral("focusLook"));
  control->installEventFilter(this);
}

void FocusLook::follow(QWidget* control) {
  if (control->findChild<FocusLook*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
    new FocusLook(control);
  }
}

bool FocusLook::shown(const QWidget* control) {
  if (!control->hasFocus() || !control->isEnabled()) return false;
  auto* look = control->findChild<FocusLook*>(QString(), Qt::FindDirectChildrenOnly);
  return look == nullptr || !look->_fromMouse;
}

bool FocusLook::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    switch (static_cast<QFocusEvent*>(event)->reason()) {
      case Qt::MouseFocusReason:
        _fromMouse = true;
        break;
      case Qt::ActiveWindowFocusReason:
      case Qt::PopupFocusReason:
        break;  // the focus comes back the way it had come
      default:
        _fromMouse = false;
        break;
    }
    static_cast<QWidget*>(watched)->update();
  } else if (event->type() == QEvent::FocusOut) {
    static_cast<QWidget*>(watched)->update();
  }
  return QObject::eventFilter(watched, event);
}

void FocusLook::paint(QPainter& painter, const QRectF& box, qreal radius, const QColor& color) {
  stroke(painter, color, [&](qreal half) {
    const qreal r = std::max<qreal>(0, radius - half);
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), r, r);
  });
}

void FocusLook::paintEllipse(QPainter& painter, const QRectF& box, const QColor& color) {
  stroke(painter, color,
         [&](qreal half) { painter.drawEllipse(box.adjusted(half, half, -half, -half)); });
}

}  // namespace kivo
