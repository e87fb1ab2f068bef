/*
 * Shows a short-lived text card floating over the bottom of its parent page. showText fills the
 * label, places the bar and starts a hideLater wait stamped with a fresh generation. dismissText
 * and every newer message bump that generation, so an older wait finds a mismatch and does
 * nothing. The bar sits above an Overlay's messageFloor, or else above a shown bottom bar that a
 * child screen named through setBottomBar, or else above the page's lower edge. An event filter on
 * the page re-places the bar on resize and raises it when children are added.
 */
#include "app/core/frame/message_bar.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>

#include <chrono>
#include <optional>

#include "app/core/frame/overlay_host.h"
#include "app/core/state/time_source.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/widget_util.h"

namespace kivo {

namespace {

// Dynamic property on a screen widget holding the QWidget* stored by setBottomBar.
constexpr const char* kBottomBarProperty = "kivoBottomBar";

// The top edge, in `page`'s coordinates, of the shown bottom bar that one of its direct
// children (the screen it holds) names; none without one.
std::optional<int> bottomBarTop(const QWidget* page) {
  // The first child, in children() order, with a qualifying bar decides the result.
  for (QObject* child : page->children()) {
    auto* screen = qobject_cast<QWidget*>(child);
    if (screen == nullptr) continue;
    auto* bar = qvariant_cast<QWidget*>(screen->property(kBottomBarProperty));
    // A named bar counts only while it still lies inside that screen and is not hidden.
    if (bar == nullptr || !screen->isAncestorOf(bar) || bar->isHidden()) continue;
    return bar->mapTo(page, QPoint(0, 0)).y();
  }
  return std::nullopt;
}

}  // namespace

struct MessageBar::State {
  QLabel* label = nullptr;
  bool showing = false;
  bool error = false;
  uint64_t generation = 0;  // a newer message makes an older wait do nothing
};

MessageBar::MessageBar(QWidget* page) : QWidget(page), _state(std::make_unique<State>()) {
  setObjectName("messageBar");
  setAttribute(Qt::WA_NoSystemBackground);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  _state->label = new QLabel(this);
  _state->label->setObjectName("messageBarText");
  _state->label->setTextFormat(Qt::PlainText);
  _state->label->setWordWrap(true);
  _state->label->setFont(theme::font(theme::kMessageBar));
  layout->addWidget(_state->label);
  auto* elevation = new QGraphicsDropShadowEffect(this);
  elevation->setBlurRadius(theme::kMessageBarElevation);
  elevation->setOffset(0, theme::kMessageBarElevation / 4.0);
  elevation->setColor(QColor(0, 0, 0, 110));
  setGraphicsEffect(elevation);
  hide();
  if (page != nullptr) page->installEventFilter(this);
}

MessageBar::~MessageBar() = default;

void MessageBar::showText(const QString& text, bool error) {
  _state->showing = true;
  _state->error = error;
  _state->label->setText(text);
  // Every bar reads in the main text colour; an error is told by its words.
  QPalette palette = _state->label->palette();
  palette.setColor(QPalette::WindowText, theme::text());
  _state->label->setPalette(palette);
  place();
  show();
  raise();
  update();
  // The wait carries the bumped value, e.g. 3 becomes 4, so a wait still holding 3 does nothing
  // when it ends.
  hideLater(this, ++_state->generation);
}

void MessageBar::dismissText() {
  // Bumped so that any pending hideLater no longer matches and leaves later messages alone.
  ++_state->generation;
  _state->showing = false;
  _state->label->clear();
  hide();
}

bool MessageBar::isShowing() const { return _state->showing; }

QString MessageBar::text() const { return _state->showing ? _state->label->text() : QString(); }

bool MessageBar::isError() const { return _state->showing && _state->error; }

// Static and given a QPointer, so a bar deleted during the kShowMs sleep on the TimeSource is
// noticed after resuming.
QCoro::Task<void> MessageBar::hideLater(QPointer<MessageBar> bar, uint64_t generation) {
  auto wait = TimeSource::current().sleepFor(std::chrono::milliseconds(kShowMs));
  co_await std::move(wait);
  if (bar && bar->_state->generation == generation) bar->dismissText();
}

void MessageBar::setBottomBar(QWidget* screen, QWidget* bar) {
  screen->setProperty(kBottomBarProperty, QVariant::fromValue(bar));
}

void MessageBar::place() {
  QWidget* page = parentWidget();
  if (page == nullptr) return;
  const QMargins outer = theme::kMessageBarMargins;
  // Clamped at zero so a page narrower than the side margins gives an empty width rather than a
  // negative one.
  const int width = std::max(0, page->width() - outer.left() - outer.right());
  // With word wrap the height follows the wrapped text at that width.
  const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width)
                                                   : layout()->sizeHint().height();
  // On a sheet or dialog, above what it keeps along its lower edge.
  const auto* overlay = qobject_cast<const Overlay*>(page);
  const int floor =
      overlay != nullptr ? overlay->messageFloor() : bottomBarTop(page).value_or(page->height());
  // For example, a floor of 700, a bottom margin of 16 and a height of 48 put the top at 636.
  setGeometry(outer.left(), floor - outer.bottom() - height, width, height);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
  // Only while showing; a hidden bar is placed again when showText next runs.
  if (watched == parentWidget() && event->type() == QEvent::Resize && _state->showing) {
    place();
    // The screen lays out its bottom bar after this resize; stand above where it ends up.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<MessageBar>(this)] {
          if (self && self->_state->showing) self->place();
        },
        Qt::QueuedConnection);
  }
  // Keeps the bar above children added to the page later, such as a new screen.
  if (watched == parentWidget() && event->type() == QEvent::ChildAdded && _state->showing) {
    raise();
  }
  return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*) {
  // Drawn as the shared card with the placeholder fill instead of the system background.
  widget_util::paintCard(this, theme::kMessageBarRadius, theme::placeholderFill());
}

}  // namespace kivo
