/*
 * Round 44 × 44 button that paints either the brand gradient or a bordered placeholder fill, then
 * a focus ring when FocusLook shows one, then an icon glyph. setBusy swaps the glyph for a centred
 * white spinner child, and setIconName repaints with a new glyph.
 */
#include "app/features/support/circle_button.h"

#include <QPainter>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/spinner.h"

namespace kivo::support_chat {

// ---- CircleButton

CircleButton::CircleButton(const QString& icon, bool primary, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _primary(primary) {
  setFixedSize(44, 44);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  FocusLook::follow(this);
  _spinner = new Spinner(18, Qt::white, this);
  // Centres the spinner by its size hint inside the fixed 44 × 44 area.
  _spinner->move((44 - _spinner->sizeHint().width()) / 2, (44 - _spinner->sizeHint().height()) / 2);
  _spinner->hide();
}

void CircleButton::setIconName(const QString& icon) {
  _icon = icon;
  update();
}

void CircleButton::setBusy(bool busy) {
  _busy = busy;
  _spinner->setVisible(busy);
  update();
}

void CircleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1-pixel border stroke inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (_primary) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::brandGradient(r));
  } else {
    p.setPen(QPen(theme::messageBorder(), 1));
    p.setBrush(theme::placeholderFill());
  }
  p.drawEllipse(r);
  if (FocusLook::shown(this)) {
    FocusLook::paintEllipse(p, QRectF(rect()), _primary ? QColor(Qt::white) : theme::focusRing());
  }
  // While busy the spinner child is visible, so no glyph is drawn under it.
  if (_busy) return;
  p.setPen(_primary ? QColor(Qt::white) : theme::accentLight());
  p.setFont(theme::iconFont(22));
  p.drawText(rect(), Qt::AlignCenter, theme::iconGlyph(_icon));
}

}  // namespace kivo::support_chat
