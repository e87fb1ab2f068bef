#include "tests/support/screen/screen_harness.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "app/core/frame/overlay_host.h"
#include "tests/support/wait.h"

namespace kivo::test {

QString shownToolTip(const QString& toolTip) {
  if (!Qt::mightBeRichText(toolTip)) return toolTip;
  QTextDocument document;
  document.setHtml(toolTip);
  return document.toPlainText();
}


QString ScreenHarness::unusableReason(const QWidget* widget) const {
  if (widget == nullptr) return QStringLiteral("not found");
  if (!widget->isVisible()) return QStringLiteral("not visible");
  if (!widget->isEnabled()) return QStringLiteral("disabled");
  if (widget->visibleRegion().isEmpty()) return QStringLiteral("outside the visible area");
  if (Overlay* top = overlays().top(); top != nullptr && !top->isAncestorOf(widget)) {
    return QStringLiteral("covered by the overlay \"%1\"").arg(top->objectName());
  }
  return {};
}

bool ScreenHarness::click(const QString& objectName) {
  QWidget* target = find(objectName);
  const QString reason = unusableReason(target);
  if (!reason.isEmpty()) {
    ADD_FAILURE() << "cannot click \"" << objectName.toStdString()
                  << "\": " << reason.toStdString();
    return false;
  }
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
  flush();
  return true;
}

bool ScreenHarness::typeInto(const QString& objectName, const QString& text) {
  QWidget* target = find(objectName);
  auto* edit = qobject_cast<QLineEdit*>(target);
  if (edit == nullptr && target != nullptr) edit = target->findChild<QLineEdit*>();
  QString reason = unusableReason(edit);
  if (target != nullptr && edit == nullptr) reason = QStringLiteral("holds no text field");
  if (!reason.isEmpty()) {
    ADD_FAILURE() << "cannot type into \"" << objectName.toStdString()
                  << "\": " << reason.toStdString();
    return false;
  }
  edit->setFocus(Qt::OtherFocusReason);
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

void ScreenHarness::scrollIntoView(const QString& objectName) {
  // Layouts still pending (a section that just opened) first, so the scroll goes to where the
  // widget will stand.
  flush();
  QWidget* target = find(objectName);
  if (target == nullptr) return;
  for (QWidget* w = target->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(target);
  }
  flush();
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
        flush();
        return done();
      },
      std::chrono::milliseconds(ms));
}

bool ScreenHarness::advanceUntil(const std::function<bool()>& done, int steps) {
  auto patience = std::chrono::milliseconds(10000);
  for (int i = 0; i < steps; ++i) {
    if (done()) return true;
    advance(std::chrono::milliseconds(500));
    QTest::qWait(10);
    waitForAnswers(done, patience);
  }
  return done();
}

}  // namespace kivo::test
