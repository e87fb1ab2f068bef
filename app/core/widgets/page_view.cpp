#include "app/core/widgets/page_view.h"

#include "app/core/theme/app_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The row of dots under a PageView: the current page is a wide accent pill; a click on a dot
// opens its page.
class PageDots final : public QWidget {
 public:
  static constexpr int kDot = 8;
  static constexpr int kCurrentWidth = 22;
  static constexpr int kGap = 8;

  PageDots(PageView* view, QWidget* parent) : QWidget(parent), _view(view) {
    setFixedHeight(kDot + 16);
    setCursor(Qt::PointingHandCursor);
  }

  QSize sizeHint() const override { return {totalWidth(), kDot + 16}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < _view->count(); ++i) {
      const QRectF dot = dotRect(i);
      painter.setBrush(i == _view->current() ? theme::accent() : theme::hint());
      painter.drawRoundedRect(dot, kDot / 2.0, kDot / 2.0);
    }
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    for (int i = 0; i < _view->count(); ++i) {
      if (dotRect(i).adjusted(-kGap / 2.0, -8, kGap / 2.0, 8).contains(event->position())) {
        _view->setCurrent(i);
        return;
      }
    }
  }

 private:
  int totalWidth() const {
    const int count = _view->count();
    if (count == 0) return 0;
    return kCurrentWidth + (count - 1) * (kDot + kGap);
  }

  QRectF dotRect(int index) const {
    double x = (width() - totalWidth()) / 2.0;
    for (int i = 0; i < index; ++i) x += (i == _view->current() ? kCurrentWidth : kDot) + kGap;
    const double w = index == _view->current() ? kCurrentWidth : kDot;
    return {x, (height() - kDot) / 2.0, w, double(kDot)};
  }

  PageView* _view;
};

}  // namespace

PageView::PageView(QWidget* parent) : QWidget(parent), _pages(new QStackedWidget(this)) {
  _dots = new PageDots(this, this);
  _pages->setObjectName(QStringLiteral("pages"));
  _dots->setObjectName(QStringLiteral("dots"));
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(_pages, 1);
  layout->addWidget(_dots);
  connect(_pages, &QStackedWidget::currentChanged, this, [this](int index) {
    _dots->update();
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
  if (index < 0 || index >= count()) return;
  _pages->setCurrentIndex(index);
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

}  // namespace kivo
