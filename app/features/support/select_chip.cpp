#include "app/features/support/select_chip.h"

#include <QPainter>

#include "app/core/theme/app_theme.h"

namespace kivo {

SelectChip::SelectChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(theme::kBodyMedium));
}

QSize SelectChip::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 32, 38}; }

void SelectChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setBrush(isChecked() ? theme::withAlpha(theme::accent(), theme::kTintChosen)
                         : theme::placeholderFill());
  p.setPen(isChecked() ? QPen(theme::accentLight(), 1.5) : QPen(theme::hairline(), 1));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setPen(isChecked() ? theme::accentLight() : theme::subtitle());
  p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace kivo
