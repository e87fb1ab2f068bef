#pragma once

// The frame's own colours and sizes, kept here until the frame draws with the theme's tokens
// (app/core/theme/app_theme.h): one place to switch over.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace kivo::frame_style {

inline QColor scrim() { return QColor(0, 0, 0, 140); }  // 55 %
inline QColor card() { return QColor(0x15, 0x15, 0x1E); }
inline QColor barFill() { return QColor(0x1E, 0x1E, 0x2A); }
inline QColor hairline() { return QColor(255, 255, 255, 0x1F); }  // 12 %
inline QColor text() { return QColor(0xF4, 0xF4, 0xF7); }
inline QColor subtitle() { return QColor(255, 255, 255, 0xB0); }
inline QColor accent() { return QColor(0x7C, 0x5C, 0xFF); }
inline QColor error() { return QColor(0xFB, 0x71, 0x85); }
inline QColor placeholder() { return QColor(0x1E, 0x1E, 0x2A); }

inline constexpr int kRadius = 14;
inline constexpr int kCardRadius = 20;
inline constexpr int kDialogMaxWidth = 360;
inline constexpr int kSheetMaxWidth = 560;
inline constexpr int kEdge = 16;

inline QFont font(int pixelSize, int weight = 400) {
  QFont f;
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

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
