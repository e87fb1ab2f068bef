#pragma once

// Small helpers of the kit's own painting and layout, shared by its surfaces.

#include <QLayout>
#include <QPainter>
#include <QRectF>
#include <QVBoxLayout>
#include <QWidget>

#include "app/core/theme/app_theme.h"

namespace kivo::widget_util {

inline QRectF hairlineRect(const QWidget* widget) {
  // Half a pixel in, so a 1-pixel border falls on whole pixels.
  return QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
}

// Fills `host` with `child` (a zero-margin layout is made when there is none).
inline void fillWithChild(QWidget* host, QWidget* child) {
  QLayout* layout = host->layout();
  if (!layout) {
    layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  layout->addWidget(child);
}

// Centres `child` at its size hint inside its parent.
inline void centreInParent(QWidget* child) {
  const QWidget* parent = child->parentWidget();
  const QSize s = child->sizeHint();
  child->setGeometry((parent->width() - s.width()) / 2, (parent->height() - s.height()) / 2,
                     s.width(), s.height());
}

// A rounded card of the frame: fill and a hairline border over `widget`'s whole rectangle.
inline void paintCard(QWidget* widget, int radius = theme::kCardRadius,
                      QColor fill = theme::cardFill()) {
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(theme::messageBorder(), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(hairlineRect(widget), radius, radius);
}

}  // namespace kivo::widget_util
