/*
 * Builds three overlay kinds on Overlay: a decision dialog, a progress dialog and a bottom sheet.
 * Each DecisionDialog button click goes to press(), which either finishes with the button's key or
 * marks the dialog busy and starts the detached confirm() task. That task awaits onConfirm, then
 * clears the busy state and finishes only on success. ProgressDialog is a handle holding a
 * QPointer to a ProgressOverlay shown on the host; once the overlay is gone its setters do
 * nothing, and its destructor closes it. BottomSheet stacks a header over a scroll area and
 * reports the content's height so the host can size and re-place it.
 */
#include "app/core/frame/dialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/core/diagnostics/log_store.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/ring_push_button.h"
#include "app/core/widgets/spinner.h"
#include "app/core/widgets/widget_util.h"

namespace kivo {

namespace {

// The measures of the dialog card: its padding, the gap between its parts, and its buttons'.
constexpr QMargins kDialogPadding{24, 24, 24, 20};
constexpr int kDialogSpacing = 12;
constexpr int kBodySpacing = 8;
constexpr int kButtonsAbove = 4;  // added to the spacing above the row of buttons
constexpr int kButtonGap = 8;
constexpr int kButtonRadius = 12;
constexpr QMargins kProgressPadding{24, 24, 24, 24};

// Plain text format keeps markup in caller strings from being interpreted; the colour goes through
// the palette's WindowText, which QLabel uses for its text.
QLabel* label(const QString& text, theme::TextStyle style, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setText(text);
  l->setFont(theme::font(style));
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, color);
  l->setPalette(palette);
  return l;
}

// The disabled rule is appended to every role's sheet. The first arg() call fills %1 and %2, and
// the next fills the lowest remaining placeholder, %3, with the radius. A confirm button gets the
// accent fill and a hover 12 % lighter via lighter(112).
QString buttonStyle(DialogButtonRole role) {
  const QString focus = QStringLiteral("QPushButton:disabled { color: rgba(255,255,255,90); }");
  if (role != DialogButtonRole::confirm) {
    // A label without a fill: muted to dismiss, bold red for what cannot be undone.
    const bool destructive = role == DialogButtonRole::destructive;
    const QColor ink = destructive ? theme::formError() : theme::subtitle();
    const QColor hover = destructive ? theme::withAlpha(theme::formError(), 0.1)
                                     : theme::withAlpha(Qt::white, 16 / 255.0);
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1; border: 1px solid transparent;"
               " border-radius: %3px; padding: 10px 14px; outline: none; }"
               "QPushButton:hover { background: %2; }")
               .arg(theme::css(ink), theme::css(hover))
               .arg(kButtonRadius) +
           focus;
  }
  const QColor fill = theme::accent();
  return QStringLiteral(
             "QPushButton { background: %1; color: white; border: 1px solid transparent;"
             " border-radius: %3px; padding: 10px 18px; outline: none; }"
             "QPushButton:hover { background: %2; }")
             .arg(theme::css(fill), theme::css(fill.lighter(112)))
             .arg(kButtonRadius) +
         focus;
}

// Dismissing buttons first, then the others in their given order, so the confirming one is last.
std::vector<DialogButton> ordered(std::vector<DialogButton> buttons) {
  // The partition is stable, so order within each group survives: [confirm A, dismiss B,
  // destructive C] becomes [B, A, C].
  std::stable_partition(buttons.begin(), buttons.end(),
                        [](const DialogButton& b) { return b.role == DialogButtonRole::dismiss; });
  return buttons;
}

