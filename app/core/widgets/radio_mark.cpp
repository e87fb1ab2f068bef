/*
 * Paints a round radio mark with its label beside it on a checkable button. Auto-exclusive buttons
 * under one parent uncheck each other. sizeHint and paintEvent use the same mark size and gap, so
 * the label starts where the hint left room for it. The focus ring is drawn only when FocusLook
 * reports it shown.
 */
#include "app/core/widgets/radio_mark.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

#include <QPainter>

namespace kivo {

namespace {
constexpr int kMarkSize = 20;
constexpr int kMarkGap = 10;
}  // namespace

RadioMark::RadioMark(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCheckable(true);
  setAutoExclusive(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
  setFont(theme::font(theme::kOption));
}

QSize RadioMark::sizeHint() const {
  const QFontMetrics metrics(font());
  // Example: a label 100 px wide gives 20 + 10 + 100 + 2 = 132 px; height is at least 24 even for
  // a small font.
  const int labelWidth = text().isEmpty() ? 0 : kMarkGap + metrics.horizontalAdvance(text());
  return {kMarkSize + labelWidth + 2, qMax(kMarkSize + 4, metrics.height() + 4)};
}

void RadioMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.5);
  // The mark starts one pixel in, so the focus ring grown by 1 px around it stays inside the
  // widget.
  const QRectF mark(1, (height() - kMarkSize) / 2.0, kMarkSize, kMarkSize);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(isChecked() ? theme::accent() : theme::hint(), 2));
  // The 1 px inset keeps the 2 px pen inside the 20 px square.
  painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::accent());
    // The checked dot is inset 5 px, a 10 px disc in the centre of the ring.
    painter.drawEllipse(mark.adjusted(5, 5, -5, -5));
  }
  if (FocusLook::shown(this)) FocusLook::paintEllipse(painter, mark.adjusted(-1, -1, 1, 1));
  if (!text().isEmpty()) {
    painter.setPen(theme::text());
    painter.setFont(font());
    // The text begins after the mark, the gap and the 1 px offset, and is elided when the width is
    // short.
    const QRect textArea(kMarkSize + kMarkGap + 1, 0, width() - kMarkSize - kMarkGap - 1, height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textArea.width()));
  }
}

}  // namespace kivo
