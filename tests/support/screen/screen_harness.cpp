/*
 * Test actions over ScreenFrame: each one finds its target by object name, checks it with
 * unusableReason, reports a refusal through ADD_FAILURE with the name and the reason, and flushes
 * afterwards. waitFor polls in real time and settles on each poll, while advanceUntil steps the
 * virtual clock through stepClockUntil.
 */
#include "tests/support/screen/screen_harness.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/core/frame/overlay_host.h"
#include "tests/support/wait.h"

namespace kivo::test {

QString shownToolTip(const QString& toolTip) {
  // Plain text passes through unchanged; markup is parsed as HTML and flattened, so "<b>Save</b>"
  // becomes "Save".
  if (!Qt::mightBeRichText(toolTip)) return toolTip;
  QTextDocument document;
  document.setHtml(toolTip);
  return document.toPlainText();
}


bool ScreenHarness::click(const QString& objectName) {
  const QString reason = clickWidget(find(objectName));
  if (!reason.isEmpty()) {
    ADD_FAILURE() << "cannot click \"" << objectName.toStdString()
                  << "\": " << reason.toStdString();
    return false;
  }
  return true;
}

bool ScreenHarness::typeInto(const QString& objectName, const QString& text) {
  QWidget* target = find(objectName);
  auto* edit = qobject_cast<QLineEdit*>(target);
  // A named widget that is not itself a QLineEdit gives way to the first QLineEdit below it.
  if (edit == nullptr && target != nullptr) edit = target->findChild<QLineEdit*>();
  QString reason = unusableReason(edit);
  // Replaces the "not found" that unusableReason gives for a null edit when the name exists but
  // holds no text field.
  if (target != nullptr && edit == nullptr) reason = QStringLiteral("holds no text field");
  if (!reason.isEmpty()) {
    ADD_FAILURE() << "cannot type into \"" << objectName.toStdString()
                  << "\": " << reason.toStdString();
    return false;
  }
  edit->setFocus(Qt::OtherFocusReason);
  // Select-all then Backspace clears the old text through key events, so the typed text replaces
  // it instead of being appended.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  for (const QChar c : text) {
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
      QTest::keyClick(edit, static_cast<char>(c.unicode()));
    } else {
      // QTest maps only ASCII to keys; other letters arrive as text, as from a Russian layout.
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
  flush();
  return true;
}

bool ScreenHarness::clickInView(const QString& objectName) {
  scrollIntoView(objectName);
  return click(objectName);
}

bool ScreenHarness::typeInView(const QString& objectName, const QString& text) {
  scrollIntoView(objectName);
  return typeInto(objectName, text);
}

void ScreenHarness::press(int key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = window().focusWidget();
  if (target == nullptr) target = &window();
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  flush();
}

bool ScreenHarness::waitFor(const std::function<bool()>& done, int ms) {
  return waitUntil(
      [&] {
        settle();
        return done();
      },
      std::chrono::milliseconds(ms));
}

bool ScreenHarness::advanceUntil(const std::function<bool()>& done, int steps) {
  const ClockSteps half{.step = std::chrono::milliseconds(500)};
  // The limit is (steps - 1) × 500 ms, and stepClockUntil fails only once passed exceeds it: with
  // steps 3 the limit is 1000 ms, and steps run at 0, 500 and 1000, three in all.
  return stepClockUntil([this](std::chrono::milliseconds by) { advance(by); }, done,
                        half.step * (steps - 1), half);
}

}  // namespace kivo::test
