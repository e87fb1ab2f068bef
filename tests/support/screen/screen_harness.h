#pragma once

// GoogleTest helpers over ScreenFrame: drive a screen the way a user would and fail the test
// with a clear message when the target cannot be used.
//
//   kivo::test::ScreenHarness h;
//   h.navigator().setRoot(new SignInScreen(h.context()));
//   h.typeInto("email", "user@example.com");
//   h.click("submit");                       // fails unless visible, enabled and not covered
//   EXPECT_TRUE(h.texts().contains("Проверьте почту"));
//   h.grabPng("/tmp/sign_in.png");

#include <QString>

#include <functional>
#include <ostream>

#include "tests/support/screen/screen_frame.h"

// Lets GoogleTest print QString values and messages.
inline std::ostream& operator<<(std::ostream& out, const QString& text) {
  return out << text.toStdString();
}
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text << '"'; }

namespace kivo::test {

// The text a tooltip shows: Qt renders it as rich text when it looks like markup.
QString shownToolTip(const QString& toolTip);

class ScreenHarness : public ScreenFrame {
 public:
  using ScreenFrame::ScreenFrame;

  // Clicks the centre of the widget named `objectName` with the left button, then flushes.
  // Fails the test (and returns false) when there is no such widget, or it is hidden, disabled,
  // scrolled or clipped out of view, or under an overlay it does not belong to.
  bool click(const QString& objectName);
  // Replaces the text of the QLineEdit named `objectName` (or the one inside the widget of that
  // name, such as an AppTextField) by typing `text` into it, then flushes. Same checks as click.
  bool typeInto(const QString& objectName, const QString& text);
  // scrollIntoView (the frame's), then click or typeInto with their checks.
  bool clickInView(const QString& objectName);
  bool typeInView(const QString& objectName, const QString& text);
  // Sends a key press and release to the focused widget (the window when none), then flushes.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  // Runs the event loop in real time (HTTP round trips), settling, until `done` or `ms` passed;
  // virtual time stands still.
  bool waitFor(const std::function<bool()>& done, int ms = 8000);
  // Moves virtual time on in half-second steps (provider retries), with a short real wait in
  // between, until `done` or `steps` steps passed.
  bool advanceUntil(const std::function<bool()>& done, int steps = 300);
};

}  // namespace kivo::test
