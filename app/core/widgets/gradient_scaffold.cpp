/*
 * Builds the frame of a pushed page: a zero-margin vertical layout holding a fixed-height top bar
 * (back button, stretching title, trailing actions), then the body. With setBarOverBody the bar
 * leaves the layout and is placed by hand across the top, raised again on every resize and body
 * change. The back button's click goes to goBack, which tries the page's own handler first, then a
 * connected backRequested, then the nearest PageCloser ancestor.
 */
#include "app/core/widgets/gradient_scaffold.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_closer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QVBoxLayout>

namespace kivo {

GradientScaffold::GradientScaffold(const QString& title, QWidget* parent)
    : QWidget(parent), _layout(new QVBoxLayout(this)) {
  // Each paint fills the whole rectangle with the gradient, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);

  _barRow = new QWidget(this);
  _barRow->setObjectName(QStringLiteral("topBar"));
  _barRow->setFixedHeight(theme::kTopBarHeight);
  _bar = new QHBoxLayout(_barRow);
  _bar->setContentsMargins(4, 0, 8, 0);
  _bar->setSpacing(4);

  auto* back = new IconButton(QStringLiteral("arrow_back"), 24, _barRow);
  back->setObjectName(QStringLiteral("back"));
  back->setAccessibleName(QStringLiteral("Назад"));
  connect(back, &QAbstractButton::clicked, this, &GradientScaffold::goBack);
  _bar->addWidget(back);
  _bar->addSpacing(12);

  _title = plainLabel(title, theme::kTopBarTitle, _barRow, false);
  _title->setObjectName(QStringLiteral("title"));
  // An ignored horizontal policy lets a long title shrink instead of widening the bar.
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _bar->addWidget(_title, 1);

  _layout->addWidget(_barRow);
}

void GradientScaffold::setBody(QWidget* body) {
  if (_body == body) return;
  // The old body is deleted later rather than only removed, and the new one gets stretch 1 to take
  // the remaining height.
  if (_body) _body->deleteLater();
  _body = body;
  if (_body) _layout->addWidget(_body, 1);
  // A body added after the bar would stack above it and hide a floating bar.
  if (_barOver) _barRow->raise();
}

void GradientScaffold::addAction(QWidget* action) { _bar->addWidget(action); }

void GradientScaffold::setOnBack(std::function<void()> onBack) { _onBack = std::move(onBack); }

void GradientScaffold::setTitle(const QString& title) { _title->setText(title); }

void GradientScaffold::setBarVisible(bool visible) { _barRow->setVisible(visible); }

void GradientScaffold::setBarOverBody(bool over) {
  if (_barOver == over) return;
  _barOver = over;
  if (over) {
    _layout->removeWidget(_barRow);
    _barRow->setGeometry(0, 0, width(), theme::kTopBarHeight);
    _barRow->raise();
  } else {
    // Index 0 puts the bar back above the body.
    _layout->insertWidget(0, _barRow);
  }
}

void GradientScaffold::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_barOver) {
    _barRow->setGeometry(0, 0, width(), theme::kTopBarHeight);
    _barRow->raise();
  }
}

void GradientScaffold::goBack() {
  if (_onBack) {
    _onBack();
    return;
  }
  // Emits only when something is connected, so an unconnected signal falls through to the
  // PageCloser search.
  if (isSignalConnected(QMetaMethod::fromSignal(&GradientScaffold::backRequested))) {
    emit backRequested();
    return;
  }
  // If no ancestor is a PageCloser, the click does nothing.
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* closer = dynamic_cast<PageCloser*>(w)) {
      closer->popPageHolding(this);
      return;
    }
  }
}

void GradientScaffold::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme::pageGradient(rect()));
}

}  // namespace kivo
