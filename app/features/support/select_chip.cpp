/*
 * Draws a checkable pill-shaped button whose fill, border, border width and text colour slide
 * between an unchecked and a checked look. Each toggle runs a QVariantAnimation that moves _marked
 * between 0 and 1, and paintEvent mixes every colour by that fraction through blend.
 */
#include "app/features/support/select_chip.h"

#include <QPainter>
#include <QVariantAnimation>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

namespace kivo {

SelectChip::SelectChip(const QString& label, QWidget* parent)
    : QAbstractButton(parent), _change(new QVariantAnimation(this)) {
  setText(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(theme::kBodyMedium));
  FocusLook::follow(this);
  _change->setDuration(kChangeMs);
  connect(_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _marked = value.toDouble();
    update();
  });
  connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
    // Stopping first lets a toggle during a running change start from the fraction reached so far,
    // so the colours turn back without a jump.
    _change->stop();
    // A hidden chip, or one with animations switched off, goes straight to the end value.
    if (!theme::animationsEnabled() || !isVisible()) {
      _marked = checked ? 1.0 : 0.0;
      update();
      return;
    }
    _change->setStartValue(_marked);
    _change->setEndValue(checked ? 1.0 : 0.0);
    _change->start();
  });
}

// 16 px of room on each side of the text; the height is always 38.
QSize SelectChip::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 32, 38}; }

QColor SelectChip::blend(const QColor& from, const QColor& to) const {
  // t = 0 gives `from` and t = 1 gives `to`; at 0.5 each channel, alpha included, is the midpoint,
  // e.g. red 0.2 and 0.6 give 0.4.
  const auto lerp = [t = float(_marked)](float a, float b) { return a + (b - a) * t; };
  return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                          lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

void SelectChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by 1 px so the border, 1.5 px wide when fully checked, stays inside the widget.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setBrush(blend(theme::placeholderFill(), theme::withAlpha(theme::accent(), theme::kTintChosen)));
  p.setPen(QPen(blend(theme::hairline(), theme::accentLight()), 1.0 + 0.5 * _marked));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setPen(blend(theme::subtitle(), theme::accentLight()));
  p.drawText(rect(), Qt::AlignCenter, text());
  if (FocusLook::shown(this)) FocusLook::paint(p, QRectF(rect()), height() / 2.0);
}

}  // namespace kivo
