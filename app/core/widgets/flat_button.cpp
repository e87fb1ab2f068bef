/*
 * Paints a button from a theme::ButtonStyle: a rounded fill that changes on hover and press, an
 * optional border, an optional leading icon glyph and the label. After setLoading, setAction or an
 * enabled change, refresh shows the child spinner while loading, sets the cursor from isActive and
 * repaints. Once setAction has been called, a click runs the stored action only while the button
 * is active; otherwise clicked() works as usual.
 */
#include "app/core/widgets/flat_button.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/spinner.h"
#include "app/core/widgets/widget_util.h"

namespace kivo {
namespace {

constexpr int kSidePadding = 12;
constexpr int kIconGap = 8;

}  // namespace

FlatButton::FlatButton(const theme::ButtonStyle& style, const QString& label, QWidget* parent)
    : QAbstractButton(parent), _style(style) {
  setText(label);
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(theme::font(style.labelStyle));
  _spinner = new Spinner(style.spinnerSize, style.spinner, this);
  _spinner->hide();
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Loading, being disabled or having an empty action turns a click into nothing.
    if (!_takesAction || !isActive()) return;
    // A copy: the action may replace the button's action while it runs.
    std::function<void()> action = _action;
    action();
  });
  refresh();
}

void FlatButton::setIcon(const QString& iconName) {
  _icon = iconName;
  updateGeometry();
  update();
}

void FlatButton::setLoading(bool loading) {
  _loading = loading;
  refresh();
}

void FlatButton::setAction(std::function<void()> action) {
  _takesAction = true;
  _action = std::move(action);
  refresh();
}

bool FlatButton::isActive() const {
  // Without setAction the action plays no part; after it, an empty action keeps the button
  // inactive.
  return isEnabled() && !_loading && (!_takesAction || _action != nullptr);
}

void FlatButton::setButtonHeight(int height) {
  _height = height;
  updateGeometry();
}

int FlatButton::buttonHeight() const {
  // An explicit height wins, then the style's; otherwise the height is padding above and below the
  // font height, e.g. padding 10 with a 20 px font gives 40.
  if (_height > 0) return _height;
  if (_style.height > 0) return _style.height;
  return _style.padding * 2 + fontMetrics().height();
}

QSize FlatButton::sizeHint() const {
  int content = fontMetrics().horizontalAdvance(text());
  if (!_icon.isEmpty()) content += _style.iconSize + kIconGap;
  return {content + kSidePadding * 2, buttonHeight()};
}

void FlatButton::refresh() {
  _spinner->setVisible(_loading);
  setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void FlatButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) refresh();
}

void FlatButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // Re-centred on each resize so the spinner stays in the middle of the button.
  widget_util::centreInParent(_spinner);
}

void FlatButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool active = isActive();
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _style.radius,
                      _style.radius);
  // Presses are not shown while loading.
  const bool pressed = isDown() && !_loading;
  QColor fill = pressed ? _style.pressedFill : underMouse() ? _style.hoverFill : _style.fill;
  painter.setOpacity(active ? 1.0 : _style.inactiveOpacity);
  painter.fillPath(path, fill);
  if (_style.border.alpha() > 0) {
    painter.setPen(QPen(_style.border, 1));
    painter.drawPath(path);
  }
  painter.setOpacity(1.0);
  // Inside the edge, in the label's colour: it stands out from the fill as the label does.
  if (FocusLook::shown(this)) {
    FocusLook::paint(painter, QRectF(rect()).adjusted(2, 2, -2, -2), _style.radius - 2,
                     _style.label);
  }
  // While loading, only the fill and the spinner child show.
  if (_loading) return;

  const QRect area = rect().adjusted(kSidePadding, 0, -kSidePadding, 0);
  painter.setPen(active ? _style.label : _style.inactiveLabel);
  if (_icon.isEmpty()) {
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter, text());
    return;
  }
  // The icon and the label centred together.
  const int labelWidth = fontMetrics().horizontalAdvance(text());
  const int total = _style.iconSize + kIconGap + labelWidth;
  // E.g. a 200 px area with a 20 px icon, an 8 px gap and a 60 px label totals 88, so the icon
  // starts 56 px in; a group wider than the area starts at the area's left edge.
  const int left = area.left() + std::max(0, (area.width() - total) / 2);
  painter.setFont(theme::iconFont(_style.iconSize));
  painter.drawText(QRect(left, 0, _style.iconSize, height()), Qt::AlignCenter,
                   theme::iconGlyph(_icon));
  painter.setFont(font());
  painter.drawText(QRect(left + _style.iconSize + kIconGap, 0, width(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace kivo
