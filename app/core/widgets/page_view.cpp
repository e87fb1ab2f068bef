#include "app/core/widgets/page_view.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivo {

namespace {

constexpr int kSlideMs = 320;
// A release after kSwipeDistance px of travel or more, at kFlickSpeed px per ms or faster, is a
// flick.
constexpr double kSwipeDistance = 48;
constexpr double kFlickSpeed = 0.5;
// The pointer's speed at release is taken over its last moves within this time.
constexpr quint64 kSpeedWindowMs = 100;

// The row of dots under a PageView: the current page is a wide light-accent pill, the others
// faint white dots; size and colour glide to a new page. A click on a dot opens its page.
class PageDots final : public QWidget {
 public:
  static constexpr int kDot = 8;
  static constexpr int kCurrentWidth = 22;
  static constexpr int kGap = 8;
  static constexpr int kGlideMs = 250;

  PageDots(PageView* view, QWidget* parent)
      : QWidget(parent), _view(view), _glide(new QVariantAnimation(this)) {
    setFixedHeight(kDot + 16);
    setCursor(Qt::PointingHandCursor);
    _glide->setDuration(kGlideMs);
    _glide->setStartValue(0.0);
    _glide->setEndValue(1.0);
    connect(_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _progress = value.toDouble();
      update();
    });
  }

  QSize sizeHint() const override { return {totalWidth(), kDot + 16}; }

  // The current page changed from `previous`.
  void follow(int previous) {
    _glide->stop();
    _previous = previous;
    _progress = 1;
    if (theme::animationsEnabled() && isVisible()) {
      _progress = 0;
      _glide->start();
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The arrow keys turn the pages while the view holds the focus: the dots show it.
    if (FocusLook::shown(_view)) {
      FocusLook::paint(painter,
                       QRectF((width() - totalWidth()) / 2.0 - kDot, 0, totalWidth() + 2 * kDot,
                              height()),
                       height() / 2.0);
    }
    painter.setPen(Qt::NoPen);
    const QColor on = theme::accentLight();
    const QColor off(255, 255, 255, 64);
    double x = (width() - totalWidth()) / 2.0;
    for (int i = 0; i < _view->count(); ++i) {
      const double share = currentShare(i);
      const double w = kDot + (kCurrentWidth - kDot) * share;
      const QColor colour = QColor::fromRgbF(
          static_cast<float>(off.redF() + (on.redF() - off.redF()) * share),
          static_cast<float>(off.greenF() + (on.greenF() - off.greenF()) * share),
          static_cast<float>(off.blueF() + (on.blueF() - off.blueF()) * share),
          static_cast<float>(off.alphaF() + (on.alphaF() - off.alphaF()) * share));
      painter.setBrush(colour);
      painter.drawRoundedRect(QRectF(x, (height() - kDot) / 2.0, w, kDot), kDot / 2.0,
                              kDot / 2.0);
      x += w + kGap;
    }
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    double x = (width() - totalWidth()) / 2.0;
    for (int i = 0; i < _view->count(); ++i) {
      const double w = i == _view->current() ? kCurrentWidth : kDot;
      if (event->position().x() >= x - kGap / 2.0 && event->position().x() < x + w + kGap / 2.0) {
        _view->setCurrent(i);
        return;
      }
      x += w + kGap;
    }
  }

 private:
  int totalWidth() const {
    const int count = _view->count();
    if (count == 0) return 0;
    return kCurrentWidth + (count - 1) * (kDot + kGap);
  }

  // How much of the current pill dot `index` shows now: 1 for the current page once settled.
  double currentShare(int index) const {
    const double now = index == _view->current() ? 1.0 : 0.0;
    const double before = index == _previous ? 1.0 : 0.0;
    return before + (now - before) * _progress;
  }

  PageView* _view;
  QVariantAnimation* _glide;
  int _previous = -1;
  double _progress = 1;
};

}  // namespace

PageView::PageView(QWidget* parent)
    : QWidget(parent), _strip(new QWidget(this)), _turn(new QVariantAnimation(this)) {
  _dots = new PageDots(this, this);
  _strip->setObjectName(QStringLiteral("pages"));
  _dots->setObjectName(QStringLiteral("dots"));
  _turn->setObjectName(QStringLiteral("pageTurn"));
  _turn->setDuration(kSlideMs);
  _turn->setEasingCurve(QEasingCurve::OutCubic);
  // Setting the values of a stopped animation reports a value too; only a running turn counts.
  connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (_turn->state() == QAbstractAnimation::Stopped) return;
    _offset = value.toDouble();
    placePages();
  });
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(_strip, 1);
  layout->addWidget(_dots);
  _strip->installEventFilter(this);
  // A drag that crosses the dots is still the view's; their click is a click.
  _dots->installEventFilter(this);
}

void PageView::addPage(QWidget* page) {
  page->setParent(_strip);
  _pages.push_back(page);
  if (_current < 0) _current = 0;
  for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) takeDragsFrom(button);
  placePages();
  _dots->updateGeometry();
  _dots->update();
}

void PageView::takeDragsFrom(QWidget* widget) { widget->installEventFilter(this); }

int PageView::count() const { return int(_pages.size()); }

int PageView::current() const { return _current; }

QWidget* PageView::page(int index) const {
  return index >= 0 && index < count() ? _pages[size_t(index)] : nullptr;
}

void PageView::setCurrent(int index) {
  if (index < 0 || index >= count() || index == current()) return;
  turnTo(index);
}

int PageView::slideWidth() const { return _strip->width(); }

