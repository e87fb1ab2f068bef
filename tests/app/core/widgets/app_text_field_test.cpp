/*
 * Tests AppTextField, a themed field around a QLineEdit that may carry an eye button to show and
 * hide obscured text. The tests cover echo mode and masking, Tab and key handling of the eye, the
 * placeholder, submitting with Return, the focus animation with its accent caret, enabling, and
 * when the caret comes back after the field is disabled and enabled again. Each test first calls
 * test::themedApplication(), and those that move focus wait for their window to be active.
 */
#include "app/core/widgets/app_text_field.h"
#include "app/core/theme/app_theme.h"
#include "tests/support/screen/focus_probe.h"
#include "tests/support/screen/settle.h"
#include "tests/support/screen/themed_application.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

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
  // The display shows six copies of the mask character, one per letter of "secret", while text()
  // keeps the real value throughout.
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

TEST(AppTextField, TabReachesTheEyeWhichShowsTheRingAndTogglesWithSpaceAndEnter) {
  test::themedApplication();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* field = new AppTextField({.hint = QStringLiteral("Пароль"), .obscure = true}, &window);
  auto* next = new QPushButton(QStringLiteral("Войти"), &window);
  layout->addWidget(field);
  layout->addWidget(next);
  field->setText(QStringLiteral("secret"));
  window.resize(300, 160);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Sends the key to whichever widget holds focus, then finishes animations so focus and the ring
  // are in their end state before the checks.
  auto press = [&](int key) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
    test::finishAnimations();
  };

  // A click on the eye leaves the caret in the input.
  field->input()->setFocus(Qt::TabFocusReason);
  QTest::mouseClick(field->eye(), Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), field->input());
  EXPECT_FALSE(field->isTextHidden());
  QTest::mouseClick(field->eye(), Qt::LeftButton);

  press(Qt::Key_Tab);
  // Tab from the input lands on the eye, which then draws its focus ring.
  ASSERT_EQ(QApplication::focusWidget(), field->eye());
  EXPECT_TRUE(test::FocusProbe::shows(field->eye()));
  field->eye()->setFocus(Qt::TabFocusReason);
  // Starting hidden, Space shows the text, Return hides it and Enter shows it again; each key
  // toggles once and focus stays on the eye.
  for (const int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    const bool hidden = field->isTextHidden();
    press(key);
    EXPECT_EQ(field->isTextHidden(), !hidden) << key;
    EXPECT_EQ(field->input()->echoMode(), hidden ? QLineEdit::Normal : QLineEdit::Password) << key;
    EXPECT_EQ(QApplication::focusWidget(), field->eye()) << key;
  }
  press(Qt::Key_Tab);
  // After the eye, Tab moves on to the next widget.
  EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST(AppTextField, PlainFieldHasNoEyeAndShowsItsText) {
  test::themedApplication();
  AppTextField field({.hint = QStringLiteral("Почта"), .iconName = QStringLiteral("mail")});
  field.setText(QStringLiteral("a@b.c"));
  EXPECT_EQ(field.eye(), nullptr);
  // A plain field has no tool button child at all, not merely a hidden one.
  EXPECT_EQ(field.findChild<QToolButton*>(), nullptr);
  EXPECT_FALSE(field.isTextHidden());
  EXPECT_EQ(field.input()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(field.input()->placeholderText(), QStringLiteral("Почта"));
}

// Scans every pixel of the input's rendering for one within 2 of the light accent colour; the
// tests treat a hit as the accent-coloured caret being drawn.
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
  test::finishAnimations();
  // focusProgress is 0 while unfocused and 1 once the focus animation ends; this check shows it
  // starts at rest.
  EXPECT_DOUBLE_EQ(field->focusProgress(), 0.0);
  EXPECT_FALSE(showsAccentCursor(field->input()));
  field->input()->setFocus();
  test::finishAnimations();
  EXPECT_DOUBLE_EQ(field->focusProgress(), 1.0);
  EXPECT_TRUE(showsAccentCursor(field->input()));
  QTest::keyClicks(field->input(), QStringLiteral("1234"));
  // Return passes the typed text, here 1234, to onSubmitted.
  QTest::keyClick(field->input(), Qt::Key_Return);
  EXPECT_EQ(submitted, QStringLiteral("1234"));

  other->setFocus();
  test::finishAnimations();
  EXPECT_DOUBLE_EQ(field->focusProgress(), 0.0);
  EXPECT_FALSE(showsAccentCursor(field->input()));
}

TEST(AppTextField, DisabledFieldTakesNoInput) {
  test::themedApplication();
  AppTextField field({.enabled = false});
  EXPECT_FALSE(field.input()->isEnabled());
  // Enabling the field later enables its input as well.
  field.setEnabled(true);
  EXPECT_TRUE(field.input()->isEnabled());
}

// A form going busy disables its field under the caret; when it is done the caret comes back,
// unless the user has put it in another input meanwhile or the form has gone from view.
TEST(AppTextField, TheCaretComesBackAfterABusySpellOnlyToTheSameForm) {
  test::themedApplication();
  // Each case disables the field while its input has focus, does something meanwhile, then enables
  // the field again.
  enum class Meanwhile { nothing, otherInput, formHidden, button };
  struct Case {
    const char* name;
    Meanwhile meanwhile;
    bool caretBack;
  };
  const Case cases[] = {
      {"nothing happens", Meanwhile::nothing, true},
      {"a button takes it", Meanwhile::button, true},
      {"another input takes it", Meanwhile::otherInput, false},
      {"the form is hidden and shown again", Meanwhile::formHidden, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* form = new QWidget(&window);
    auto* formColumn = new QVBoxLayout(form);
    auto* field = new AppTextField({.hint = QStringLiteral("Код")}, form);
    formColumn->addWidget(field);
    auto* button = new QPushButton(QStringLiteral("Отправить"), &window);
    auto* other = new QLineEdit(&window);
    column->addWidget(form);
    column->addWidget(button);
    column->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
    field->input()->setFocus(Qt::OtherFocusReason);

    field->setEnabled(false);
    // Disabling the focused input makes Qt move focus elsewhere, so there is a caret to bring
    // back.
    EXPECT_NE(window.focusWidget(), field->input());
    switch (c.meanwhile) {
      case Meanwhile::nothing: break;
      case Meanwhile::button: button->setFocus(Qt::OtherFocusReason); break;
      case Meanwhile::otherInput: other->setFocus(Qt::OtherFocusReason); break;
      // Hiding and showing the form blocks the return, even though focus ends on the button, which
      // on its own would let the caret come back.
      case Meanwhile::formHidden:
        form->hide();
        form->show();
        button->setFocus(Qt::OtherFocusReason);
        break;
    }
    field->setEnabled(true);
    EXPECT_EQ(window.focusWidget() == field->input(), c.caretBack);
  }
}

}  // namespace
}  // namespace kivo
