/*
 * Implements the primary gradient button. The constructor sets up a drop shadow, a hidden centred
 * spinner and a press-scale animation driven by pressed and released, and clicked runs the stored
 * action unless the button is loading. updateEnabled derives the enabled state from having an
 * action and not loading, and runs whenever either changes. paintEvent scales around the centre by
 * the animated value, fills the gradient and draws a white focus ring when FocusLook reports one,
 * then draws the icon and the elided label unless loading.
 */
#include "app/core/widgets/gradient_button.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/animated_number.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/spinner.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace kivo {

namespace {

constexpr int kSpinnerSize = 22;
constexpr int kIconGap = 8;
constexpr double kPressedScale = 0.97;

}  // namespace

GradientButton::GradientButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setFocusPolicy(Qt::StrongFocus);
  // The FocusLook filter decides whether paintEvent draws the ring. StrongFocus lets both Tab and
  // a click focus the button.
  FocusLook::follow(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(theme::font(theme::kButtonLabel));

  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(theme::buttonShadow());
  shadow->setOffset(0, 6);
  shadow->setBlurRadius(20);
  setGraphicsEffect(shadow);

  _spinner = new Spinner(kSpinnerSize, Qt::white, this);
  _spinner->setObjectName(QStringLiteral("spinner"));
  _spinner->hide();
  // The size is not final yet, so resizeEvent centres the spinner again once the button is laid
  // out.
  _spinner->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);

  _scale = new AnimatedNumber(this, theme::kPressMs, 1.0);
  connect(this, &QAbstractButton::pressed, this, [this] { _scale->animateTo(kPressedScale); });
  connect(this, &QAbstractButton::released, this, [this] { _scale->animateTo(1.0); });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onPressed && !_loading) _onPressed();
  });
  updateEnabled();
}

GradientButton::GradientButton(const QString& label, std::function<void()> onPressed,
                               QWidget* parent)
    : GradientButton(label, parent) {
  setOnPressed(std::move(onPressed));
}

void GradientButton::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  updateEnabled();
}

void GradientButton::setLoading(bool loading) {
  if (_loading == loading) return;
  _loading = loading;
  _spinner->setVisible(loading);
  updateEnabled();
  update();
}

void GradientButton::setIconName(const QString& name) {
  _iconName = name;
  updateGeometry();
  update();
}

double GradientButton::contentOpacity() const { return !isEnabled() && !_loading ? 0.5 : 1.0; }

QSize GradientButton::sizeHint() const {
  const QFontMetrics metrics(font());
  // Adds 24 px of padding on each side. For example, a 100-px label with an icon asks for 100 + 48
  // + kIconSize + 8.
  int width = metrics.horizontalAdvance(text()) + 2 * 24;
  if (!_iconName.isEmpty()) width += theme::kIconSize + kIconGap;
  return {width, theme::kButtonHeight};
}

void GradientButton::updateEnabled() {
  const bool enabled = bool(_onPressed) && !_loading;
  if (!enabled && isDown()) setDown(false);
  setEnabled(enabled);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (!enabled) _scale->animateTo(1.0);
}

double GradientButton::pressScale() const { return _scale->value(); }

void GradientButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(contentOpacity());

  const QRectF area = rect();
  // Scales about the centre (translate, scale, translate back), so a 0.97 press shrinks evenly
  // toward the middle rather than toward the top-left.
  painter.translate(area.center());
  painter.scale(_scale->value(), _scale->value());
  painter.translate(-area.center());

  QPainterPath shape;
  shape.addRoundedRect(area, theme::kButtonRadius, theme::kButtonRadius);
  painter.fillPath(shape, theme::brandGradient(area));
  // White, inside the edge: the gradient is the accent, which a ring in the accent would melt in.
  if (FocusLook::shown(this)) {
    // Insets the ring by 2 px and lowers its radius by 2, so it follows the button's curve just
    // inside the edge.
    FocusLook::paint(painter, area.adjusted(2, 2, -2, -2), theme::kButtonRadius - 2, Qt::white);
  }

  // The spinner child draws itself in place of the content.
  if (_loading) return;

  painter.setPen(Qt::white);
  const QFontMetrics metrics(font());
  const bool withIcon = !_iconName.isEmpty();
  // Keeps a 16-px margin on each side and reserves the icon slot. The label is elided into what
  // remains, clamped at 0.
  const int room = width() - 32 - (withIcon ? theme::kIconSize + kIconGap : 0);
  const QString label = metrics.elidedText(text(), Qt::ElideRight, qMax(0, room));
  const int labelWidth = metrics.horizontalAdvance(label);
  const int contentWidth = labelWidth + (withIcon ? theme::kIconSize + kIconGap : 0);
  // Centres the icon and label as one block. For example, a width of 200 and content of 120 start
  // drawing at x = 40.
  int x = (width() - contentWidth) / 2;
  if (withIcon) {
    painter.setFont(theme::iconFont(theme::kIconSize));
    painter.drawText(QRect(x, 0, theme::kIconSize, height()), Qt::AlignCenter,
                     theme::iconGlyph(_iconName));
    x += theme::kIconSize + kIconGap;
  }
  painter.setFont(font());
  // The text box is one pixel wider than the measured label, giving the last glyph room.
  painter.drawText(QRect(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

void GradientButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  _spinner->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
}

}  // namespace kivo
