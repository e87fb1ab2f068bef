/*
 * Implements the TV controls. TvControl turns keys, clicks and focus changes into a single action,
 * plus a focus level that fades between 0 and 1. Each subclass reads that level in paintEvent to
 * blend its idle colours toward its focused ones. moveFocus picks the next control by on-screen
 * geometry instead of tab order, searching every TvControl in the window. The button, power
 * button, server tile and chip draw themselves with QPainter; the tile also positions a flag
 * label.
 */
#include "app/features/tv/tv_controls.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/animated_number.h"
#include "app/core/widgets/app_background.h"
#include "app/core/widgets/activation_key.h"
#include "app/core/widgets/flag_tile.h"

namespace kivo::tv {

// The screen gets a margin-free layout holding the background. The returned content widget is the
// background's child, so the screen's own layout lives inside it.
QWidget* fillWithBackground(QWidget* screen) {
  auto* outer = new QVBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* background = new AppBackground(screen);
  outer->addWidget(background);
  auto* content = new QWidget(background);
  background->setChild(content);
  return content;
}

namespace {

// Blends each RGBA channel linearly, with t=0 giving a and t=1 giving b. Example: at t=0.5, white
// at alpha 0.12 blended toward opaque white gives alpha 0.12+0.88·0.5=0.56.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

bool isArrow(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

}  // namespace

// The level starts at 0 and fades over fadeMs. The control stays unfocusable until an action is
// set.
TvControl::TvControl(QWidget* parent, int fadeMs)
    : QWidget(parent), _level(new AnimatedNumber(this, fadeMs, 0)) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

double TvControl::focusLevel() const { return _level->value(); }

void TvControl::setOnActivate(std::function<void()> onActivate) {
  _onActivate = std::move(onActivate);
  // Tab and the arrows skip a control without an action; a tile never takes focus by itself.
  setFocusPolicy(_onActivate ? Qt::StrongFocus : Qt::NoFocus);
  // If the action is removed while the control has focus, focus moves to the nearest control
  // below, or else above, so it does not stay on a dead control.
  if (!_onActivate && hasFocus()) moveFocus(this, Qt::Key_Down) || moveFocus(this, Qt::Key_Up);
  update();
}

void TvControl::activate() {
  if (!_onActivate) return;
  auto action = _onActivate;  // the action may replace the control's own
  action();
}

void TvControl::keyPressEvent(QKeyEvent* event) {
  if (isActivationKey(event->key())) {
    // Auto-repeats of a held OK key are ignored, so one press runs the action once. The key is
    // accepted either way and does not reach the parent.
    if (!event->isAutoRepeat()) activate();
    event->accept();
    return;
  }
  if (isArrow(event->key())) {
    // Arrows are accepted even when moveFocus finds no target, so the parent never receives them.
    moveFocus(this, event->key());
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TvControl::mouseReleaseEvent(QMouseEvent* event) {
  // Activates only if the release lands inside the control, so dragging off before letting go
  // cancels the press.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    activate();
  }
  QWidget::mouseReleaseEvent(event);
}

void TvControl::focusInEvent(QFocusEvent* event) {
  _focused = true;
  // _focused flips at once, while the painted level fades toward 1.
  _level->animateTo(1);
  QWidget::focusInEvent(event);
}

void TvControl::focusOutEvent(QFocusEvent* event) {
  _focused = false;
  _level->animateTo(0);
  QWidget::focusOutEvent(event);
}

void TvControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Autofocus fires only on a show that happens while an action is set. A control shown before
  // setOnActivate still takes focus on a later show.
  if (_autofocus && !_autofocusDone && _onActivate) {
    _autofocusDone = true;
    setFocus(Qt::OtherFocusReason);
  }
}

bool moveFocus(QWidget* from, int key) {
  QWidget* top = from->window();
  // Centres are mapped into window coordinates, so controls with different parents can be
  // compared.
  const QPoint origin = from->mapTo(top, from->rect().center());
  QWidget* best = nullptr;
  double bestScore = std::numeric_limits<double>::max();
  // Only visible, enabled, focusable TvControls other than the start are candidates. Plain Qt
  // widgets are never picked.
  for (TvControl* candidate : top->findChildren<TvControl*>()) {
    if (candidate == from || !candidate->isVisible() || !candidate->isEnabled() ||
        candidate->focusPolicy() == Qt::NoFocus) {
      continue;
    }
    const QPoint centre = candidate->mapTo(top, candidate->rect().center());
    const double dx = centre.x() - origin.x();
    const double dy = centre.y() - origin.y();
    double along = 0;
    double across = 0;
    // Rotates the offset into the arrow's frame: along is the distance in the arrow's direction,
    // and across is the sideways offset. Any key other than Left, Right or Up counts as Down.
    switch (key) {
      case Qt::Key_Left:
        along = -dx, across = dy;
        break;
      case Qt::Key_Right:
        along = dx, across = dy;
        break;
      case Qt::Key_Up:
        along = -dy, across = dx;
        break;
      default:
        along = dy, across = dx;
        break;
    }
    // Controls level with the start, or behind it, are skipped.
    if (along <= 0) continue;
    // Straight ahead wins over a closer control far to the side.
    const double score = along + 2 * std::abs(across);
    // Example, pressing Right: a control 200 px ahead and 0 px aside scores 200. One 100 px ahead
    // and 80 px aside scores 260, so the first wins.
    if (score < bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  if (!best) return false;
  best->setFocus(Qt::TabFocusReason);
  return true;
}

// ---- TvButton

TvButton::TvButton(const QString& icon, const QString& label, QWidget* parent)
    : TvControl(parent), _icon(icon), _label(label) {
  setAccessibleName(label);
}

QSize TvButton::sizeHint() const {
  const QFontMetrics metrics(theme::font(theme::kButtonLabel));
  // Width is the label plus 24 px left padding, the 22-px icon, a 10-px gap and 24 px on the
  // right, matching the offsets paintEvent uses. Height is always 56.
  return {metrics.horizontalAdvance(_label) + 24 + 22 + 10 + 24, 56};
}

void TvButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double f = focusLevel();
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  // Border, fill and text each blend from their idle colour to their focused colour by f. The
  // border also thickens from 1 px to 2 px.
  p.setPen(QPen(mix(theme::withAlpha(Qt::white, 0.12), Qt::white, f), 1 + f));
  p.setBrush(mix(theme::withAlpha(Qt::white, 0.06), theme::accent(), f));
  p.drawRoundedRect(box, theme::kButtonRadius, theme::kButtonRadius);
  const QColor content = mix(theme::subtitle(), Qt::white, f);
  p.setPen(content);
  p.setFont(theme::iconFont(22));
  const QRect iconBox(24, 0, 22, height());
  p.drawText(iconBox, Qt::AlignCenter, theme::iconGlyph(_icon));
  p.setPen(mix(theme::text(), Qt::white, f));
  p.setFont(theme::font(theme::kButtonLabel));
  p.drawText(rect().adjusted(24 + 22 + 10, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

// ---- TvPowerButton

TvPowerButton::TvPowerButton(QWidget* parent) : TvControl(parent, 200) {
  setObjectName("tvPower");
  setAccessibleName(QStringLiteral("Подключить"));
  setFixedSize(sizeHint());
}

void TvPowerButton::setState(bool connected, bool connecting) {
  if (connected == _connected && connecting == _connecting) return;
  _connected = connected;
  _connecting = connecting;
  // The 16-ms timer runs only while connecting with animations on. Without animations the ring is
  // drawn still at its last angle.
  if (_connecting && theme::animationsEnabled() && !_spinTimer) {
    _spinTimer = startTimer(16);
  } else if (!_connecting && _spinTimer) {
    killTimer(_spinTimer);
    _spinTimer = 0;
  }
  update();
}

void TvPowerButton::timerEvent(QTimerEvent*) {
  // Turns 6 degrees per tick and wraps at 360, so one turn takes 60 ticks, about a second.
  _spin = (_spin + 6) % 360;
  update();
}

void TvPowerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double f = focusLevel();
  // If connected and connecting are both set, connected wins.
  const QColor state = _connected    ? theme::success()
                       : _connecting ? theme::accentLight()
                                     : theme::accent();
  const QPointF c = QRectF(rect()).center();
  // Glow of the state colour while focused.
  if (f > 0) {
    QRadialGradient glow(c, 110);
    glow.setColorAt(0.72, theme::withAlpha(state, 0.55 * f));
    glow.setColorAt(1.0, theme::withAlpha(state, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, 110, 110);
  }
  // The 4-px white ring fades in with focus. Unfocused, the 90-px disc has no outline.
  p.setPen(f > 0 ? QPen(theme::withAlpha(Qt::white, f), 4) : Qt::NoPen);
  p.setBrush(theme::withAlpha(state, 0.16));
  p.drawEllipse(c, 90, 90);
  // The inner disc with its own soft glow.
  QRadialGradient discGlow(c, 100);
  discGlow.setColorAt(0.8, theme::withAlpha(state, 0.45));
  discGlow.setColorAt(1.0, theme::withAlpha(state, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(discGlow);
  p.drawEllipse(c, 92, 92);
  const QRectF disc(c.x() - 84, c.y() - 84, 168, 168);
  QLinearGradient fill(disc.topLeft(), disc.bottomRight());
  fill.setColorAt(0, _connected ? theme::success() : theme::accent());
  fill.setColorAt(1, QColor::fromRgba(_connected ? 0xFF1FA97A : 0xFF5B3FE0));
  p.setBrush(fill);
  p.drawEllipse(disc);
  if (_connecting) {
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, and positive angles run counter-clockwise.
    // Starting the arc at -_spin therefore moves it clockwise as _spin grows. The 48-px inset
    // leaves a 72-px ring.
    p.drawArc(disc.adjusted(48, 48, -48, -48), -_spin * 16, 270 * 16);
  } else {
    p.setPen(Qt::white);
    p.setFont(theme::iconFont(72));
    p.drawText(disc, Qt::AlignCenter, theme::iconGlyph("power_settings_new"));
  }
}

// ---- TvServerTile

TvServerTile::TvServerTile(const std::string& flag, QString name, QWidget* parent)
    : TvControl(parent), _flag(makeFlagTile(36, this)), _name(std::move(name)) {
  setFlag(_flag, flag);
  _flag->setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(_name);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Height is fixed from sizeHint (64, or 78 with a subtitle), while the width stretches with the
  // list.
  setFixedHeight(sizeHint().height());
}

void TvServerTile::setSelected(bool selected, const QString& subtitle) {
  if (selected == _selected && subtitle == _subtitle) return;
  _selected = selected;
  _subtitle = subtitle;
  // The height changes because sizeHint depends on whether a subtitle is present.
  setFixedHeight(sizeHint().height());
  update();
}

void TvServerTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double f = focusLevel();
  const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  const QColor idleBorder = _selected ? theme::withAlpha(theme::success(), 0.6) : theme::hairline();
  p.setPen(QPen(mix(idleBorder, theme::accentLight(), f), 1.5 + f));
  p.setBrush(mix(theme::withAlpha(theme::cardFill(), 0.5), theme::withAlpha(theme::accent(), 0.18), f));
  p.drawRoundedRect(box, theme::kButtonRadius, theme::kButtonRadius);
  p.setPen(theme::text());
  const int textLeft = 64;
  // Text starts at x=64, right of the flag. It ends 16 px from the edge, or 48 px when the check
  // mark takes the right side, and the name is elided to fit.
  const int textRight = width() - (_selected ? 48 : 16);
  p.setFont(theme::font(theme::kHeading));
  const QFontMetrics nameMetrics(p.font());
  const QString name = nameMetrics.elidedText(_name, Qt::ElideRight, textRight - textLeft);
  // Without a subtitle the name is centred vertically. With one, the name and subtitle sit in
  // fixed rows at y=14 and y=40.
  if (_subtitle.isEmpty()) {
    p.drawText(QRect(textLeft, 0, textRight - textLeft, height()), Qt::AlignVCenter, name);
  } else {
    p.drawText(QRect(textLeft, 14, textRight - textLeft, 24), Qt::AlignVCenter, name);
    p.setPen(theme::subtitle());
    p.setFont(theme::font(theme::kBodySmall));
    p.drawText(QRect(textLeft, 40, textRight - textLeft, 20), Qt::AlignVCenter, _subtitle);
  }
  if (_selected) {
    p.setPen(theme::success());
    p.setFont(theme::iconFont(24));
    p.drawText(QRect(width() - 44, 0, 28, height()), Qt::AlignCenter,
               theme::iconGlyph("check_circle"));
  }
}

void TvServerTile::resizeEvent(QResizeEvent* event) {
  TvControl::resizeEvent(event);
  // Keeps the flag 16 px from the left and vertically centred whenever the height changes.
  _flag->move(16, (height() - _flag->height()) / 2);
}

// ---- TvLogoutChip

TvLogoutChip::TvLogoutChip(QWidget* parent) : TvControl(parent) {
  setObjectName("tvLogout");
  setAccessibleName(QStringLiteral("Выйти"));
  setFixedSize(sizeHint());
}

void TvLogoutChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double f = focusLevel();
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(mix(theme::withAlpha(Qt::white, 0.12), Qt::white, f), 1 + f));
  p.setBrush(mix(theme::withAlpha(Qt::white, 0.06), theme::formError(), f));
  // A radius of half the height makes both ends fully round.
  p.drawRoundedRect(box, height() / 2.0, height() / 2.0);
  p.setPen(mix(theme::subtitle(), Qt::white, f));
  p.setFont(theme::iconFont(20));
  p.drawText(QRect(16, 0, 22, height()), Qt::AlignCenter, theme::iconGlyph("logout"));
  p.setFont(theme::font(theme::kButtonLabelSmall));
  p.drawText(QRect(46, 0, width() - 58, height()), Qt::AlignVCenter, QStringLiteral("Выйти"));
}

}  // namespace kivo::tv
