/*
 * A checkable on/off switch painted by hand. A rounded track is filled with the brand gradient
 * when checked, or with a placeholder fill and a hairline when not, and a round knob sits at the
 * matching end. The focus ring follows FocusLook and is drawn on the track's edge.
 */
#include "app/core/widgets/toggle_switch.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

#include <QPainter>
#include <QPainterPath>

namespace kivo {

namespace {
// The track always has this fixed size and is centred in whatever rectangle the widget gets.
constexpr int kSwitchWidth = 46;
constexpr int kSwitchHeight = 28;
constexpr int kKnobInset = 3;
}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return {kSwitchWidth, kSwitchHeight}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A disabled switch is drawn at half opacity rather than in other colours.
  if (!isEnabled()) painter.setOpacity(0.5);
  const QRectF track =
      QRectF(0, 0, kSwitchWidth, kSwitchHeight)
          .translated((width() - kSwitchWidth) / 2.0, (height() - kSwitchHeight) / 2.0);
  const double radius = track.height() / 2;
  painter.setPen(isChecked() ? Qt::NoPen : QPen(theme::hairline(), 1));
  if (isChecked()) {
    painter.setBrush(theme::brandGradient(track));
  } else {
    painter.setBrush(theme::placeholderFill());
  }
  painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

  // With a 28-pixel track the knob is 22 pixels across. On a 46-wide track at x 0 it sits at x 3
  // when off and at 46 - 3 - 22 = 21 when on.
  const double knob = track.height() - 2 * kKnobInset;
  const double x = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
  painter.setPen(Qt::NoPen);
  painter.setBrush(isChecked() ? QColor(Qt::white) : theme::subtitle());
  painter.drawEllipse(QRectF(x, track.top() + kKnobInset, knob, knob));
  // On the track's edge (the switch has no room around it); white on the gradient of "on".
  if (FocusLook::shown(this)) {
    FocusLook::paint(painter, track, radius, isChecked() ? QColor(Qt::white) : theme::focusRing());
  }
}

}  // namespace kivo
