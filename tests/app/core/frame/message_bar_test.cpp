/*
 * Tests the navigator's message bar: it hides after four seconds of virtual time, a new text
 * restarts that wait, errors use the normal text colour, the text is shown as plain text, and the
 * bar sits over the bottom of its page.
 */
#include "app/core/frame/message_bar.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "app/core/frame/navigator.h"
#include "app/core/theme/app_theme.h"
#include "tests/support/screen/screen_harness.h"

namespace kivo {
namespace {

using std::chrono::milliseconds;

TEST(MessageBarTest, HidesAfterFourSecondsOfVirtualTimeAndANewTextRestartsTheWait) {
  test::ScreenHarness h;
  h.navigator().setRoot(new QWidget);
  MessageBar& bar = h.navigator().messages();

  bar.showText("Ссылка скопирована");
  EXPECT_TRUE(bar.isShowing());
  EXPECT_TRUE(bar.isVisible());
  EXPECT_FALSE(bar.isError());
  EXPECT_TRUE(h.texts().contains("Ссылка скопирована"));
  // 3999 ms keeps the text and the next millisecond hides it, so the wait is exactly 4 s.
  h.advance(milliseconds(3999));
  EXPECT_EQ(bar.text(), "Ссылка скопирована");
  h.advance(milliseconds(1));
  EXPECT_FALSE(bar.isShowing());
  EXPECT_FALSE(bar.isVisible());
  EXPECT_TRUE(bar.text().isEmpty());

  bar.showText("Первое");
  h.advance(milliseconds(3000));
  // Shown 3 s after the first text; the first wait would end at 4 s, yet this text survives
  // another 3 s and hides only after its own 4 s.
  bar.showText("Ошибка сети", true);
  EXPECT_TRUE(bar.isError());
  // An error reads in the main text colour too; its words tell it apart.
  auto* label = bar.findChild<QLabel*>("messageBarText");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), theme::text());
  h.advance(milliseconds(3000));
  EXPECT_EQ(bar.text(), "Ошибка сети") << "the first text's wait does not hide the second";
  h.advance(milliseconds(1000));
  EXPECT_FALSE(bar.isShowing()) << "errors hide after 4 s too";
}

TEST(MessageBarTest, ShowsPlainTextOverTheBottomOfItsPage) {
  test::ScreenHarness h;
  h.navigator().setRoot(new QWidget);
  MessageBar& bar = h.navigator().messages();
  bar.showText("<b>не жирный</b>");
  auto* label = bar.findChild<QLabel*>("messageBarText");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  // Margins of 16 px in the 400×720 window; QRect right and bottom are inclusive, hence the extra
  // 1.
  const QRect area = bar.geometry();
  EXPECT_EQ(area.left(), 16);
  EXPECT_EQ(area.right(), 400 - 16 - 1);
  EXPECT_EQ(area.bottom(), 720 - 16 - 1);

  bar.dismissText();
  EXPECT_FALSE(bar.isShowing());
}

}  // namespace
}  // namespace kivo
