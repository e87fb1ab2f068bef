/*
 * Implements the shared small controls and label helpers. The helpers create QLabels fixed to
 * plain text and recolour widgets across all three palette groups. Spinner, ToggleSwitch,
 * RadioMark, TextLink and IconButton each paint themselves with theme colours and fonts. The
 * button classes take checked, down and focus state from QAbstractButton and read it in
 * paintEvent. Spinner keeps its own angle, which a timer advances only while it is shown.
 */
#include "app/core/widgets/controls.h"

#include <QTextDocument>

#include "app/core/theme/app_theme.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace kivo {

namespace {

constexpr int kSpinnerFrameMs = 16;
constexpr int kSpinnerStepDegrees = 6;

}  // namespace

QLabel* plainLabel(const QString& text, int pixelSize, int weight, QWidget* parent, bool wrap) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(theme::font(pixelSize, weight));
  label->setWordWrap(wrap);
  setTextColor(label, theme::text());
  return label;
}

void setPlainToolTip(QWidget* widget, const QString& text) {
  // Text that Qt would take as rich text is HTML-escaped and wrapped in a whitespace-preserving
  // paragraph, so tags and line breaks show literally; other text is set as is.
  if (!Qt::mightBeRichText(text)) {
    widget->setToolTip(text);
    return;
  }
  widget->setToolTip(QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
                     QStringLiteral("</p>"));
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  // All three groups get the colour, so the text keeps it when the window loses focus or the
  // widget is disabled.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, color);
    palette.setColor(group, QPalette::Text, color);
    palette.setColor(group, QPalette::ButtonText, color);
  }
  widget->setPalette(palette);
}

QLabel* iconLabel(const QString& iconName, int size, QColor color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(theme::iconFont(size));
  label->setText(theme::iconGlyph(iconName));
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(size, size);
  // An invalid colour, such as the default QColor(), falls back to the theme's text colour.
  setTextColor(label, color.isValid() ? color : theme::text());
  return label;
}

// ---- Spinner

Spinner::Spinner(int size, QColor color, QWidget* parent)
    : QWidget(parent), _size(size), _color(color) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Spinner::sizeHint() const { return {_size, _size}; }

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // With animations off no timer starts and the spinner stays a still arc; the _timer check keeps
  // a second show from starting a second timer.
  if (theme::animationsEnabled() && _timer == 0) _timer = startTimer(kSpinnerFrameMs);
}

void Spinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Stopping on hide means a hidden spinner causes no repaints; _timer is reset so the next show
  // starts a fresh timer.
  if (_timer != 0) killTimer(_timer);
  _timer = 0;
}

void Spinner::timerEvent(QTimerEvent* event) {
  if (event->timerId() != _timer) return QWidget::timerEvent(event);
  _angle = (_angle + kSpinnerStepDegrees) % 360;
  update();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The stroke scales as size / 11 with a 2 px floor: size 22 gives 2.0, size 44 gives 4.0.
  const double stroke = qMax(2.0, _size / 11.0);
  QPen pen(_color, stroke);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // The arc rect is inset by half the stroke so the pen's outer edge stays inside the widget.
  const QRectF arc = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // Qt angles run counter-clockwise in sixteenths of a degree.
  painter.drawArc(arc, -_angle * 16, 270 * 16);
}

// ---- ToggleSwitch

namespace {
constexpr int kSwitchWidth = 46;
constexpr int kSwitchHeight = 28;
constexpr int kKnobInset = 3;
}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return {kSwitchWidth, kSwitchHeight}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.5);
  const QRectF track =
      QRectF(0, 0, kSwitchWidth, kSwitchHeight)
          .translated((width() - kSwitchWidth) / 2.0, (height() - kSwitchHeight) / 2.0);
  const double radius = track.height() / 2;
  painter.setPen(isChecked() ? Qt::NoPen : QPen(theme::hairline(), 1));
  if (isChecked()) {
    painter.setBrush(theme::brandGradient(track));
  } else {
    painter.setBrush(theme::placeholderFill());
  }
  painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

  // The knob is the track height less the inset on both sides, 28 - 6 = 22 px. When checked it
  // sits 3 px from the right (x = 21 in a 46 px widget); when unchecked it sits 3 px from the
  // left.
  const double knob = track.height() - 2 * kKnobInset;
  const double x = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
  painter.setPen(Qt::NoPen);
  painter.setBrush(isChecked() ? QColor(Qt::white) : theme::subtitle());
  painter.drawEllipse(QRectF(x, track.top() + kKnobInset, knob, knob));
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme::accentLight(), 1.5));
    painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
  }
}

