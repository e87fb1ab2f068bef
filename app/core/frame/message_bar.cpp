#include "app/core/frame/message_bar.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>

#include <chrono>

#include "app/core/state/time_source.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/widget_util.h"

namespace kivo {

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
  QPalette palette = _state->label->palette();
  palette.setColor(QPalette::WindowText, error ? theme::formError() : theme::text());
  _state->label->setPalette(palette);
  place();
  show();
  raise();
  update();
  hideLater(this, ++_state->generation);
}

void MessageBar::dismissText() {
  ++_state->generation;
  _state->showing = false;
  _state->label->clear();
  hide();
}

bool MessageBar::isShowing() const { return _state->showing; }

QString MessageBar::text() const { return _state->showing ? _state->label->text() : QString(); }

bool MessageBar::isError() const { return _state->showing && _state->error; }

QCoro::Task<void> MessageBar::hideLater(QPointer<MessageBar> bar, uint64_t generation) {
  auto wait = TimeSource::current().sleepFor(std::chrono::milliseconds(kShowMs));
  co_await std::move(wait);
  if (bar && bar->_state->generation == generation) bar->dismissText();
}

void MessageBar::place() {
  QWidget* page = parentWidget();
  if (page == nullptr) return;
  const QMargins outer = theme::kMessageBarMargins;
  const int width = std::max(0, page->width() - outer.left() - outer.right());
  const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width)
                                                   : layout()->sizeHint().height();
  setGeometry(outer.left(), page->height() - outer.bottom() - height, width, height);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && _state->showing) place();
  if (watched == parentWidget() && event->type() == QEvent::ChildAdded && _state->showing) {
    raise();
  }
  return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*) {
  widget_util::paintCard(this, theme::kMessageBarRadius, theme::placeholderFill());
}

}  // namespace kivo
