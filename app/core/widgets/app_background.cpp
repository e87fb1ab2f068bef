#include "app/core/widgets/app_background.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/widget_util.h"

#include <QPainter>
#include <QRadialGradient>

namespace kivo {

namespace {

// A soft round glow: the colour at `opacity` in the centre fading to nothing at the rim.
void paintGlow(QPainter& painter, const QRectF& box, QColor color, double opacity) {
  QRadialGradient gradient(box.center(), box.width() / 2);
  color.setAlphaF(float(opacity));
  gradient.setColorAt(0, color);
  color.setAlphaF(0);
  gradient.setColorAt(1, color);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawEllipse(box);
}

}  // namespace

AppBackground::AppBackground(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void AppBackground::setChild(QWidget* child) { widget_util::fillWithChild(this, child); }

void AppBackground::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  painter.fillRect(area, theme::pageGradient(area));
  // One glow past the top-right corner, one past the bottom-left.
  paintGlow(painter, QRectF(area.right() + 1 + 80 - 340, -120, 340, 340),
            QColor::fromRgb(0x6D, 0x4B, 0xFF), 0.20);
  paintGlow(painter, QRectF(-100, area.bottom() + 1 + 140 - 320, 320, 320),
            QColor::fromRgb(0x5B, 0x3F, 0xE0), 0.14);
}

}  // namespace kivo
