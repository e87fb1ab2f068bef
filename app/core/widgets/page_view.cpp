#include "app/core/widgets/page_view.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivo {

namespace {

constexpr double kSwipeDistance = 48;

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

// Covers the pages while one slides out and the next slides in; deletes itself at the end.
class SlideCover final : public QWidget {
 public:
  static constexpr int kSlideMs = 320;

  SlideCover(QWidget* pages, QPixmap from, QPixmap to, bool forward)
      : QWidget(pages), _from(std::move(from)), _to(std::move(to)), _forward(forward) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(pages->rect());
    auto* slide = new QVariantAnimation(this);
    slide->setDuration(kSlideMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(0.0);
    slide->setEndValue(1.0);
    connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _progress = value.toDouble();
      update();
    });
    connect(slide, &QVariantAnimation::finished, this, &QObject::deleteLater);
    show();
    raise();
    slide->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const double shift = width() * _progress * (_forward ? -1 : 1);
    const double entry = _forward ? width() : -width();
    painter.drawPixmap(QPointF(shift, 0), _from);
    painter.drawPixmap(QPointF(shift + entry, 0), _to);
  }

 private:
  QPixmap _from;
  QPixmap _to;
  bool _forward;
  double _progress = 0;
};

}  // namespace

PageView::PageView(QWidget* parent) : QWidget(parent), _pages(new QStackedWidget(this)) {
  _dots = new PageDots(this, this);
  _pages->setObjectName(QStringLiteral("pages"));
  _dots->setObjectName(QStringLiteral("dots"));
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(_pages, 1);
  layout->addWidget(_dots);
  connect(_pages, &QStackedWidget::currentChanged, this, [this](int index) {
    static_cast<PageDots*>(_dots)->follow(_shownPage);
    _shownPage = index;
    emit currentChanged(index);
  });
}

void PageView::addPage(QWidget* page) {
  // The largest page must not dictate the view's size.
  page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  _pages->addWidget(page);
  _dots->updateGeometry();
  _dots->update();
}

int PageView::count() const { return _pages->count(); }

int PageView::current() const { return _pages->currentIndex(); }

QWidget* PageView::page(int index) const { return _pages->widget(index); }

void PageView::setCurrent(int index) {
  if (index < 0 || index >= count() || index == current()) return;
  if (!theme::animationsEnabled() || !_pages->isVisible()) {
    _pages->setCurrentIndex(index);
    return;
  }
  // The new page is current at once; the cover only draws the slide over it.
  delete _cover.data();
  QPixmap from = _pages->grab();
  const bool forward = index > current();
  _pages->setCurrentIndex(index);
  _cover = new SlideCover(_pages, std::move(from), _pages->grab(), forward);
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

void PageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _dragFrom = event->position();
  event->accept();
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_dragFrom) return QWidget::mouseReleaseEvent(event);
  const QPointF moved = event->position() - *_dragFrom;
  _dragFrom.reset();
  // A mostly horizontal drag of a fair length turns the page: leftwards on, rightwards back.
  if (std::abs(moved.x()) < kSwipeDistance || std::abs(moved.x()) < 2 * std::abs(moved.y())) return;
  setCurrent(current() + (moved.x() < 0 ? 1 : -1));
}

}  // namespace kivo