// Its widgets are public fields so that ProgressDialog can reach them through its QPointer;
// setDismissible(false) leaves the owning handle as the only way to close it.
class ProgressOverlay final : public Overlay {
 public:
  ProgressOverlay(const QString& title, const QString& text) {
    setObjectName("progressDialog");
    setDismissible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kProgressPadding);
    layout->setSpacing(kDialogSpacing);
    titleLabel = label(title, theme::kTitle, theme::text(), this);
    titleLabel->setObjectName("progressTitle");
    titleLabel->setVisible(!title.isEmpty());
    layout->addWidget(titleLabel);
    textLabel = label(text, theme::kBody, theme::subtitle(), this);
    textLabel->setObjectName("progressText");
    textLabel->setVisible(!text.isEmpty());
    layout->addWidget(textLabel);
    // The body is 240 px wide: the bar, and the percentage under it.
    constexpr int kBodyWidth = 240;
    // With the 24 px side padding the card is at most 240 + 24 + 24 = 288 px wide.
    setMaximumWidth(kBodyWidth + kProgressPadding.left() + kProgressPadding.right());
    auto* row = new QVBoxLayout;
    row->setSpacing(8);
    bar = new QProgressBar(this);
    bar->setObjectName("progressBar");
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none;"
                                      " border-radius: 3px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                           .arg(theme::css(theme::placeholderFill()), theme::css(theme::accent())));
    row->addWidget(bar, 1);
    percent = label(QString(), theme::kBodySmallStrong, theme::text(), this);
    percent->setObjectName("progressPercent");
    percent->setWordWrap(false);
    // Reserves the width of the longest possible text, "100%".
    percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    percent->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(percent);
    layout->addLayout(row);
  }

  QLabel* titleLabel;
  QLabel* textLabel;
  QProgressBar* bar;
  QLabel* percent;

 protected:
  void paintEvent(QPaintEvent*) override { widget_util::paintCard(this); }
};

}  // namespace

// ---- decision dialog ----

DecisionDialog::DecisionDialog(DialogSpec spec, QWidget* body) {
  setObjectName(spec.objectName.isEmpty() ? QStringLiteral("dialog") : spec.objectName);
  setDismissible(spec.dismissible);
  // Kept apart from the overlay's own flag because setBusy() turns dismissal off and must later
  // restore what the spec asked for.
  _dismissibleWhenIdle = spec.dismissible;
  _onConfirm = std::move(spec.onConfirm);
  _focusKey = std::move(spec.focusKey);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kDialogPadding);
  layout->setSpacing(kDialogSpacing);
  if (!spec.title.isEmpty()) {
    QLabel* title = label(spec.title, theme::kTitle, theme::text(), this);
    title->setObjectName("dialogTitle");
    layout->addWidget(title);
  }
  if (!spec.text.isEmpty()) {
    QLabel* text = label(spec.text, theme::kBody, theme::subtitle(), this);
    text->setObjectName("dialogText");
    layout->addWidget(text);
  }
  _body = new QVBoxLayout;
  _body->setContentsMargins(0, 0, 0, 0);
  _body->setSpacing(kBodySpacing);
  layout->addLayout(_body);
  if (body != nullptr) _body->addWidget(body);

  // Reordered before building, so _buttons is in the shown order and _buttons.back() is the last
  // one, which keyPressEvent presses on Enter.
  const std::vector<DialogButton> buttons = ordered(std::move(spec.buttons));
  if (!buttons.empty()) {
    layout->addSpacing(kButtonsAbove);
    // Two buttons side by side at the right; more stand one under another.
    QBoxLayout* row = buttons.size() > 2 ? static_cast<QBoxLayout*>(new QVBoxLayout)
                                         : static_cast<QBoxLayout*>(new QHBoxLayout);
    row->setSpacing(kButtonGap);
    if (buttons.size() <= 2) row->addStretch(1);
    for (const DialogButton& b : buttons) {
      // On the accent fill a white focus ring stays visible; the transparent buttons use the
      // theme's ring colour.
      auto* button = new RingPushButton(
          b.label, b.role == DialogButtonRole::confirm ? QColor(Qt::white) : theme::focusRing(),
          kButtonRadius, this);
      button->setObjectName(b.key);
      // Auto-default is off so QPushButton does not react to Enter on its own; keyPressEvent
      // decides which button Enter presses.
      button->setAutoDefault(false);
      button->setCursor(Qt::PointingHandCursor);
      button->setFocusPolicy(Qt::StrongFocus);
      button->setFont(theme::font(b.role == DialogButtonRole::dismiss ? theme::kAction
                                                                      : theme::kCompactButton));
      button->setStyleSheet(buttonStyle(b.role));
      // Key and role are captured by value, so later changes to the spec cannot affect what a
      // click reports.
      connect(button, &QPushButton::clicked, this,
              [this, key = b.key, role = b.role] { press(key, role); });
      row->addWidget(button);
      _buttons.push_back(button);
    }
    layout->addLayout(row);
  }
}

