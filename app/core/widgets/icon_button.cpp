#include "app/core/widgets/icon_button.h"

#include "app/core/theme/app_theme.h"

#include <QFocusEvent>
#include <QPainter>

namespace kivo {

IconButton::IconButton(const QString& iconName, int size, QWidget* parent)
    : QAbstractButton(parent), _icon(iconName), _size(size), _color(theme::text()) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setIconName(const QString& iconName) {
  _icon = iconName;
  update();
}

void IconButton::setIconColor(const QColor& color) {
  _color = color;
  update();
}

QSize IconButton::sizeHint() const { return {_size * 2, _size * 2}; }

// The focus tint is for keyboard users; a page that focuses its first button on show stays calm.
void IconButton::focusInEvent(QFocusEvent* event) {
  _keyboardFocus = event->reason() == Qt::TabFocusReason ||
                   event->reason() == Qt::BacktabFocusReason ||
                   event->reason() == Qt::ShortcutFocusReason;
  QAbstractButton::focusInEvent(event);
}

void IconButton::focusOutEvent(QFocusEvent* event) {
  _keyboardFocus = false;
  QAbstractButton::focusOutEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isEnabled() && (isDown() || underMouse() || (hasFocus() && _keyboardFocus))) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? theme::splash() : theme::highlight());
    const double side = qMin(width(), height());
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
  }
  painter.setPen(isEnabled() ? _color : theme::hint());
  painter.setFont(theme::iconFont(_size));
  painter.drawText(rect(), Qt::AlignCenter, theme::iconGlyph(_icon));
}

}  // namespace kivo
