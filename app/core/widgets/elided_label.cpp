/*
 * Draws one line of text, elided on the right to the widget's current width, and keeps the full
 * text as the tooltip.
 */
#include "app/core/widgets/elided_label.h"

#include <QPainter>

namespace kivo {

// ---- ElidedLabel

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  // An ignored width lets layouts shrink the label to any width, down to the zero minimum hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  _text = text;
  setToolTip(text);
  update();
}

QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
             fontMetrics().elidedText(_text, Qt::ElideRight, width()));
}

}  // namespace kivo
