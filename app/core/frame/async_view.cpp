/*
 * Builds the failed-load card and the loading placeholders, and AsyncViewBase switches one stacked
 * layout between a loading, an error and a data face. The loading face is created once on first
 * need and reused. Each error replaces the previous card, and the data face is replaced only when
 * the builder returns a different widget. A replaced widget is removed from the stack, hidden and
 * deleted later, never deleted at once.
 */
#include "app/core/frame/async_view.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/widget_util.h"
#include "app/core/widgets/spinner.h"
#include "app/core/widgets/ring_push_button.h"
#include "app/core/widgets/skeleton.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>


namespace kivo {

namespace {

// Paints the common card background, then, only when a border colour is given, a 1 px rounded
// outline on the hairline rectangle.
class ErrorCard final : public QWidget {
 public:
  ErrorCard(QWidget* parent, std::optional<QColor> border) : QWidget(parent), _border(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    widget_util::paintCard(this);
    if (!_border) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(*_border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(widget_util::hairlineRect(this), theme::kCardRadius,
                            theme::kCardRadius);
  }

 private:
  std::optional<QColor> _border;
};

// `content` at the top of an otherwise empty area.
QWidget* atTop(QWidget* content, QWidget* parent) {
  auto* area = new QWidget(parent);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  content->setParent(area);
  layout->addWidget(content);
  // The stretch takes all spare height below `content`, so the card or skeleton stays at the top
  // instead of being centred.
  layout->addStretch(1);
  return area;
}

}  // namespace

QWidget* makeErrorCard(const QString& errorText, std::function<void()> onRetry, QWidget* parent,
                       std::optional<QColor> border) {
  auto* card = new ErrorCard(parent, border);
  card->setObjectName("errorCard");
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(20, 20, 20, 14);
  layout->setSpacing(8);

  auto* title = new QLabel(QStringLiteral("Не удалось загрузить"), card);
  title->setObjectName("errorTitle");
  // Plain text, so a failure message containing markup is shown literally.
  title->setTextFormat(Qt::PlainText);
  title->setFont(theme::font(theme::kHeading));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::text())));
  layout->addWidget(title);

  // With no error text only the title and the retry button are shown.
  if (!errorText.isEmpty()) {
    auto* text = new QLabel(card);
    text->setObjectName("errorText");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setText(errorText);
    text->setFont(theme::font(theme::kBody));
    text->setStyleSheet(
        QStringLiteral("color: %1;").arg(theme::css(theme::subtitle())));
    layout->addWidget(text);
  }

  auto* retry = new RingPushButton(QStringLiteral("Повторить"), theme::focusRing(), 10, card);
  retry->setObjectName("retry");
  retry->setCursor(Qt::PointingHandCursor);
  retry->setFont(theme::font(theme::kAction));
  retry->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                      " border: 1px solid transparent; border-radius: 10px;"
                                      " padding: 6px 8px; outline: none; }")
                           .arg(theme::css(theme::accent().lighter(130))));
  // The callback moves into the lambda; an empty callback makes the click do nothing.
  QObject::connect(retry, &QPushButton::clicked, card, [onRetry = std::move(onRetry)] {
    if (onRetry) onRetry();
  });
  layout->addWidget(retry, 0, Qt::AlignLeft);
  return card;
}

namespace {

// Two placeholder cards under one pulse while the first answer is on its way.
QWidget* placeholderBoxes() {
  auto* skeleton = new Skeleton;
  skeleton->setObjectName("skeleton");
  skeleton->contentLayout()->addWidget(new SkeletonBox(150, -1, theme::kCardRadius));
  skeleton->contentLayout()->addWidget(new SkeletonBox(300, -1, theme::kCardRadius));
  return skeleton;
}

}  // namespace

// Skeleton boxes sit at the top. A spinner is centred. LoadingLook::none gives an empty area that
// still carries the "loading" name.
QWidget* makeLoadingPlaceholder(LoadingLook look, QWidget* parent) {
  if (look == LoadingLook::skeleton)
    return atTop(placeholderBoxes(), parent);
  auto* area = new QWidget(parent);
  area->setObjectName("loading");
  if (look == LoadingLook::spinner) {
    auto* layout = new QVBoxLayout(area);
    auto* spinner = new Spinner(28, theme::text(), area);
    spinner->setObjectName("spinner");
    layout->addWidget(spinner, 0, Qt::AlignCenter);
  }
  return area;
}

AsyncViewBase::AsyncViewBase(QWidget* parent) : QWidget(parent) {
  _stack = new QStackedLayout(this);
  _stack->setContentsMargins(0, 0, 0, 0);
}

bool AsyncViewBase::showsData() const {
  // Each face counts as shown only if it exists and is the stack's current widget, so all three
  // are false before anything has been shown.
  return _data != nullptr && _stack->currentWidget() == _data;
}

bool AsyncViewBase::showsError() const {
  return _error != nullptr && _stack->currentWidget() == _error;
}

bool AsyncViewBase::showsLoading() const {
  return _loading != nullptr && _stack->currentWidget() == _loading;
}

void AsyncViewBase::showLoading() {
  // Built once with `_look` and kept in the stack for later loads.
  if (_loading == nullptr) {
    _loading = makeLoadingPlaceholder(_look, this);
    _stack->addWidget(_loading);
  }
  _stack->setCurrentWidget(_loading);
}

void AsyncViewBase::showError(const QString& text, std::function<void()> retry) {
  QWidget* old = _error;
  // The new card is added and made current before the old one leaves the stack, so the stack
  // always has a face to show during the swap.
  _error = atTop(makeErrorCard(text, std::move(retry)), this);
  _stack->addWidget(_error);
  _stack->setCurrentWidget(_error);
  if (old != nullptr) {
    // Possibly inside the old card's own retry click.
    _stack->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
}

void AsyncViewBase::showData(QWidget* content) {
  // A builder that updated the current widget in place returns it unchanged, which only brings it
  // to the front. A null `content` drops the old data and leaves whichever face is current.
  if (content != _data) {
    QWidget* old = _data;
    _data = content;
    if (_data != nullptr) _stack->addWidget(_data);
    if (old != nullptr) {
      _stack->removeWidget(old);
      old->hide();
      old->deleteLater();
    }
  }
  if (_data != nullptr) _stack->setCurrentWidget(_data);
}

}  // namespace kivo
