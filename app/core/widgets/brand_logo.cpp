#include "app/core/theme/app_theme.h"
#include "app/core/widgets/brand_logo.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace kivo {

namespace {

// The brand initial drawn with round strokes: a stem and two arms meeting it at mid-height. The
// proportions are those of the stroke centre lines; the round caps carry the ink half a stroke
// further, which centres the glyph in the tile.
void paintMonogram(QPainter& painter, const QRectF& tile) {
  const double side = qMin(tile.width(), tile.height());
  const double stroke = 0.155 * side;
  const double left = tile.left() + 0.37 * side;
  const double top = tile.top() + 0.27 * side;
  const double bottom = tile.top() + 0.73 * side;
  const double middle = (top + bottom) / 2;
  const double right = tile.left() + 0.66 * side;
  const double joint = left + 0.4 * stroke;

  QPen pen(Qt::white, stroke);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(QPointF(left, top), QPointF(left, bottom));
  QPainterPath arms;
  arms.moveTo(right, top);
  arms.lineTo(joint, middle);
  arms.lineTo(right, bottom);
  painter.drawPath(arms);
}

}  // namespace

BrandLogo::BrandLogo(int size, bool glow, QWidget* parent)
    : QWidget(parent), _size(size), _glow(glow) {
  setFixedSize(size, size);
  if (_glow) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    QColor color = theme::accent();
    color.setAlphaF(0.45f);
    shadow->setColor(color);
    shadow->setOffset(0, 0.11 * size);
    shadow->setBlurRadius(0.32 * size);
    setGraphicsEffect(shadow);
  }
}

QSize BrandLogo::sizeHint() const { return {_size, _size}; }

void BrandLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF tile(0, 0, _size, _size);
  QPainterPath shape;
  const double radius = 0.28 * _size;
  shape.addRoundedRect(tile, radius, radius);
  painter.fillPath(shape, theme::brandGradient(tile));
  paintMonogram(painter, tile);
}

}  // namespace kivo
