/*
 * Builds a fixed-height row: an optional icon label, an AccentCursorEdit, and an EyeButton for
 * obscure fields. A rounded frame is painted behind the row. The widget is the input's focus proxy
 * and filters its events. Focus in and out drive an AnimatedNumber between 0 and 1, and paintEvent
 * reads it to blend border width and colour. applyHidden keeps echo mode, input-method hints and
 * the eye glyph in step with _hidden. setEnabled remembers whether the input held the caret.
 */
#include "app/core/widgets/app_text_field.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/animated_number.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/labels.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleHints>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace kivo {

namespace {

// kPaddingY is both the input's stylesheet padding above and below the text and part of the fixed
// height set in the constructor, so changing it moves both.
constexpr int kPaddingX = 14;
constexpr int kIconGap = 10;
constexpr int kEyeGap = 8;
constexpr int kPaddingY = 16;

// Blends each RGBA channel linearly: t 0 gives `from`, 1 gives `to`; an alpha of 0.2 blended
// toward 1.0 at t 0.5 gives 0.6.
QColor mix(const QColor& from, const QColor& to, double t) {
  auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
  return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                          lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

QString inputStyle() {
  return QStringLiteral(
             "QLineEdit { background: transparent; border: none; padding: %1px 0; margin: 0;"
             " color: %2; selection-background-color: %3; lineedit-password-character: 8226; }")
      .arg(kPaddingY)
      .arg(theme::text().name(QColor::HexRgb), theme::accent().name(QColor::HexRgb));
}

// Hides the stock text cursor, which always takes the text colour.
class NoCursorStyle final : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    // A zero width stops the base line edit from drawing its own caret, leaving the painted accent
    // bar as the only caret.
    if (metric == PM_TextCursorWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// The input with its cursor drawn in the light accent. It blinks at the platform's rate and
// stays lit while the user types or moves it.
class AccentCursorEdit final : public QLineEdit {
 public:
  static constexpr int kCursorWidth = 2;

  explicit AccentCursorEdit(QWidget* parent) : QLineEdit(parent) {
    // One style is shared by every edit and owned by the application object; the QPointer turns
    // null if it is deleted, so the next edit makes a new one.
    static QPointer<NoCursorStyle> style;
    if (!style) {
      style = new NoCursorStyle;
      style->setParent(qApp);
    }
    setStyle(style);
    // The flash time is a full on-off cycle, so each toggle takes half of it, never under 100 ms:
    // 1000 ms gives a toggle every 500 ms.
    _blink.setInterval(qMax(100, QGuiApplication::styleHints()->cursorFlashTime() / 2));
    connect(&_blink, &QTimer::timeout, this, [this] {
      _lit = !_lit;
      update();
    });
    connect(this, &QLineEdit::cursorPositionChanged, this, &AccentCursorEdit::relight);
    connect(this, &QLineEdit::textChanged, this, &AccentCursorEdit::relight);
  }

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    relight();
  }

  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    _blink.stop();
    _lit = false;
    update();
  }

  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    // The caret is skipped in the blink's off phase, without focus, when read-only, and while text
    // is selected.
    if (!_lit || !hasFocus() || isReadOnly() || hasSelectedText()) return;
    const QRect cursor = cursorRect();
    QPainter painter(this);
    // The accent bar is 2 px wide, starts at the horizontal centre of the stock cursor rectangle
    // and spans its height.
    painter.fillRect(QRect(cursor.center().x(), cursor.top(), kCursorWidth, cursor.height()),
                     theme::accentLight());
  }

 private:
  // Starting a running QTimer restarts it, so each call begins a full lit phase; with a flash time
  // of 0 the timer never starts and the caret stays lit.
  void relight() {
    _lit = true;
    if (hasFocus() && QGuiApplication::styleHints()->cursorFlashTime() > 0) _blink.start();
    update();
  }

  QTimer _blink;
  bool _lit = false;
};

