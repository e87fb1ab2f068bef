/*
 * Draws a round icon button: a glyph from the theme's icon font, centred, over a filled circle
 * shown only while the enabled button is hovered or held down. The setters store the glyph name or
 * colour and repaint, and paintEvent reads both every time it draws.
 */
#include "app/core/widgets/icon_button.h"

#include "app/core/theme/app_theme.h"

#include <QPainter>

#include "app/core/widgets/focus_look.h"

namespace kivo {

IconButton::IconButton(const QString& iconName, int size, QWidget* parent)
    : QAbstractButton(parent), _icon(iconName), _size(size), _color(theme::text()) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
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

// Twice the glyph size each way, so the default 24 gives 48×48, which leaves room around the glyph
// for the round highlight.
QSize IconButton::sizeHint() const { return {_size * 2, _size * 2}; }

void IconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The circle takes the shorter side and is centred, so a button that is not square still gets a
  // circle rather than an oval.
  const double side = qMin(width(), height());
  const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
  if (isEnabled() && (isDown() || underMouse())) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? theme::splash() : theme::highlight());
    painter.drawEllipse(circle);
  }
  if (FocusLook::shown(this)) FocusLook::paintEllipse(painter, circle);
  painter.setPen(isEnabled() ? _color : theme::hint());
  painter.setFont(theme::iconFont(_size));
  painter.drawText(rect(), Qt::AlignCenter, theme::iconGlyph(_icon));
}

}  // namespace kivo
