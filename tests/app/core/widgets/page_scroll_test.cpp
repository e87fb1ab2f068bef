// A page's scroll area is no Tab stop, yet the keyboard still moves it: Tab scrolls to each
// control it reaches, and Page Up and Page Down scroll it from the control holding the focus.

#include "app/core/widgets/page_scroll.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/flat_button.h"
#include "tests/support/screen/themed_application.h"

namespace kivo {
namespace {

// A 320 × 300 window: an optional back button above a page body of four tall buttons.
class PageScroll : public ::testing::Test {
 protected:
  void build(bool withBack) {
    test::themedApplication();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    if (withBack) {
      back = new FlatButton(theme::accentButton(), "Назад", window.get());
      layout->addWidget(back);
    }
    scroll = pageScroll(window.get(), "pageScroll");
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    for (int i = 0; i < 4; ++i) {
      auto* button = new FlatButton(theme::accentButton(), QString::number(i), content);
      button->setMinimumHeight(160);
      column->addWidget(button);
      buttons.push_back(button);
    }
    replaceContent(scroll, content);
    layout->addWidget(scroll);
    window->resize(320, 300);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 2000));
    bar = scroll->verticalScrollBar();
  }
  bool inView(QWidget* w) const {
    const QRect at(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
    return scroll->viewport()->rect().contains(at);
  }

  std::unique_ptr<QWidget> window;
  FlatButton* back = nullptr;
  QScrollArea* scroll = nullptr;
  QScrollBar* bar = nullptr;
  std::vector<QWidget*> buttons;
};

TEST_F(PageScroll, TabPassesTheAreaByAndItsKeysScrollItFromTheControlsInside) {
  build(false);
  EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);
  ASSERT_GT(bar->maximum(), 0);
  buttons[0]->setFocus(Qt::OtherFocusReason);
  // Round the page and back to the first control, never stopping on the area.
  for (size_t i = 1; i <= buttons.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* expected = buttons[i % buttons.size()];
    ASSERT_EQ(QApplication::focusWidget(), expected) << "Tab " << i;
    EXPECT_TRUE(inView(expected)) << "Tab " << i << " scrolls to the control";
  }

  struct Key {
    Qt::Key key;
    int from;  // the bar's value before the key
    bool down;
  };
  const Key keys[] = {{Qt::Key_PageDown, 0, true}, {Qt::Key_PageUp, bar->maximum(), false}};
  buttons[1]->setFocus(Qt::OtherFocusReason);
  for (const Key& k : keys) {
    bar->setValue(k.from);
    QTest::keyClick(buttons[1], k.key);
    EXPECT_TRUE(k.down ? bar->value() > k.from : bar->value() < k.from) << "key " << k.key;
    EXPECT_TRUE(buttons[1]->hasFocus()) << "key " << k.key;
  }
}

// Tab comes into the body from the back button above it and leaves it again.
TEST_F(PageScroll, TheKeyboardBringsTheControlItReachesIntoViewAndLeavingKeepsTheReadersPlace) {
  build(true);
  back->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(back, Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), buttons.back());
  EXPECT_TRUE(inView(buttons.back())) << "Shift+Tab from outside the body";

  // The reader scrolls back up with the wheel, then Tab leaves the body for the back button.
  bar->setValue(0);
  QTest::keyClick(buttons.back(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), back);
  EXPECT_EQ(bar->value(), 0) << "leaving the body scrolled back to the control that lost the focus";

  // Scrolled to the end, Tab goes from the back button to the first control.
  bar->setValue(bar->maximum());
  QTest::keyClick(back, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), buttons.front());
  EXPECT_TRUE(inView(buttons.front())) << "Tab from outside the body";
}

}  // namespace
}  // namespace kivo