// The eye toggle: a glyph of the icon font on a fixed square. The stock size hint measures a
// space, which the icon font lacks, and would look up a fallback font for it. Tab reaches it and
// it wears the kit's ring; a click leaves the caret in the input.
class EyeButton final : public QToolButton {
 public:
  explicit EyeButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    FocusLook::follow(this);
  }
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSizeHint() const override { return minimumSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (FocusLook::shown(this)) FocusLook::paintEllipse(painter, QRectF(rect()));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

AppTextField::AppTextField(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPaddingX, 0, kPaddingX, 0);
  row->setSpacing(0);

  if (!_options.iconName.isEmpty()) {
    _icon = iconLabel(_options.iconName, theme::kIconSize, theme::hint(), this);
    _icon->setObjectName(QStringLiteral("icon"));
    row->addWidget(_icon);
    row->addSpacing(kIconGap);
  }

  _input = new AccentCursorEdit(this);
  _input->setObjectName(QStringLiteral("input"));
  _input->setFrame(false);
  _input->setFont(theme::font(theme::kInput));
  _input->setPlaceholderText(_options.hint);
  _input->setStyleSheet(inputStyle());
  _input->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette palette = _input->palette();
  palette.setColor(QPalette::PlaceholderText, theme::hint());
  palette.setColor(QPalette::Text, theme::text());
  _input->setPalette(palette);
  // Filtering the input's events is how its focus changes and hiding reach this widget; as focus
  // proxy, focusing the field focuses the input.
  _input->installEventFilter(this);
  setFocusProxy(_input);
  // The input takes the row's stretch, so icon and eye keep their own widths.
  row->addWidget(_input, 1);

  if (_options.obscure) {
    row->addSpacing(kEyeGap);
    _eye = new EyeButton(this);
    _eye->setObjectName(QStringLiteral("eye"));
    _eye->setCursor(Qt::PointingHandCursor);
    _eye->setFont(theme::iconFont(theme::kIconSize));
    _eye->setFixedSize(theme::kIconSize + 8, theme::kIconSize + 8);
    setTextColor(_eye, theme::hint());
    connect(_eye, &QToolButton::clicked, this, [this] {
      _hidden = !_hidden;
      applyHidden();
    });
    row->addWidget(_eye);
  }
  // Called for every field, not only obscure ones, so plain fields also get the requested hints
  // with prediction off.
  applyHidden();

  // Made after the filter is installed, which is why eventFilter checks _focus before using it.
  _focus = new AnimatedNumber(this, theme::kFieldFocusMs, 0.0);

  connect(_input, &QLineEdit::textChanged, this, &AppTextField::textChanged);
  connect(_input, &QLineEdit::returnPressed, this, [this] {
    if (_options.onSubmitted) _options.onSubmitted(_input->text());
  });

  const QFontMetrics metrics(_input->font());
  // Font height plus the padding above and below plus 2 for the border: a 20 px font height gives
  // 20 + 32 + 2 = 54 px.
  setFixedHeight(metrics.height() + 2 * kPaddingY + 2);
  setEnabled(_options.enabled);
}

QString AppTextField::text() const { return _input->text(); }

void AppTextField::setText(const QString& text) { _input->setText(text); }

void AppTextField::setEnabled(bool enabled) {
  // Disabling hands the focus on down the chain, where the busy form's other controls are
  // disabled as well: the caret would end up nowhere the user can type.
  if (!enabled && isEnabled() && window()->focusWidget() == _input) _refocus = true;
  _options.enabled = enabled;
  QWidget::setEnabled(enabled);
  // std::exchange clears the flag on every enable, so the caret is offered back at most once per
  // disable. It is skipped if the input is hidden or another line, text or plain-text edit already
  // has focus.
  if (enabled && std::exchange(_refocus, false) && _input->isVisible()) {
    QWidget* now = window()->focusWidget();
    if (qobject_cast<QLineEdit*>(now) == nullptr && qobject_cast<QTextEdit*>(now) == nullptr &&
        qobject_cast<QPlainTextEdit*>(now) == nullptr) {
      _input->setFocus(Qt::OtherFocusReason);
    }
  }
  update();
}

bool AppTextField::isTextHidden() const { return _options.obscure && _hidden; }

void AppTextField::applyHidden() {
  const bool hidden = isTextHidden();
  _input->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
  // Password echo already turns prediction off; the shown text keeps it off as well, and keeps
  // the kind of keyboard the form asked for.
  Qt::InputMethodHints hints = _options.inputHints | Qt::ImhNoPredictiveText;
  // Obscure fields keep auto-uppercase off and mark the text sensitive in both states;
  // ImhHiddenText is added only while masked.
  if (_options.obscure) hints |= Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData;
  if (hidden) hints |= Qt::ImhHiddenText;
  _input->setInputMethodHints(hints);
  if (_eye) {
    _eye->setText(
        theme::iconGlyph(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility")));
    // The glyph shows the current state, while the accessible name names the action a click will
    // take.
    _eye->setAccessibleName(hidden ? QStringLiteral("Показать пароль")
                                   : QStringLiteral("Скрыть пароль"));
  }
}

void AppTextField::animateFocus(bool focused) {
  if (_icon) setTextColor(_icon, focused ? theme::accentLight() : theme::hint());
  _focus->animateTo(focused ? 1.0 : 0.0);
}

double AppTextField::focusProgress() const { return _focus->value(); }

bool AppTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _input && _focus) {
    if (event->type() == QEvent::FocusIn) animateFocus(true);
    if (event->type() == QEvent::FocusOut) animateFocus(false);
  }
  // The form went away while busy (its page changed): a later enable is a new form's start.
  if (watched == _input && event->type() == QEvent::Hide) _refocus = false;
  return QWidget::eventFilter(watched, event);
}

void AppTextField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.6);
  const double focus = _focus->value();
  // The border grows from 1 px idle to 1.5 px focused, and the frame is inset by half of it so the
  // stroke stays inside: at focus 0.5 the width is 1.25, the inset 0.625.
  const double borderWidth = 1.0 + 0.5 * focus;
  const QRectF frame =
      QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
  QPainterPath shape;
  shape.addRoundedRect(frame, theme::kFieldRadius, theme::kFieldRadius);
  painter.fillPath(shape, theme::cardFill());
  // Idle is the disabled border when disabled and one is set, else the hairline; the pen then
  // blends it toward the focus border by focus progress.
  const QColor idle = !isEnabled() && _options.disabledBorder.isValid() ? _options.disabledBorder
                                                                        : theme::hairline();
  painter.setPen(QPen(mix(idle, theme::fieldFocusBorder(), focus), borderWidth));
  painter.drawPath(shape);
}

}  // namespace kivo
