/*
 * Drives the remote-control pieces of the sign-in screen and the round brand buttons. FocusFrame
 * wraps one child in a padded layout and fades an accent outline in and out as the frame gains and
 * loses focus; its subclasses decide what activation does. TvField keeps its text input out of
 * focus traversal and filters that input's keys, so the arrows and Back send the focus back to the
 * frame. TvFocusable runs a stored action and can take focus only while it holds one. SocialCircle
 * fills a circle and draws its mark by switching on the mark kind, then lays the shared focus look
 * on top.
 */
#include "app/features/auth/sign_in_controls.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/focus_look.h"
#include "app/features/auth/sign_in_brand.h"

namespace kivo::login_parts {
namespace {

// The child sits this many pixels in from each edge, which leaves room for the outline painted
// around it.
constexpr int kFramePadding = 4;
constexpr int kFrameRadius = 16;
constexpr int kFrameBorder = 2;
// The length of the outline's fade in or out, in milliseconds.
constexpr int kHighlightMs = 120;
constexpr int kCircleSize = 62;
constexpr int kGoogleMarkSize = 26;

// The "G" mark: a ring in four colours, open to the right, with the blue bar.
void paintGoogleMark(QPainter& p, const QRectF& box) {
  // The stroke is 22% of the box width. For the 26-px box SocialCircle passes, that is about 5.7
  // px. The ring is shrunk by half a stroke on every side, so the pen's outer edge stays inside
  // the box.
  const double stroke = box.width() * 0.22;
  const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // Qt takes arc angles in sixteenths of a degree, counted counter-clockwise from three o'clock,
  // hence the ×16. Flat caps end each colour exactly at its span.
  auto arc = [&](const QColor& color, double startDeg, double spanDeg) {
    QPen pen(color, stroke, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.drawArc(ring, int(startDeg * 16), int(spanDeg * 16));
  };
  // The spans run on from one another: 45+100=145, 145+80=225, 225+90=315 and 315+45=360. This
  // leaves the 0–45° sector at the upper right open.
  arc(sign_in_brand::googleRed(), 45, 100);
  arc(sign_in_brand::googleYellow(), 145, 80);
  arc(sign_in_brand::googleGreen(), 225, 90);
  arc(sign_in_brand::googleBlue(), 315, 45);
  p.setPen(Qt::NoPen);
  p.setBrush(sign_in_brand::googleBlue());
  const QPointF c = box.center();
  // The bar is one stroke thick and centred vertically. It starts a tenth of a stroke left of
  // centre and is half the box wide less 0.05 stroke. At 26 px it runs from about x=12.4 to 25.1,
  // ending just inside the box's right edge.
  p.drawRect(
      QRectF(c.x() - stroke * 0.1, c.y() - stroke / 2, box.width() / 2 - stroke * 0.05, stroke));
}

// An apple with a bite and a leaf, drawn on a 24-unit grid.
void paintAppleMark(QPainter& p, const QRectF& box) {
  // The paths are written in a 24×24 grid. Translating to the box corner and scaling by width/24
  // and height/24 maps them into the box, e.g. by 28/24 ≈ 1.17 for SocialCircle's 28-px box. The
  // save/restore pair gives the caller back its painter unchanged.
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
  QPainterPath body;
  // The body is one closed outline that starts and ends at (12, 7.6). The leaf path begins just
  // above this point, at (12.1, 7.0).
  body.moveTo(12, 7.6);
  body.cubicTo(10.4, 6.6, 5.8, 6.2, 4.5, 10.0);
  body.cubicTo(3.3, 13.6, 5.2, 19.2, 7.9, 20.7);
  body.cubicTo(9.3, 21.5, 10.3, 20.7, 12, 20.7);
  body.cubicTo(13.7, 20.7, 14.7, 21.5, 16.1, 20.7);
  body.cubicTo(17.5, 19.9, 18.7, 17.9, 19.3, 16.3);
  body.cubicTo(17.3, 15.4, 16.5, 12.1, 18.6, 10.5);
  body.cubicTo(17.2, 8.2, 14.5, 6.6, 12, 7.6);
  body.closeSubpath();
  QPainterPath leaf;
  leaf.moveTo(12.1, 7.0);
  leaf.cubicTo(11.9, 5.0, 13.5, 3.2, 15.5, 3.0);
  leaf.cubicTo(15.7, 5.0, 14.1, 6.8, 12.1, 7.0);
  leaf.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(sign_in_brand::markOnDark());
  p.drawPath(body);
  p.drawPath(leaf);
  p.restore();
}

}  // namespace

QString retryText() { return QStringLiteral("Не удалось войти. Попробуйте ещё раз."); }

void requestOnScreenKeyboard() {
  // The input method is checked for null before it is asked to show the keyboard.
  if (QInputMethod* input = QGuiApplication::inputMethod()) input->show();
}

FocusFrame::FocusFrame(QWidget* child, QWidget* parent) : QWidget(parent) {
  // StrongFocus makes the frame itself a stop for both Tab and click.
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kFramePadding, kFramePadding, kFramePadding, kFramePadding);
  layout->addWidget(child);
}

void FocusFrame::keyPressEvent(QKeyEvent* event) {
  // Keys the wrapped field leaves unhandled (Enter after its own submit) bubble up here; only
  // the frame's own keys count.
  if (!hasFocus()) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Only the first press of a held activation key counts. Auto-repeats fall through to the base
  // handler.
  if (isActivationKey(event->key()) && !event->isAutoRepeat()) {
    activate();
    return;
  }
  if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
    // Down moves to the next focus stop and Up to the previous one, in the same chain Tab walks.
    focusNextPrevChild(event->key() == Qt::Key_Down);
    return;
  }
  QWidget::keyPressEvent(event);
}

