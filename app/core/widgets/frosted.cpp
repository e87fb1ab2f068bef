#include "app/core/widgets/frosted.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/widget_util.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace kivo {

Frosted::Frosted(QWidget* parent, int radius, QColor tint)
    : QWidget(parent), _radius(radius), _tint(tint), _border(theme::hairline()) {}

void Frosted::setBorderColor(std::optional<QColor> color) {
  _border = color;
  update();
}

void Frosted::setShadow(const QColor& color, double blur, QPointF offset) {
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(color);
  shadow->setBlurRadius(blur);
  shadow->setOffset(offset);
  setGraphicsEffect(shadow);
}

void Frosted::setChild(QWidget* child) { widget_util::fillWithChild(this, child); }

void Frosted::paintEvent(QPaintEvent*) {
  // Without a cheap backdrop blur on the desktop, the panel is the tint over what lies beneath.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(widget_util::hairlineRect(this), _radius, _radius);
  painter.fillPath(shape, _tint);
  if (_border) {
    painter.setPen(QPen(*_border, 1));
    painter.drawPath(shape);
  }
}

}  // namespace kivo
