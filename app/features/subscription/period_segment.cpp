/*
 * Draws and animates one segment of the month/year toggle. A single `_raised` level, from 0 to 1,
 * drives both the raised face and the text colour. A toggle glides that level toward 1 or 0 with a
 * QVariantAnimation, repainting on each step. When animations are off or the segment is hidden,
 * the level is set at once instead. paintEvent centres the label and the optional pill as one
 * group and adds FocusLook's focus ring when FocusLook reports it shown.
 */
#include "app/features/subscription/period_segment.h"

#include <QPainter>
#include <QVariantAnimation>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

namespace kivo {

PeriodSegment::PeriodSegment(const QString& label, QWidget* parent)
    : QAbstractButton(parent), _glide(new QVariantAnimation(this)) {
  setText(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(theme::kAction));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  FocusLook::follow(this);
  _glide->setDuration(150);
  connect(_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _raised = value.toDouble();
    update();
  });
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    // The glide is stopped, then restarted from the current level, so a toggle made mid-glide
    // turns back from where it is.
    _glide->stop();
    if (!theme::animationsEnabled() || !isVisible()) {
      _raised = on ? 1 : 0;
      update();
      return;
    }
    _glide->setStartValue(_raised);
    _glide->setEndValue(on ? 1.0 : 0.0);
    _glide->start();
  });
}

void PeriodSegment::setPill(std::optional<QString> pill) {
  _pill = std::move(pill);
  update();
}

void PeriodSegment::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 3 px inset at the bottom leaves room for the shadow layers, which are drawn 1 to 3 px
  // lower.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -3);
  if (_raised > 0) {
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= 3; ++i) {
      // At full raise the alphas are 36, 24 and 12. All are scaled by _raised, so the shadow fades
      // in together with the face.
      p.setBrush(QColor(0, 0, 0, static_cast<int>(_raised * (48 - 12 * i))));
      p.drawRoundedRect(r.translated(0, i), 10, 10);
    }
    QColor border = theme::hairline().lighter(180);
    border.setAlphaF(static_cast<float>(border.alphaF() * _raised));
    QColor fill = theme::placeholderFill();
    fill.setAlphaF(static_cast<float>(_raised));
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 10, 10);
  }
  const QColor on = theme::text();
  const QColor off = theme::subtitle();
  // Blends each channel linearly from the subtitle colour at 0 to the text colour at 1.
  const auto mix = [this](float a, float b) { return a + (b - a) * static_cast<float>(_raised); };
  QColor textColour =
      QColor::fromRgbF(mix(off.redF(), on.redF()), mix(off.greenF(), on.greenF()),
                       mix(off.blueF(), on.blueF()), mix(off.alphaF(), on.alphaF()));
  const QFontMetrics fm(font());
  const int textWidth = fm.horizontalAdvance(text());
  const int textHeight = height() - 2;  // centred on the raised face, above its shadow
  int pillWidth = 0;
  QFont pillFont = theme::font(theme::kBadge);
  if (_pill) pillWidth = QFontMetrics(pillFont).horizontalAdvance(*_pill) + 12;
  const int gap = _pill ? 6 : 0;
  // Label, gap and pill are centred together. Example: width 120, label 40, pill 42 and gap 6 give
  // x = 16.
  const int x = (width() - textWidth - pillWidth - gap) / 2;
  p.setPen(textColour);
  p.setFont(font());
  p.drawText(QRect(x, 0, textWidth, textHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
  if (_pill) {
    // The 18 px pill is centred on the label's height. With height 40, textHeight is 38 and the
    // pill's top is 10.
    const QRectF pill(x + textWidth + gap, (textHeight - 18) / 2.0, pillWidth, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(theme::success(), theme::kTintChosen));
    p.drawRoundedRect(pill, 9, 9);
    p.setPen(theme::success());
    p.setFont(pillFont);
    p.drawText(pill, Qt::AlignCenter, *_pill);
  }
  if (FocusLook::shown(this)) FocusLook::paint(p, r, 10);
}

}  // namespace kivo
