/*
 * Implements LayoutButton, a pressable button that takes all of its sizing from the layout placed
 * inside it, so wrapped labels can make it taller at a narrower width. Once the layout is filled,
 * finishContent makes every child widget ignore the mouse, so clicks reach the button. Painting
 * draws only the focus ring.
 */
#include "app/features/support/support_widgets.h"

#include <QLayout>
#include <QPainter>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

namespace kivo {

LayoutButton::LayoutButton(QWidget* parent)
    : QAbstractButton(parent), _ringColour(theme::focusRing()) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Height-for-width lets wrapped label lines set the height. hasHeightForWidth below still
  // answers false until a layout is set.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void LayoutButton::finishContent() {
  // findChildren is recursive, so labels nested in inner layouts' widgets pass their presses on as
  // well.
  for (QWidget* child : findChildren<QWidget*>()) {
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  updateGeometry();
}

QSize LayoutButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }

QSize LayoutButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

bool LayoutButton::hasHeightForWidth() const { return layout() && layout()->hasHeightForWidth(); }

int LayoutButton::heightForWidth(int width) const {
  return layout() ? layout()->totalHeightForWidth(width) : -1;
}

void LayoutButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFocus(painter, theme::kButtonRadius);
}

void LayoutButton::paintFocus(QPainter& painter, qreal radius) const {
  if (!FocusLook::shown(this)) return;
  painter.setRenderHint(QPainter::Antialiasing);
  FocusLook::paint(painter, QRectF(rect()), radius, _ringColour);
}

}  // namespace kivo
