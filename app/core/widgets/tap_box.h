#pragma once

// The dark box tappable as a whole that copyable fields and download rows are drawn as: its fill,
// pressed tint and hairline border, and its row of contents.

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

namespace kivo::tap_box {

inline constexpr int kRadius = 12;

// Labels inside a tappable box let the box take the clicks.
inline QLabel* passive(QLabel* label) {
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

inline void paint(QWidget* widget, bool pressed) {
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius,
                      kRadius);
  painter.fillPath(path, theme::placeholderFill());
  if (pressed || widget->underMouse()) painter.fillPath(path, theme::highlight());
  painter.setPen(QPen(theme::hairline(), 1));
  painter.drawPath(path);
  if (FocusLook::shown(widget)) FocusLook::paint(painter, widget->rect(), kRadius);
}

// A dark box tappable as a whole, with its row of contents.
inline QHBoxLayout* setUp(QAbstractButton* box, const QString& label) {
  box->setCursor(Qt::PointingHandCursor);
  box->setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(box);
  box->setAttribute(Qt::WA_Hover);
  box->setText(label);
  return new QHBoxLayout(box);
}

}  // namespace kivo::tap_box
