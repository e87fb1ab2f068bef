/*
 * Sets up scroll areas used as page bodies. It swaps their content, either resetting or keeping
 * the scroll position, and scrolls them by keyboard from the page. scrollByPageKey picks its
 * target by searching the page's descendants.
 */
#include "app/core/widgets/page_scroll.h"

#include <QKeyEvent>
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
  // Tab reaches the controls inside, never the area itself, which shows no focus; its keys
  // still scroll it from them, and it scrolls to each control Tab reaches.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
}

void replaceContent(QScrollArea* scroll, QWidget* content) {
  content->setAutoFillBackground(false);
  // takeWidget detaches the old content so setWidget does not delete it at once. deleteLater then
  // frees it after any handler running inside it returns.
  QWidget* old = scroll->takeWidget();
  scroll->setWidget(content);
  // setWidget turns the fill on; the page's background shows through instead.
  content->setAutoFillBackground(false);
  if (old) old->deleteLater();
}

void replaceContentInPlace(QScrollArea* scroll, QWidget* content) {
  // The position is read before the swap and set back after it.
  const int scrolled = scroll->verticalScrollBar()->value();
  replaceContent(scroll, content);
  scroll->verticalScrollBar()->setValue(scrolled);
}

bool scrollByPageKey(QWidget* page, const QKeyEvent& event) {
  QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
  // Any modifier other than Control or keypad leaves the key to others: Shift+PageDown returns
  // false, while Ctrl+End still scrolls.
  if (event.modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier)) return false;
  switch (event.key()) {
    case Qt::Key_PageUp:
      action = QAbstractSlider::SliderPageStepSub;
      break;
    case Qt::Key_PageDown:
      action = QAbstractSlider::SliderPageStepAdd;
      break;
    case Qt::Key_Home:
      action = QAbstractSlider::SliderToMinimum;
      break;
    case Qt::Key_End:
      action = QAbstractSlider::SliderToMaximum;
      break;
    default:
      return false;
  }
  if (page == nullptr) return false;
  QScrollArea* largest = nullptr;
  int largestArea = 0;
  for (QScrollArea* scroll : page->findChildren<QScrollArea*>()) {
    // Hidden areas are skipped, and so are areas whose content fits (maximum 0), since those
    // cannot move.
    if (!scroll->isVisible() || scroll->verticalScrollBar()->maximum() <= 0) continue;
    // The largest viewport area wins, and on a tie the first area found stays.
    const int area = scroll->viewport()->width() * scroll->viewport()->height();
    if (area > largestArea) {
      largest = scroll;
      largestArea = area;
    }
  }
  if (largest == nullptr) return false;
  largest->verticalScrollBar()->triggerAction(action);
  return true;
}

}  // namespace kivo
