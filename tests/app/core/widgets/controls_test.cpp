/*
 * Tests the shared widget kit: plain-text tooltips and labels, the paged view with its dot row,
 * the collapsible section and the toggle switch. Each test first calls test::themedApplication()
 * and then builds its widget on the stack. Most then drive it with QTest clicks or keys and check
 * both its state and the signals a QSignalSpy catches. Animated page moves are finished with
 * test::finishAnimations() before visibility is checked.
 */
#include "app/core/widgets/collapsible_section.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_view.h"
#include "app/core/widgets/toggle_switch.h"
#include "tests/support/screen/themed_application.h"
#include "tests/support/screen/screen_harness.h"
#include "tests/support/screen/settle.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kivo {
namespace {

// Markup-like text, non-Latin text and the empty string must all come back from test::shownToolTip
// exactly as written.
TEST(PlainToolTip, ShowsOutsideTextAsWritten) {
  test::themedApplication();
  QWidget widget;
  const QStringList texts = {"<img src=file:///etc/hostname>", "<b>bold</b> & co", "a < b > c",
                             "Иван <ivan@kivo.test>", "plain name", ""};
  for (const QString& text : texts) {
    setPlainToolTip(&widget, text);
    EXPECT_EQ(test::shownToolTip(widget.toolTip()).toStdString(), text.toStdString());
  }
  // Text without markup characters is stored in toolTip() unchanged, not wrapped or escaped.
  setPlainToolTip(&widget, "plain name");
  EXPECT_EQ(widget.toolTip().toStdString(), "plain name") << "ordinary text stays as it is";
}

TEST(PageView, MovesBetweenPagesAndKeepsInRange) {
  test::themedApplication();
  PageView view;
  EXPECT_EQ(view.count(), 0);
  for (int i = 0; i < 3; ++i) view.addPage(plainLabel(QString::number(i)));
  view.resize(300, 200);
  view.show();
  EXPECT_EQ(view.count(), 3);
  EXPECT_EQ(view.current(), 0);

  QSignalSpy changed(&view, &PageView::currentChanged);
  // A jump of two pages emits currentChanged once, with the final index, not once per page passed.
  view.setCurrent(2);
  EXPECT_EQ(view.current(), 2);
  // The pages it passes show while they slide by.
  test::finishAnimations();
  EXPECT_TRUE(view.page(2)->isVisible());
  EXPECT_FALSE(view.page(0)->isVisible());
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.front().front().toInt(), 2);

  // Indices 3 and -1 are out of range, and Right on the last page goes nowhere. None of them
  // changes current or emits, so the spy count stays at 1 until Left moves to page 1 and makes it
  // 2.
  view.setCurrent(3);
  view.setCurrent(-1);
  QTest::keyClick(&view, Qt::Key_Right);
  EXPECT_EQ(view.current(), 2);
  QTest::keyClick(&view, Qt::Key_Left);
  EXPECT_EQ(view.current(), 1);
  EXPECT_EQ(changed.count(), 2);
}

TEST(PageView, ClickingADotOpensItsPage) {
  test::themedApplication();
  PageView view;
  for (int i = 0; i < 3; ++i) view.addPage(plainLabel(QString::number(i)));
  view.resize(300, 200);
  view.show();
  QWidget* dots = view.findChild<QWidget*>(QStringLiteral("dots"));
  ASSERT_NE(dots, nullptr);
  // With the first page current the row is: wide pill, dot, dot, centred.
  const int total = 22 + 2 * (8 + 8);
  const int lastDotCentre = (dots->width() - total) / 2 + 22 + 8 + 8 + 8 + 4;
  QTest::mouseClick(dots, Qt::LeftButton, {}, QPoint(lastDotCentre, dots->height() / 2));
  EXPECT_EQ(view.current(), 2);
}

TEST(CollapsibleSection, HeaderShowsAndHidesTheBody) {
  test::themedApplication();
  auto* body = plainLabel(QStringLiteral("Текст"));
  CollapsibleSection section(QStringLiteral("Раздел"), body);
  section.show();
  // A section starts collapsed, so its body is hidden even after show().
  EXPECT_FALSE(section.isExpanded());
  EXPECT_FALSE(body->isVisible());
  QSignalSpy changed(&section, &CollapsibleSection::expandedChanged);
  QTest::mouseClick(section.header(), Qt::LeftButton);
  EXPECT_TRUE(section.isExpanded());
  EXPECT_TRUE(body->isVisible());
  section.setExpanded(false);
  EXPECT_FALSE(body->isVisible());
  // One signal comes from the header click and one from setExpanded(false).
  EXPECT_EQ(changed.count(), 2);
}

TEST(ToggleSwitch, ClickFlipsAndReports) {
  test::themedApplication();
  ToggleSwitch toggle;
  toggle.show();
  QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_TRUE(toggle.isChecked());
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_FALSE(toggle.isChecked());
  // Each click flips the state and emits toggled once, which gives two signals.
  EXPECT_EQ(toggled.count(), 2);
}

TEST(PlainLabel, NeverInterpretsMarkup) {
  test::themedApplication();
  QLabel* label = plainLabel(QStringLiteral("<b>x</b>"));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  delete label;
}

}  // namespace
}  // namespace kivo
