#include "app/core/frame/async_view.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/core/frame/frame_spinner.h"
#include "app/core/frame/frame_style.h"

namespace kivo {

namespace {

// Placeholder boxes whose opacity pulses 0.45..0.85 while shown; the animation stops when hidden.
class PulsingBoxes final : public QWidget {
 public:
  PulsingBoxes(std::vector<int> heights, int spacing, QWidget* parent)
      : QWidget(parent), _heights(std::move(heights)), _spacing(spacing) {
    setObjectName("skeleton");
    _pulse.setStartValue(0.45);
    _pulse.setKeyValueAt(0.5, 0.85);
    _pulse.setEndValue(0.45);
    _pulse.setDuration(1100);
    _pulse.setLoopCount(-1);
    connect(&_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

  QSize sizeHint() const override {
    int height = 0;
    for (int h : _heights) height += h;
    height += _spacing * std::max(0, static_cast<int>(_heights.size()) - 1);
    return {200, height};
  }

 protected:
  void showEvent(QShowEvent*) override { _pulse.start(); }
  void hideEvent(QHideEvent*) override { _pulse.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QVariant value = _pulse.currentValue();
    painter.setOpacity(value.isValid() ? value.toDouble() : 0.65);
    painter.setPen(Qt::NoPen);
    painter.setBrush(frame_style::placeholder());
    int y = 0;
    for (int h : _heights) {
      painter.drawRoundedRect(QRectF(0, y, width(), h), frame_style::kCardRadius,
                              frame_style::kCardRadius);
      y += h + _spacing;
    }
  }

 private:
  std::vector<int> _heights;
  int _spacing;
  QVariantAnimation _pulse;
};

class ErrorCard final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { frame_style::paintCard(this); }
};

// `content` at the top of an otherwise empty area.
QWidget* atTop(QWidget* content, QWidget* parent) {
  auto* area = new QWidget(parent);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  content->setParent(area);
  layout->addWidget(content);
  layout->addStretch(1);
  return area;
}

}  // namespace

QWidget* makeErrorCard(const QString& errorText, std::function<void()> onRetry, QWidget* parent) {
  auto* card = new ErrorCard(parent);
  card->setObjectName("errorCard");
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(20, 20, 20, 14);
  layout->setSpacing(8);

  auto* title = new QLabel(QStringLiteral("Не удалось загрузить"), card);
  title->setObjectName("errorTitle");
  title->setTextFormat(Qt::PlainText);
  title->setFont(frame_style::font(16, 700));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(frame_style::css(frame_style::text())));
  layout->addWidget(title);

  if (!errorText.isEmpty()) {
    auto* text = new QLabel(card);
    text->setObjectName("errorText");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setText(errorText);
    text->setFont(frame_style::font(14));
    text->setStyleSheet(
        QStringLiteral("color: %1;").arg(frame_style::css(frame_style::subtitle())));
    layout->addWidget(text);
  }

  auto* retry = new QPushButton(QStringLiteral("Повторить"), card);
  retry->setObjectName("retry");
  retry->setCursor(Qt::PointingHandCursor);
  retry->setFont(frame_style::font(14, 600));
  retry->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                      " border: 1px solid transparent; border-radius: 10px;"
                                      " padding: 6px 8px; }"
                                      "QPushButton:focus { border-color: rgba(255,255,255,160); }")
                           .arg(frame_style::css(frame_style::accent().lighter(130))));
  QObject::connect(retry, &QPushButton::clicked, card, [onRetry = std::move(onRetry)] {
    if (onRetry) onRetry();
  });
  layout->addWidget(retry, 0, Qt::AlignLeft);
  return card;
}

QWidget* makeLoadingPlaceholder(LoadingLook look, QWidget* parent) {
  if (look == LoadingLook::skeleton)
    return atTop(new PulsingBoxes({150, 300}, 14, nullptr), parent);
  auto* area = new QWidget(parent);
  area->setObjectName("loading");
  if (look == LoadingLook::spinner) {
    auto* layout = new QVBoxLayout(area);
    layout->addWidget(new FrameSpinner(28, frame_style::text(), area), 0, Qt::AlignCenter);
  }
  return area;
}

AsyncViewBase::AsyncViewBase(QWidget* parent) : QWidget(parent) {
  _stack = new QStackedLayout(this);
  _stack->setContentsMargins(0, 0, 0, 0);
}

bool AsyncViewBase::showsData() const {
  return _data != nullptr && _stack->currentWidget() == _data;
}

bool AsyncViewBase::showsError() const {
  return _error != nullptr && _stack->currentWidget() == _error;
}

bool AsyncViewBase::showsLoading() const {
  return _loading != nullptr && _stack->currentWidget() == _loading;
}

void AsyncViewBase::showLoading() {
  if (_loading == nullptr) {
    _loading = makeLoadingPlaceholder(_look, this);
    _stack->addWidget(_loading);
  }
  _stack->setCurrentWidget(_loading);
}

void AsyncViewBase::showError(const QString& text, std::function<void()> retry) {
  QWidget* old = _error;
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