QAbstractButton* DecisionDialog::button(const QString& key) const {
  // Linear search by object name; with duplicate keys the first shown button wins.
  for (QAbstractButton* b : _buttons) {
    if (b->objectName() == key) return b;
  }
  return nullptr;
}

void DecisionDialog::press(const QString& key, DialogButtonRole role) {
  // A second click while the action runs, or after the dialog finished, is ignored.
  if (_busy || isFinished()) return;
  // Dismiss buttons, and every button when there is no onConfirm, finish at once; confirm and
  // destructive buttons both run the action.
  if (role == DialogButtonRole::dismiss || !_onConfirm) {
    finish(key);
    return;
  }
  setBusy(true, key);
  // The task is not awaited; it gets a QPointer so it can tell after its co_await whether the
  // dialog still exists.
  confirm(this, key);
}

QCoro::Task<void> DecisionDialog::confirm(QPointer<DecisionDialog> self, QString key) {
  bool done = false;
  // A copy: the action's closure must outlive the task it starts.
  auto action = self->_onConfirm;
  // A thrown exception is logged and leaves done false, so the dialog stays open for another try.
  try {
    done = co_await action(key);
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("dialog action failed: ") + e.what(), "dialog");
  } catch (...) {
    LogStore::i().add("dialog action failed", "dialog");
  }
  // The dialog may have been deleted or finished by the host while the action ran.
  if (!self || self->isFinished()) co_return;
  // Clearing busy first restores labels, enabled states and dismissibility before finish() closes
  // the dialog.
  self->setBusy(false);
  if (done) self->finish(key);
}

void DecisionDialog::setBusy(bool busy, const QString& key) {
  _busy = busy;
  // Dismissal is allowed only when idle and when the spec allowed it to begin with.
  setDismissible(!busy && _dismissibleWhenIdle);
  for (QAbstractButton* b : _buttons) {
    b->setEnabled(!busy);
    // Looking for an existing direct-child spinner makes repeated setBusy(true) calls add none
    // twice, and tells setBusy(false) which button to restore.
    auto* spinner = b->findChild<Spinner*>(QString(), Qt::FindDirectChildrenOnly);
    if (busy && b->objectName() == key && spinner == nullptr) {
      // The label is kept as a dynamic property on the button so that setBusy(false) can put it
      // back.
      b->setProperty("idleLabel", b->text());
      b->setMinimumWidth(b->width());  // the label goes; the button keeps its size
      b->setText(QString());
      spinner = new Spinner(18, Qt::white, b);
      spinner->setObjectName("spinner");
      // Centres the spinner: on a 120×40 button, an 18×18 spinner lands at (51, 11).
      spinner->move((b->width() - spinner->width()) / 2, (b->height() - spinner->height()) / 2);
      spinner->show();
    } else if (!busy && spinner != nullptr) {
      b->setText(b->property("idleLabel").toString());
      // Dropping the pinned minimum width lets the button size to its label again.
      b->setMinimumWidth(0);
      delete spinner;
    }
  }
}

QWidget* DecisionDialog::initialFocus() const {
  // With no focus key, and also for a key no button has, this is nullptr.
  return _focusKey.isEmpty() ? nullptr : button(_focusKey);
}

void DecisionDialog::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // A focused button is what OK means, so Enter on "Отмена" never confirms.
  auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
  // Only this dialog's own buttons count. Auto-repeat is ignored so that holding the key clicks
  // once, and the event is accepted even when the button is disabled, so it does not reach the
  // overlay.
  if (focused != nullptr && std::ranges::find(_buttons, focused) != _buttons.end() &&
      (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select ||
       key == Qt::Key_Space)) {
    if (focused->isEnabled() && !event->isAutoRepeat()) focused->click();
    event->accept();
    return;
  }
  // With no button focused, Return and Enter press the last button, the confirming one whenever
  // there is any non-dismiss button. Select and Space do not fall through to this.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !_buttons.empty()) {
    QAbstractButton* last = _buttons.back();
    if (last->isEnabled()) last->click();
    event->accept();
    return;
  }
  // Other keys, Escape among them, go to Overlay, which applies the dismissible setting.
  Overlay::keyPressEvent(event);
}

