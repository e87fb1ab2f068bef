#include "app/core/widgets/page_scroll.h"

#include <QScrollArea>
#include <QScrollBar>

namespace kivo {

QScrollArea* pageScroll(QWidget* parent, const char* objectName) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(objectName);
  setUpPageScroll(scroll);
  return scroll;
}

void setUpPageScroll(QScrollArea* scroll) {
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
}

void replaceContent(QScrollArea* scroll, QWidget* content) {
  content->setAutoFillBackground(false);
  QWidget* old = scroll->takeWidget();
  scroll->setWidget(content);
  // setWidget turns the fill on; the page's background shows through instead.
  content->setAutoFillBackground(false);
  if (old) old->deleteLater();
}

void replaceContentInPlace(QScrollArea* scroll, QWidget* content) {
  const int scrolled = scroll->verticalScrollBar()->value();
  replaceContent(scroll, content);
  scroll->verticalScrollBar()->setValue(scrolled);
}

}  // namespace kivo
