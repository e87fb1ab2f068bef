/*
 * Paints a rounded card over the widget's frame rectangle, filled either with a diagonal gradient
 * from the stored stops or with the theme's card fill, then outlined with a 1-px pen. Content goes
 * into a vertical layout with even padding and no spacing, and each setter stores its value and
 * repaints.
 */
#include "app/core/widgets/glass_card.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/widget_util.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kivo {

GlassCard::GlassCard(QWidget* parent, int padding)
    : QWidget(parent), _layout(new QVBoxLayout(this)) {
  // The same padding goes on all four sides, and zero spacing leaves any gaps between children to
  // the caller.
  _layout->setContentsMargins(padding, padding, padding, padding);
  _layout->setSpacing(0);
}

void GlassCard::setGradient(std::optional<QGradientStops> stops) {
  _stops = std::move(stops);
  update();
}

void GlassCard::setBorderColor(std::optional<QColor> color) {
  _border = color;
  update();
}

void GlassCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = widget_util::hairlineRect(this);
  QPainterPath shape;
  shape.addRoundedRect(frame, theme::kCardRadius, theme::kCardRadius);
  // Stops, when present, win over the solid fill. Passing nullopt brings the theme fill back.
  if (_stops) {
    QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
    gradient.setStops(*_stops);
    painter.fillPath(shape, gradient);
  } else {
    painter.fillPath(shape, theme::cardFill());
  }
  // An absent border still draws an outline, in the theme hairline, so the card is always
  // outlined.
  painter.setPen(QPen(_border.value_or(theme::hairline()), 1));
  painter.drawPath(shape);
}

}  // namespace kivo
