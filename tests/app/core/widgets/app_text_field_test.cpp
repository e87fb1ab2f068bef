#include "app/core/widgets/app_text_field.h"
#include "app/core/theme/app_theme.h"
#include "tests/support/screen/themed_application.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(AppTextField, ObscuredTextStartsHiddenAndTheEyeTogglesIt) {
  test::themedApplication();
  AppTextField field(
      {.hint = QStringLiteral("Пароль"), .iconName = QStringLiteral("lock"), .obscure = true});
  field.setText(QStringLiteral("secret"));
  field.show();

  ASSERT_NE(field.eye(), nullptr);
  EXPECT_TRUE(field.isTextHidden());
  EXPECT_EQ(field.input()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field.input()->displayText(), QString(6, QChar(0x2022)));

  QTest::mouseClick(field.eye(), Qt::LeftButton);
  EXPECT_FALSE(field.isTextHidden());
  EXPECT_EQ(field.input()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(field.input()->displayText(), QStringLiteral("secret"));

  QTest::mouseClick(field.eye(), Qt::LeftButton);
  EXPECT_TRUE(field.isTextHidden());
  EXPECT_EQ(field.input()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field.text(), QStringLiteral("secret"));
}

TEST(AppTextField, PlainFieldHasNoEyeAndShowsItsText) {
  test::themedApplication();
  AppTextField field({.hint = QStringLiteral("Почта"), .iconName = QStringLiteral("mail")});
  field.setText(QStringLiteral("a@b.c"));
  EXPECT_EQ(field.eye(), nullptr);
  EXPECT_EQ(field.findChild<QToolButton*>(), nullptr);
  EXPECT_FALSE(field.isTextHidden());
  EXPECT_EQ(field.input()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(field.input()->placeholderText(), QStringLiteral("Почта"));
}

bool showsAccentCursor(QLineEdit* input) {
  const QImage image = input->grab().toImage();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (test::near(image.pixelColor(x, y), theme::accentLight(), 2)) return true;
    }
  }
  return false;
}

TEST(AppTextField, EnterSubmitsAndFocusLightsTheBorderAndCursor) {
  test::themedApplication();
  QString submitted;
  QWidget window;
  auto* field = new AppTextField(
      {.hint = QStringLiteral("Код"), .onSubmitted = [&](const QString& t) { submitted = t; }},
      &window);
  auto* other = new QLineEdit(&window);
  other->move(0, 80);
  window.resize(300, 160);
  field->resize(300, 56);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  other->setFocus();
  EXPECT_DOUBLE_EQ(field->focusProgress(), 0.0);
  EXPECT_FALSE(showsAccentCursor(field->input()));
  field->input()->setFocus();
  EXPECT_DOUBLE_EQ(field->focusProgress(), 1.0);
  EXPECT_TRUE(showsAccentCursor(field->input()));
  QTest::keyClicks(field->input(), QStringLiteral("1234"));
  QTest::keyClick(field->input(), Qt::Key_Return);
  EXPECT_EQ(submitted, QStringLiteral("1234"));

  other->setFocus();
  EXPECT_DOUBLE_EQ(field->focusProgress(), 0.0);
  EXPECT_FALSE(showsAccentCursor(field->input()));
}

TEST(AppTextField, DisabledFieldTakesNoInput) {
  test::themedApplication();
  AppTextField field({.enabled = false});
  EXPECT_FALSE(field.input()->isEnabled());
  field.setEnabled(true);
  EXPECT_TRUE(field.input()->isEnabled());
}

}  // namespace
}  // namespace kivo