// ---- RadioMark

namespace {
constexpr int kMarkSize = 20;
constexpr int kMarkGap = 10;
}  // namespace

RadioMark::RadioMark(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCheckable(true);
  setAutoExclusive(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFont(theme::font(15, 500));
}

QSize RadioMark::sizeHint() const {
  const QFontMetrics metrics(font());
  // A mark with no label takes only the circle and 2 px, with no gap.
  const int labelWidth = text().isEmpty() ? 0 : kMarkGap + metrics.horizontalAdvance(text());
  // The height is at least 24 px, or the font height plus 4 if that is taller.
  return {kMarkSize + labelWidth + 2, qMax(kMarkSize + 4, metrics.height() + 4)};
}

void RadioMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.5);
  const QRectF mark(1, (height() - kMarkSize) / 2.0, kMarkSize, kMarkSize);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(isChecked() ? theme::accent() : theme::hint(), 2));
  painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::accent());
    // Insetting the 20 px mark by 5 on each side leaves a 10 px filled dot.
    painter.drawEllipse(mark.adjusted(5, 5, -5, -5));
  }
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme::accentLight(), 1));
    painter.drawEllipse(mark.adjusted(-1, -1, 1, 1));
  }
  if (!text().isEmpty()) {
    painter.setPen(theme::text());
    painter.setFont(font());
    // The label starts after the mark, the gap and the mark's 1 px left offset, and is elided to
    // whatever width remains.
    const QRect textArea(kMarkSize + kMarkGap + 1, 0, width() - kMarkSize - kMarkGap - 1, height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textArea.width()));
  }
}

// ---- TextLink

TextLink::TextLink(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFont(theme::font(14, 600));
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextLink::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 8, metrics.height() + 12};
}

void TextLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont textFont = font();
  // Hover and focus both underline; WA_Hover, set in the constructor, makes the widget repaint
  // when the pointer enters or leaves.
  textFont.setUnderline(underMouse() || hasFocus());
  painter.setFont(textFont);
  QColor color = theme::accentLight();
  if (!isEnabled()) color = theme::hint();
  if (isDown()) color = color.darker(120);
  painter.setPen(color);
  painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- IconButton

IconButton::IconButton(const QString& iconName, int size, QWidget* parent)
    : QAbstractButton(parent), _icon(iconName), _size(size), _color(theme::text()) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setIconName(const QString& iconName) {
  _icon = iconName;
  update();
}

void IconButton::setIconColor(const QColor& color) {
  _color = color;
  update();
}

// The button is twice the glyph size, e.g. 48×48 for a 24 px icon, which leaves room for the round
// hover tint.
QSize IconButton::sizeHint() const { return {_size * 2, _size * 2}; }

// The focus tint is for keyboard users; a page that focuses its first button on show stays calm.
void IconButton::focusInEvent(QFocusEvent* event) {
  _keyboardFocus = event->reason() == Qt::TabFocusReason ||
                   event->reason() == Qt::BacktabFocusReason ||
                   event->reason() == Qt::ShortcutFocusReason;
  QAbstractButton::focusInEvent(event);
}

void IconButton::focusOutEvent(QFocusEvent* event) {
  _keyboardFocus = false;
  QAbstractButton::focusOutEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The round tint shows while pressed or hovered, and on focus only when focus came from the
  // keyboard; a disabled button shows none.
  if (isEnabled() && (isDown() || underMouse() || (hasFocus() && _keyboardFocus))) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? theme::splash() : theme::highlight());
    const double side = qMin(width(), height());
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
  }
  painter.setPen(isEnabled() ? _color : theme::hint());
  painter.setFont(theme::iconFont(_size));
  painter.drawText(rect(), Qt::AlignCenter, theme::iconGlyph(_icon));
}

}  // namespace kivo
