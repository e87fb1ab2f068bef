/*
 * A full-width button drawn by hand with a rounded fill, a faint border and a child Spinner
 * centred over it. setLoading swaps the label for the spinner, and the check in the clicked
 * handler turns presses into no-ops while loading. resizeEvent keeps the spinner centred. sizeHint
 * takes its height from the font unless setFixedButtonHeight gave one.
 */
#include "app/core/widgets/secondary_button.h"

#include <QPainter>
#include <QPainterPath>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/spinner.h"
#include "app/core/widgets/widget_util.h"

namespace kivo {
namespace {

constexpr int kRadius = 14;
constexpr int kVerticalPadding = 13;
constexpr int kSpinnerSize = 19;
constexpr double kDangerBorderOpacity = 0.3;
constexpr double kBorderOpacity = 0.08;

}  // namespace

SecondaryButton::SecondaryButton(const QString& label, std::function<void()> onTap, bool danger,
                                 QWidget* parent)
    : QAbstractButton(parent), _onTap(std::move(onTap)), _danger(danger) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(theme::kSecondaryButtonLabel));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  // The spinner uses the label's colour, the error colour on a danger button; as a child it is
  // drawn over the button and moves with it.
  _spinner = new Spinner(kSpinnerSize, danger ? theme::formError() : theme::text(), this);
  _spinner->hide();
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Checked at click time, so presses while loading are dropped, and an empty onTap is never
    // called.
    if (!_loading && _onTap) _onTap();
  });
}

void SecondaryButton::setLoading(bool loading) {
  if (_loading == loading) return;
  _loading = loading;
  _spinner->setVisible(loading);
  update();
}

void SecondaryButton::setFixedButtonHeight(int height) {
  _height = height;
  updateGeometry();
}

QSize SecondaryButton::sizeHint() const {
  // Example: a 16 px line gives 13 × 2 + 16 = 42 px; the width is the text plus 16 px on each
  // side.
  const int height = _height > 0 ? _height : kVerticalPadding * 2 + fontMetrics().height();
  return {fontMetrics().horizontalAdvance(text()) + 32, height};
}

void SecondaryButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  widget_util::centreInParent(_spinner);
}

void SecondaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1 px border on whole pixels inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = theme::placeholderFill();
  if (isDown() && !_loading) fill = fill.lighter(120);
  QColor border = _danger ? theme::formError() : theme::text();
  border.setAlphaF(static_cast<float>(_danger ? kDangerBorderOpacity : kBorderOpacity));
  // Focus overrides the faint or danger border, whatever way the focus came.
  if (hasFocus()) border = theme::accent();
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(r, kRadius, kRadius);
  // While loading, only the box is drawn; the spinner child stands in for the label.
  if (_loading) return;
  QColor textColor = _danger ? theme::formError() : theme::text();
  if (!isEnabled()) textColor.setAlphaF(0.5f);
  p.setPen(textColor);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace kivo