void FocusFrame::focusInEvent(QFocusEvent* event) {
  // _focused changes at once, so isHighlighted is up to date immediately. _highlight catches up
  // over the fade.
  _focused = true;
  animateTo(1);
  QWidget::focusInEvent(event);
}

void FocusFrame::focusOutEvent(QFocusEvent* event) {
  _focused = false;
  animateTo(0);
  QWidget::focusOutEvent(event);
}

void FocusFrame::animateTo(double target) {
  // With animations off, the highlight jumps straight to the target and the frame repaints.
  if (!theme::animationsEnabled()) {
    _highlight = target;
    update();
    return;
  }
  // The animation is created on the first focus change and parented to the frame, so it is deleted
  // along with the frame.
  if (!_animation) {
    _animation = new QVariantAnimation(this);
    _animation->setDuration(kHighlightMs);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _highlight = v.toDouble();
      update();
    });
  }
  // Each fade restarts from the current _highlight, so a focus change mid-fade turns around
  // smoothly. For example, losing focus 60 ms into a fade-in starts near 0.5 under the default
  // linear curve and falls to 0 over a full 120 ms.
  _animation->stop();
  _animation->setStartValue(_highlight);
  _animation->setEndValue(target);
  _animation->start();
}

void FocusFrame::paintEvent(QPaintEvent*) {
  // At zero highlight nothing is painted, so an unfocused frame shows only its child.
  if (_highlight <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor color = theme::accentLight();
  // The accent's own alpha is scaled by the highlight, so a half-finished fade draws the outline
  // at half that alpha.
  color.setAlphaF(float(color.alphaF() * _highlight));
  p.setPen(QPen(color, kFrameBorder));
  p.setBrush(Qt::NoBrush);
  // The rect is inset by half the pen width so the 2-px pen, centred on the path, covers pixels 0
  // to 2 and stays inside the widget.
  const double inset = kFrameBorder / 2.0;
  p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kFrameRadius,
                    kFrameRadius);
}

TvField::TvField(AppTextField* field, bool autofocus, QWidget* parent)
    : FocusFrame(field, parent), _field(field), _autofocus(autofocus) {
  // Only the frame takes part in traversal; the field is entered by activating it.
  _field->input()->setFocusPolicy(Qt::ClickFocus);
  // The filter lets the frame see the input's key presses before the input handles them (see
  // eventFilter).
  _field->input()->installEventFilter(this);
}