void DecisionDialog::paintEvent(QPaintEvent*) { widget_util::paintCard(this); }

QCoro::Task<std::optional<QString>> showDecisionDialog(OverlayHost& host, DialogSpec spec) {
  auto* dialog = new DecisionDialog(std::move(spec));
  // Yields the key the dialog finished with, or none when it was dismissed.
  std::optional<QString> key = co_await host.showFor<QString>(dialog);
  co_return key;
}

// ---- progress dialog ----

struct ProgressDialog::State {
  QPointer<ProgressOverlay> overlay;
};

std::unique_ptr<ProgressDialog> ProgressDialog::open(OverlayHost& host, const QString& title,
                                                     const QString& text) {
  // The constructor is private, so open() is the only way to get a handle; the state lives behind
  // a pointer to keep ProgressOverlay out of the header.
  std::unique_ptr<ProgressDialog> dialog(new ProgressDialog);
  dialog->_state = std::make_unique<State>();
  auto* overlay = new ProgressOverlay(title, text);
  dialog->_state->overlay = overlay;
  // Starts indeterminate before the overlay is shown.
  dialog->setFraction(-1);
  // Nobody awaits the result: the handle closes the overlay itself.
  host.show(overlay);
  return dialog;
}

// Closing here means a flow that returns early or throws still removes the overlay.
ProgressDialog::~ProgressDialog() { close(); }

void ProgressDialog::setFraction(double fraction) {
  ProgressOverlay* overlay = _state->overlay;
  // The QPointer is null once the overlay was deleted, making every setter a no-op.
  if (overlay == nullptr) return;
  // A NaN fails every comparison, so it lands here as well.
  if (!(fraction >= 0)) {  // negative or NaN: unknown
    overlay->bar->setRange(0, 0);
    overlay->percent->clear();
    overlay->percent->hide();
    return;
  }
  const double clamped = std::min(fraction, 1.0);
  // A 0..1000 range gives the bar finer steps than whole percent: 0.4567 sets 457 and shows "46%";
  // 1.7 is clamped to 1000 and "100%".
  overlay->bar->setRange(0, 1000);
  overlay->bar->setValue(static_cast<int>(std::lround(clamped * 1000)));
  overlay->percent->setText(QStringLiteral("%1%").arg(std::lround(clamped * 100)));
  overlay->percent->show();
}

void ProgressDialog::setText(const QString& text) {
  if (ProgressOverlay* overlay = _state->overlay) {
    overlay->textLabel->setText(text);
    overlay->textLabel->setVisible(!text.isEmpty());
  }
}

void ProgressDialog::close() {
  // Checking isFinished keeps an explicit close() followed by the destructor from finishing twice.
  if (ProgressOverlay* overlay = _state->overlay; overlay != nullptr && !overlay->isFinished()) {
    overlay->finish(std::nullopt);
  }
}

bool ProgressDialog::isOpen() const {
  ProgressOverlay* overlay = _state->overlay;
  return overlay != nullptr && !overlay->isFinished();
}

QProgressBar* ProgressDialog::bar() const {
  // nullptr once the overlay is gone.
  return _state->overlay ? _state->overlay->bar : nullptr;
}

QLabel* ProgressDialog::percent() const {
  return _state->overlay ? _state->overlay->percent : nullptr;
}

// ---- bottom sheet ----

BottomSheet::BottomSheet(const QString& title, QWidget* parent) : Overlay(parent) {
  setObjectName("bottomSheet");
  auto* layout = new QVBoxLayout(this);
  // Zero margins and spacing: the sheet's measures come only from setLook(), applied to the header
  // and content layouts.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  _header = new QWidget(this);
  auto* header = new QVBoxLayout(_header);
  _handle = new QWidget(_header);
  _handle->setObjectName("sheetHandle");
  _handle->setAttribute(Qt::WA_StyledBackground);
  header->addWidget(_handle, 0, Qt::AlignHCenter);
  // Whether there is a title changes the header's bottom margin and the content's top margin in
  // setLook().
  _titled = !title.isEmpty();
  if (_titled) {
    QLabel* titleLabel = label(title, theme::kTitle, theme::text(), _header);
    titleLabel->setObjectName("sheetTitle");
    header->addWidget(titleLabel);
  }
  layout->addWidget(_header);

  _scroll = pageScroll(this, "sheetScroll");
  // Starts without a scroll bar; placed() turns it on once the host has placed the sheet shorter
  // than its content.
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The sheet's first field, not its scroll area, takes the focus when it opens.
  _scroll->setFocusPolicy(Qt::NoFocus);
  _contentWidget = new QWidget;
  _content = new QVBoxLayout(_contentWidget);
  _content->setSpacing(kDialogSpacing);
  replaceContent(_scroll, _contentWidget);
  // Lets eventFilter see the content's layout requests.
  _contentWidget->installEventFilter(this);
  layout->addWidget(_scroll, 1);
  // The measures are the look's, the frame's own until a screen sets another.
  setLook(_look);
}

