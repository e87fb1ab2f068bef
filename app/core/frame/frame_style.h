#pragma once

// The frame's colours and sizes, named after what the frame draws, taken from the theme's tokens
// (app/core/theme/app_theme.h).

#include "app/core/theme/app_theme.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace kivo::frame_style {

inline QColor scrim() { return QColor(0, 0, 0, 140); }  // 55 %
inline QColor card() { return theme::cardFill(); }
inline QColor barFill() { return theme::placeholderFill(); }
inline QColor hairline() { return theme::messageBorder(); }
inline QColor text() { return theme::text(); }
inline QColor subtitle() { return theme::subtitle(); }
inline QColor accent() { return theme::accent(); }
inline QColor error() { return theme::formError(); }
inline QColor placeholder() { return theme::placeholderFill(); }

inline constexpr int kRadius = theme::kButtonRadius;
inline constexpr int kCardRadius = theme::kCardRadius;
inline constexpr int kDialogMaxWidth = 360;
inline constexpr int kSheetMaxWidth = 560;
inline constexpr int kEdge = theme::kPagePadding;

inline QFont font(int pixelSize, int weight = 400) { return theme::font(pixelSize, weight); }

// The frame's rounded card: fill and a hairline border over `widget`'s whole rectangle.
inline void paintCard(QWidget* widget, int radius = kCardRadius, QColor fill = card()) {
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(hairline(), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// "#rrggbb" or "rgba(...)" for style sheets.
inline QString css(const QColor& color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

}  // namespace kivo::frame_style
