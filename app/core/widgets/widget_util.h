#pragma once

// Small helpers of the kit's own painting and layout, shared by its surfaces.

#include <QLayout>
#include <QList>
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

// The widgets inside `root` that Tab may reach, in focus-chain order. One that hands its focus to
// another is left out, as Qt's own chain does: Shift+Tab would land on it and come back.
inline QList<QWidget*> tabStops(QWidget* root) {
  QList<QWidget*> chain;
  for (QWidget* w = root->nextInFocusChain(); w != nullptr && w != root;
       w = w->nextInFocusChain()) {
    if (root->isAncestorOf(w) && w->isVisibleTo(root) && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus) != 0 && w->focusProxy() == nullptr) {
      chain.append(w);
    }
  }
  return chain;
}

// Tab (or Shift+Tab) along `chain` from `from`, round at its ends; from outside it, to its first
// (or last) widget.
inline void stepFocus(const QList<QWidget*>& chain, QWidget* from, bool next) {
  if (chain.isEmpty()) return;
  const qsizetype at = chain.indexOf(from);
  qsizetype to = next ? 0 : chain.size() - 1;
  if (at >= 0) to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
  chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

}  // namespace kivo::widget_util
