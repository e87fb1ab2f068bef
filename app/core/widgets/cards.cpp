/*
 * Implements page chrome widgets, each painting itself with an antialiased QPainter. GlassCard and
 * Frosted fill a rounded path on a half-pixel-inset rect. AppBackground and GradientScaffold fill
 * the page gradient, and AppBackground adds two radial glows. AppBackground and Frosted take
 * children through fillWithChild, and GlassCard exposes its padded column. GradientScaffold stacks
 * a top bar above a replaceable body and resolves its back button through a fixed fallback order.
 */
#include "app/core/widgets/cards.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/controls.h"
#include "app/core/frame/navigator.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Example: a 100×40 widget gives the rect from (0.5, 0.5) to (99.5, 39.5).
QRectF hairlineRect(const QWidget* widget) {
  // Half a pixel in, so a 1-pixel border falls on whole pixels.
  return QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
}

// Reuses an existing layout, so each call adds another child rather than replacing one.
void fillWithChild(QWidget* host, QWidget* child) {
  QLayout* layout = host->layout();
  if (!layout) {
    layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  layout->addWidget(child);
}

// A soft round glow: the colour at `opacity` in the centre fading to nothing at the rim.
void paintGlow(QPainter& painter, const QRectF& box, QColor color, double opacity) {
  // The radius is half the box width, so it meets the rim exactly only for square boxes, which
  // both callers pass.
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

// ---- GlassCard

GlassCard::GlassCard(QWidget* parent, int padding)
    : QWidget(parent), _layout(new QVBoxLayout(this)) {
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
  const QRectF frame = hairlineRect(this);
  QPainterPath shape;
  shape.addRoundedRect(frame, theme::kCardRadius, theme::kCardRadius);
  // A nullopt stop list returns the card to the theme's solid fill.
  if (_stops) {
    QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
    gradient.setStops(*_stops);
    painter.fillPath(shape, gradient);
  } else {
    painter.fillPath(shape, theme::cardFill());
  }
  // Without a colour the card still draws the hairline, so a GlassCard always has an outline.
  painter.setPen(QPen(_border.value_or(theme::hairline()), 1));
  painter.drawPath(shape);
}

// ---- AppBackground

AppBackground::AppBackground(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void AppBackground::setChild(QWidget* child) { fillWithChild(this, child); }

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

// ---- GradientScaffold

GradientScaffold::GradientScaffold(const QString& title, QWidget* parent)
    : QWidget(parent), _layout(new QVBoxLayout(this)) {
  // Opaque paint is declared because paintEvent fills the whole rect with the gradient.
  setAttribute(Qt::WA_OpaquePaintEvent);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);

  _barRow = new QWidget(this);
  _barRow->setObjectName(QStringLiteral("topBar"));
  _barRow->setFixedHeight(theme::kTopBarHeight);
  _bar = new QHBoxLayout(_barRow);
  _bar->setContentsMargins(4, 0, 8, 0);
  _bar->setSpacing(4);

  auto* back = new IconButton(QStringLiteral("arrow_back"), 24, _barRow);
  back->setObjectName(QStringLiteral("back"));
  back->setAccessibleName(QStringLiteral("Назад"));
  connect(back, &QAbstractButton::clicked, this, &GradientScaffold::goBack);
  _bar->addWidget(back);
  _bar->addSpacing(12);

  _title = plainLabel(title, theme::kTopBarTitleSize, 700, _barRow, false);
  _title->setObjectName(QStringLiteral("title"));
  // An ignored horizontal policy lets a long title shrink with the bar instead of widening it.
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _bar->addWidget(_title, 1);

  _layout->addWidget(_barRow);
}

void GradientScaffold::setBody(QWidget* body) {
  // The old body is deleted later and leaves the layout when destroyed; a null body leaves the
  // page without one.
  if (_body == body) return;
  if (_body) _body->deleteLater();
  _body = body;
  if (_body) _layout->addWidget(_body, 1);
}

// Actions land after the title, whose stretch pushes them to the trailing edge.
void GradientScaffold::addAction(QWidget* action) { _bar->addWidget(action); }

void GradientScaffold::setOnBack(std::function<void()> onBack) { _onBack = std::move(onBack); }

void GradientScaffold::setTitle(const QString& title) { _title->setText(title); }

void GradientScaffold::setBarVisible(bool visible) { _barRow->setVisible(visible); }

// Back is resolved in order: the own handler, then backRequested if anything is connected, then
// the nearest Navigator ancestor. With none of these the click does nothing.
void GradientScaffold::goBack() {
  if (_onBack) {
    _onBack();
    return;
  }
  if (isSignalConnected(QMetaMethod::fromSignal(&GradientScaffold::backRequested))) {
    emit backRequested();
    return;
  }
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* navigator = qobject_cast<Navigator*>(w)) {
      navigator->popPageHolding(this);
      return;
    }
  }
}

void GradientScaffold::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme::pageGradient(rect()));
}

// ---- Frosted

Frosted::Frosted(QWidget* parent, int radius, QColor tint)
    : QWidget(parent), _radius(radius), _tint(tint), _border(theme::hairline()) {}

// Unlike GlassCard, a nullopt border here means no outline at all.
void Frosted::setBorderColor(std::optional<QColor> color) {
  _border = color;
  update();
}

void Frosted::setShadow(const QColor& color, double blur, QPointF offset) {
  // Each call makes a new effect, which replaces any effect already set on the panel.
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(color);
  shadow->setBlurRadius(blur);
  shadow->setOffset(offset);
  setGraphicsEffect(shadow);
}

void Frosted::setChild(QWidget* child) { fillWithChild(this, child); }

void Frosted::paintEvent(QPaintEvent*) {
  // Without a cheap backdrop blur on the desktop, the panel is the tint over what lies beneath.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(hairlineRect(this), _radius, _radius);
  painter.fillPath(shape, _tint);
  if (_border) {
    painter.setPen(QPen(*_border, 1));
    painter.drawPath(shape);
  }
}

}  // namespace kivo
