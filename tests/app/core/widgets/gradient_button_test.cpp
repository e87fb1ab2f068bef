/*
 * Checks how GradientButton's action and loading flag decide whether it is enabled, its content
 * opacity, its spinner and whether a click runs the action. A parameterized table covers the four
 * combinations. Further tests check that ending the loading restores the button, that dragging a
 * held press off the button cancels it, and that the press scale animates when animations are not
 * forced to finish.
 */
#include "app/core/widgets/gradient_button.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/spinner.h"
#include "tests/support/screen/settle.h"
#include "tests/support/screen/themed_application.h"

#include <QMouseEvent>
#include <QTest>

#include <ostream>

#include <gtest/gtest.h>

namespace kivo {
namespace {

// One row of the table. The name, withAction and loading fields set the button up, and enabled,
// opacity and spinner are the expected results.
struct ButtonCase {
  const char* name;
  bool withAction;
  bool loading;
  bool enabled;
  double opacity;
  bool spinner;
};

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.name; }

class GradientButtonStates : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(GradientButtonStates, OpacitySpinnerAndTaps) {
  test::themedApplication();
  const ButtonCase& c = GetParam();
  int calls = 0;
  GradientButton button(QStringLiteral("Войти"));
  if (c.withAction) button.setOnPressed([&] { ++calls; });
  button.setLoading(c.loading);
  button.resize(300, 54);
  button.show();

  // Per the table, the button is enabled only with an action and without loading.
  EXPECT_EQ(button.isEnabled(), c.enabled);
  // A button with no action drops to 0.5. A loading button stays at 1.0, since its spinner already
  // shows the state.
  EXPECT_DOUBLE_EQ(button.contentOpacity(), c.opacity);
  auto* spinner = button.findChild<Spinner*>(QStringLiteral("spinner"));
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(spinner->isVisible(), c.spinner);

  QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
  // A click reaches the action only when the button is enabled.
  EXPECT_EQ(calls, c.enabled ? 1 : 0);
}

// The last argument names each instance after its name field, such as
// Cases/GradientButtonStates.Ready.
INSTANTIATE_TEST_SUITE_P(
    Cases, GradientButtonStates,
    ::testing::Values(ButtonCase{"Ready", true, false, true, 1.0, false},
                      ButtonCase{"NoAction", false, false, false, 0.5, false},
                      ButtonCase{"LoadingWithAction", true, true, false, 1.0, true},
                      ButtonCase{"LoadingWithoutAction", false, true, false, 1.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GradientButton, LoadingEndsAndTheButtonTakesTapsAgain) {
  test::themedApplication();
  int calls = 0;
  GradientButton button(QStringLiteral("Войти"), [&] { ++calls; });
  button.resize(300, 54);
  button.show();
  // Turning loading on and off again must leave the button as it was before loading began.
  button.setLoading(true);
  button.setLoading(false);
  EXPECT_TRUE(button.isEnabled());
  EXPECT_FALSE(button.findChild<Spinner*>(QStringLiteral("spinner"))->isVisible());
  QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
  EXPECT_EQ(calls, 1);
}

// Builds and sends one mouse event synchronously, so a move with the button still held can be made
// between press and release. A move carries Qt::NoButton as its cause, while `buttons` holds the
// buttons still down.
void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST(GradientButton, DraggingOffCancelsThePressAndScalesBack) {
  test::themedApplication();
  int calls = 0;
  GradientButton button(QStringLiteral("Войти"), [&] { ++calls; });
  button.resize(300, 54);
  button.show();

  sendMouse(&button, QEvent::MouseButtonPress, button.rect().center(), Qt::LeftButton);
  EXPECT_TRUE(button.isPressedDown());
  test::finishAnimations();
  // The pressed scale settles at 0.97 once the animation is finished.
  EXPECT_DOUBLE_EQ(button.pressScale(), 0.97);

  // The point lies 40 px beyond the bottom-right corner, so the move leaves the button.
  const QPoint outside(button.width() + 40, button.height() + 40);
  sendMouse(&button, QEvent::MouseMove, outside, Qt::LeftButton);
  EXPECT_FALSE(button.isPressedDown());
  test::finishAnimations();
  EXPECT_DOUBLE_EQ(button.pressScale(), 1.0);

  // Releasing outside after the cancel runs nothing, and the scale stays at 1.0.
  sendMouse(&button, QEvent::MouseButtonRelease, outside, Qt::NoButton);
  test::finishAnimations();
  EXPECT_EQ(calls, 0);
  EXPECT_DOUBLE_EQ(button.pressScale(), 1.0);
}

TEST(GradientButton, PressScaleAnimatesWhenAnimationsAreOn) {
  test::themedApplication();
  GradientButton button(QStringLiteral("Войти"), [] {});
  button.resize(300, 54);
  button.show();
  sendMouse(&button, QEvent::MouseButtonPress, button.rect().center(), Qt::LeftButton);
  // finishAnimations is not called here, so right after the press the scale is still on its way
  // down. qWaitFor then polls for up to 5000 ms for the end value.
  EXPECT_GT(button.pressScale(), 0.97);  // on its way, not there at once
  EXPECT_TRUE(QTest::qWaitFor([&] { return button.pressScale() == 0.97; }, 5000));
  sendMouse(&button, QEvent::MouseButtonRelease, button.rect().center(), Qt::NoButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return button.pressScale() == 1.0; }, 5000));
}

}  // namespace
}  // namespace kivo
