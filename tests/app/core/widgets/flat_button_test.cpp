#include "app/core/widgets/flat_button.h"

#include <QTest>

#include <gtest/gtest.h>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/spinner.h"
#include "tests/support/screen/themed_application.h"

namespace kivo {
namespace {

// A button with an action runs it only while active: enabled, not loading, the action set. A
// disabled danger button must not leave the family or sign the user out on a click.
TEST(FlatButton, RunsItsActionOnlyWhileActive) {
  test::themedApplication();
  struct Case {
    const char* what;
    bool enabled, loading, withAction;
    bool runs;
  };
  const Case cases[] = {
      {"active", true, false, true, true},
      {"disabled", false, false, true, false},
      {"loading", true, true, true, false},
      {"empty action", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int runs = 0;
    FlatButton button(theme::dangerButton(), QStringLiteral("Удалить семью"));
    button.setAction(c.withAction ? std::function<void()>([&] { ++runs; }) : nullptr);
    button.setEnabled(c.enabled);
    button.setLoading(c.loading);
    button.resize(300, 50);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    button.click();
    EXPECT_EQ(runs, c.runs ? 2 : 0);
    EXPECT_EQ(button.isActive(), c.runs);
    EXPECT_EQ(button.findChild<Spinner*>()->isVisible(), c.loading);
    EXPECT_EQ(button.cursor().shape(), c.runs ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
}

// An action may replace the button's action while it runs (a page rebuilds its buttons).
TEST(FlatButton, AnActionReplacingItselfFinishesAndTheNextTapRunsTheNewOne) {
  test::themedApplication();
  FlatButton button(theme::quietButton(), QStringLiteral("Сбросить пароль"));
  QStringList ran;
  std::function<void()> second = [&] { ran << "second"; };
  button.setAction([&] {
    button.setAction(second);
    ran << "first";
  });
  button.click();
  button.click();
  EXPECT_EQ(ran, (QStringList{"first", "second"}));
}

// Without setAction the button is a plain button: clicked() is the way to use it.
TEST(FlatButton, WithoutAnActionItIsAPlainButton) {
  test::themedApplication();
  FlatButton button(theme::outlineButton(), QStringLiteral("Обновить статус"));
  button.setIcon(QStringLiteral("refresh"));
  int clicks = 0;
  QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
  button.click();
  EXPECT_TRUE(button.isActive());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(button.sizeHint().height(), 48);
  button.setButtonHeight(46);
  EXPECT_EQ(button.sizeHint().height(), 46);
}

}  // namespace
}  // namespace kivo