void TvField::edit() {
  // Focus moves into the input first, so the keyboard request is made while the input holds focus.
  _field->input()->setFocus(Qt::OtherFocusReason);
  requestOnScreenKeyboard();
}

bool TvField::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on the wrapped input are intercepted. Every other event, including other
  // keys, reaches the field as usual.
  if (watched == _field->input() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The remote leaves the field with its arrows or Back, to the frames around it.
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
      // Focus goes back to the frame first, so focusNextPrevChild steps from the frame's place in
      // the chain. Returning true keeps the key from the input.
      setFocus(Qt::OtherFocusReason);
      focusNextPrevChild(key == Qt::Key_Down);
      return true;
    }
    if (key == Qt::Key_Escape || key == Qt::Key_Back) {
      // Escape and Back only return focus to the frame; they do not move to another stop.
      setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return FocusFrame::eventFilter(watched, event);
}

TvFocusable::TvFocusable(QWidget* child, QWidget* parent) : FocusFrame(child, parent) {
  // The child never takes focus. The frame also stays out of traversal until setOnActivate gives
  // it an action.
  child->setFocusPolicy(Qt::NoFocus);
  setFocusPolicy(Qt::NoFocus);
}

void TvFocusable::setOnActivate(std::function<void()> onActivate) {
  _onActivate = std::move(onActivate);
  // Passing an empty function makes the frame unfocusable again.
  setFocusPolicy(_onActivate ? Qt::StrongFocus : Qt::NoFocus);
}

void TvFocusable::activate() {
  // The action is called through a copy, so it may call setOnActivate and replace _onActivate
  // while it runs.
  if (auto action = _onActivate) action();
}

SocialCircle::SocialCircle(Mark mark, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), _mark(mark) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  FocusLook::follow(this);
  // The fixed size and sizeHint both give 62 px.
  setFixedSize(kCircleSize, kCircleSize);
}

QSize SocialCircle::sizeHint() const { return QSize(kCircleSize, kCircleSize); }

void SocialCircle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half opacity while disabled applies to everything painted after it: fill, mark and focus
  // look alike.
  p.setOpacity(isEnabled() ? 1.0 : 0.5);
  // The half-pixel inset keeps the antialiased edge of the circle inside the widget.
  const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  switch (_mark) {
    case Mark::telegram:
      p.setPen(Qt::NoPen);
      p.setBrush(sign_in_brand::telegramFill());
      break;
    case Mark::google:
      // Only the Google circle gets a 1-px hairline outline; the other two are drawn without a
      // pen.
      p.setPen(QPen(theme::hairline(), 1));
      p.setBrush(sign_in_brand::googleFill());
      break;
    case Mark::apple:
      p.setPen(Qt::NoPen);
      p.setBrush(sign_in_brand::appleFill());
      break;
  }
  p.drawEllipse(circle);

  const QPointF c = circle.center();
  switch (_mark) {
    case Mark::telegram: {
      // The paper plane: the send glyph tilted upwards.
      p.save();
      // Translating to the centre first makes rotate(-28) pivot around the circle's middle. The
      // glyph is then centred in a 36-px square around the origin.
      p.translate(c);
      p.rotate(-28);
      p.setPen(sign_in_brand::markOnDark());
      p.setFont(theme::iconFont(28));
      p.drawText(QRectF(-18, -18, 36, 36), Qt::AlignCenter, theme::iconGlyph("send"));
      p.restore();
      break;
    }
    case Mark::google:
      // The 26-px box starts 13 px up and left of the centre, so the mark is centred in the
      // circle.
      paintGoogleMark(p, QRectF(c.x() - kGoogleMarkSize / 2.0, c.y() - kGoogleMarkSize / 2.0,
                                kGoogleMarkSize, kGoogleMarkSize));
      break;
    case Mark::apple:
      // The 28-px box starts 14 px left of the centre but 15 px above it, so the apple sits 1 px
      // above the circle's centre.
      paintAppleMark(p, QRectF(c.x() - 14, c.y() - 15, 28, 28));
      break;
  }
  // The focus look is painted last, over both the fill and the mark.
  if (FocusLook::shown(this)) FocusLook::paintEllipse(p, circle);
}

}  // namespace kivo::login_parts