void PageView::turnTo(int index) {
  _turn->stop();
  const int previous = _current;
  _offset += double(index - previous) * slideWidth();
  _current = index;
  // Keys pressed during the slide go to the view, not to a control leaving with its page.
  QWidget* focused = QApplication::focusWidget();
  if (index != previous && focused && page(previous)->isAncestorOf(focused)) {
    setFocus(Qt::OtherFocusReason);
  }
  if (!theme::animationsEnabled() || !isVisible()) _offset = 0;
  placePages();
  if (_offset != 0) {
    _turn->setStartValue(_offset);
    _turn->setEndValue(0.0);
    _turn->start();
  }
  if (index != previous) {
    static_cast<PageDots*>(_dots)->follow(previous);
    emit currentChanged(index);
  }
}

void PageView::placePages() {
  const int width = slideWidth();
  const QRect whole(0, 0, width, _strip->height());
  for (int i = 0; i < count(); ++i) {
    QWidget* page = _pages[size_t(i)];
    const double x = double(i - _current) * width + _offset;
    // A page is shown while any of it is in view, whole, where the slide has brought it.
    const bool inView = std::abs(x) < width || (i == _current && width == 0);
    page->setGeometry(inView ? whole.translated(int(std::lround(x)), 0) : whole);
    if (page->isHidden() == inView) page->setVisible(inView);
  }
}

void PageView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
      setCurrent(current() + 1);
      break;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
      setCurrent(current() - 1);
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void PageView::beginDrag(QMouseEvent* event, QWidget* source) {
  _drag = Drag{};
  _drag->source = source;
  _drag->from = event->globalPosition();
}

bool PageView::followDrag(QMouseEvent* event) {
  Drag& drag = *_drag;
  if (drag.refused) return false;
  const QPointF at = event->globalPosition();
  if (!drag.taken) {
    const QPointF moved = at - drag.from;
    const int slop = QApplication::startDragDistance();
    if (std::abs(moved.y()) > slop && std::abs(moved.y()) >= std::abs(moved.x())) {
      drag.refused = true;
      return false;
    }
    if (std::abs(moved.x()) <= slop || count() < 2) return false;
    // A turn still running stops where it is and follows the pointer from there.
    _turn->stop();
    drag.taken = true;
    // The pages lag the pointer by the drag distance, so they do not jump when they start.
    drag.takenAtX = drag.from.x() + std::copysign(double(slop), moved.x());
    drag.offsetAtTake = _offset;
  }
  const quint64 now = event->timestamp();
  drag.track.emplace_back(now, at.x());
  std::erase_if(drag.track, [now](const auto& sample) { return sample.first + kSpeedWindowMs < now; });
  const double width = slideWidth();
  _offset = std::clamp(drag.offsetAtTake + at.x() - drag.takenAtX,
                       -double(count() - 1 - _current) * width, double(_current) * width);
  placePages();
  return true;
}

void PageView::endDrag(QMouseEvent* event) {
  if (!_drag) return;
  followDrag(event);
  if (_drag->taken && slideWidth() > 0) {
    const auto& track = _drag->track;
    const quint64 span = track.back().first - track.front().first;
    const double speed = span > 0 ? (track.back().second - track.front().second) / double(span) : 0;
    const double travel = event->globalPosition().x() - _drag->from.x();
    // Which page stands in view, in pages; the nearest one unless the pointer was flung.
    const double position = _current - _offset / slideWidth();
    int target = int(std::lround(position));
    if (std::abs(travel) >= kSwipeDistance && std::abs(speed) >= kFlickSpeed) {
      target = speed < 0 ? int(std::floor(position)) + 1 : int(std::ceil(position)) - 1;
    }
    _drag.reset();
    turnTo(std::clamp(target, 0, count() - 1));
    return;
  }
  _drag.reset();
}

bool PageView::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == _strip) {
    if (type == QEvent::Resize) placePages();
    return false;
  }
  if (_cancelling || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
                      type != QEvent::MouseButtonRelease)) {
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  auto* widget = static_cast<QWidget*>(watched);
  if (type == QEvent::MouseButtonPress) {
    if (mouse->button() == Qt::LeftButton) beginDrag(mouse, widget);
    return false;
  }
  if (!_drag || (type == QEvent::MouseButtonRelease && mouse->button() != Qt::LeftButton)) {
    return false;
  }
  // Moves come to the widget that took the press; a release may come to the dots the view's own
  // drag crossed.
  const bool itsPress = _drag->source == widget;
  if (type == QEvent::MouseMove && !itsPress) return false;
  const bool wasTaken = _drag->taken;
  followDrag(mouse);
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (itsPress && !wasTaken && _drag->taken && button && button->isDown()) {
    // Cancelled as a press dragged off the button is, so it lets go of its pressed look.
    const QPointF away(-button->width(), -button->height());
    QMouseEvent off(QEvent::MouseMove, away, button->mapToGlobal(away), Qt::NoButton,
                    Qt::LeftButton, mouse->modifiers(), mouse->pointingDevice());
    _cancelling = true;
    QCoreApplication::sendEvent(button, &off);
    _cancelling = false;
  }
  // Once the view has the drag, the widget sees none of it, and its release presses nothing.
  const bool taken = _drag->taken;
  if (type == QEvent::MouseButtonRelease) endDrag(mouse);
  return taken;
}

void PageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  beginDrag(event, nullptr);
  event->accept();
}

void PageView::mouseMoveEvent(QMouseEvent* event) {
  if (_drag && !_drag->source) {
    followDrag(event);
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_drag || _drag->source) {
    return QWidget::mouseReleaseEvent(event);
  }
  endDrag(event);
}

}  // namespace kivo
