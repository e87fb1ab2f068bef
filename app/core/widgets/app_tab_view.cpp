#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_tab_view.h"
#include "app/core/widgets/labels.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Items fade out under the shell's top bar: transparent down to 45 % of this band, opaque at
// its end.
constexpr int kFadeBand = 50;

QBrush topFade() {
  QLinearGradient gradient(0, 0, 0, kFadeBand);
  gradient.setColorAt(0, Qt::transparent);
  gradient.setColorAt(0.45, Qt::transparent);
  gradient.setColorAt(1, Qt::black);
  return gradient;
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

}  // namespace

AppTabView::AppTabView(const QString& title, const QString& subtitle, QWidget* parent)
    : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Like every page's scroll area: Tab reaches the controls inside, never the area, which
  // shows no focus; the page keys still scroll it.
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("tabContent"));
  auto* column = new QVBoxLayout(content);
  // The tabs run under the shell's floating navigation: its room is the bottom safe area, so
  // the last item can be scrolled clear of it.
  column->setContentsMargins(theme::kPagePadding, theme::kTabTopPadding, theme::kPagePadding,
                             theme::kFloatingNavInset + theme::kTabBottomPadding);
  column->setSpacing(0);

  _title = plainLabel(title, theme::kPageTitle, content);
  _title->setObjectName(QStringLiteral("tabTitle"));
  column->addWidget(_title);
  if (!subtitle.isEmpty()) {
    column->addSpacing(4);
    _subtitle = plainLabel(subtitle, theme::kBodySmall, content);
    _subtitle->setObjectName(QStringLiteral("tabSubtitle"));
    setTextColor(_subtitle, theme::subtitle());
    column->addWidget(_subtitle);
  }
  column->addSpacing(18);

  _items = new QVBoxLayout;
  _items->setContentsMargins(0, 0, 0, 0);
  _items->setSpacing(0);
  column->addLayout(_items);
  column->addStretch(1);
  setWidget(content);
  // setWidget turns the fill on; the page's background shows through instead.
  content->setAutoFillBackground(false);

  _fade = new QGraphicsOpacityEffect(viewport());
  _fade->setOpacity(1.0);
  _fade->setOpacityMask(topFade());
  viewport()->setGraphicsEffect(_fade);
}

void AppTabView::addItem(QWidget* item) { _items->addWidget(item); }

void AppTabView::clearItems() { clearLayout(_items); }

}  // namespace kivo