void BottomSheet::setLook(const Look& look) {
  _look = look;
  _handle->setFixedSize(look.handle);
  // A radius of half the height rounds the handle into a pill: 2 px for the default 4 px handle.
  _handle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,60); border-radius: %1px;")
                             .arg(look.handle.height() / 2));
  auto* header = static_cast<QVBoxLayout*>(_header->layout());
  header->setContentsMargins(look.side, look.top, look.side, _titled ? 4 : 0);
  header->setSpacing(look.belowHandle);
  // Without a title the content's top margin is belowHandle, so the gap from handle to content
  // equals the gap to a title.
  _content->setContentsMargins(look.side, _titled ? 8 : look.belowHandle, look.side, look.bottom);
  updateGeometry();
  update();
}

bool BottomSheet::hasHeightForWidth() const { return true; }

int BottomSheet::heightForWidth(int width) const {
  auto hfw = [width](const QWidget* w) {
    // Widgets without height-for-width fall back to their size hint's height.
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  };
  return hfw(_header) + hfw(_contentWidget);
}

int BottomSheet::messageFloor() const {
  std::optional<int> top;
  // Walks the content from the bottom up. Visible buttons move `top` upward, and hidden widgets of
  // any kind are skipped. The first visible non-button widget, or a non-widget item such as a
  // spacer, ends the run. For [text, A, B, hidden C] the result is A's top.
  for (int i = _content->count() - 1; i >= 0; --i) {
    QWidget* widget = _content->itemAt(i)->widget();
    if (widget == nullptr || qobject_cast<QAbstractButton*>(widget) == nullptr) {
      if (widget == nullptr || !widget->isHidden()) break;
      continue;  // a hidden widget is no part of the sheet
    }
    if (!widget->isHidden()) top = widget->y();
  }
  if (!top) return height();
  // Mapped from content coordinates into the sheet, then clamped, because scrolling can move the
  // buttons above or below the sheet's edges.
  return std::clamp(_contentWidget->mapTo(this, QPoint(0, *top)).y(), 0, height());
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _contentWidget && event->type() == QEvent::LayoutRequest) {
    // The request is posted to the sheet itself, so its layout and host re-place it after the
    // current event has been handled.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  }
  return Overlay::eventFilter(watched, event);
}

void BottomSheet::placed() {
  // Compares the placed height with the content's full height at the current width.
  const bool fits = height() >= heightForWidth(width());
  _scroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void BottomSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px pen on pixel centres; the bottom is not inset because that
  // edge is not stroked.
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
  const qreal r = _look.radius;
  // Rounded at the top only; the bottom edge meets the window's.
  QPainterPath path;
  // The path is left open along the bottom, so the pen draws the sides and top only, while the
  // fill closes it implicitly.
  path.moveTo(area.left(), area.bottom() + 1);
  path.lineTo(area.left(), area.top() + r);
  // An arc from 180° sweeping -90° runs clockwise from the left side to the top, forming the
  // top-left corner.
  path.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
  path.lineTo(area.right() - r, area.top());
  path.arcTo(QRectF(area.right() - 2 * r, area.top(), 2 * r, 2 * r), 90, -90);
  path.lineTo(area.right(), area.bottom() + 1);
  painter.setPen(QPen(theme::messageBorder(), 1));
  painter.setBrush(theme::cardFill());
  painter.drawPath(path);
}

}  // namespace kivo
