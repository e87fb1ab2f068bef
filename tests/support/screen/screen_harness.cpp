#include "tests/support/screen/screen_harness.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <chrono>

#include "app/core/frame/overlay_host.h"
#include "app/core/http/http_client.h"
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
  // The clock moves on only once the answers already asked for are in, however slow the machine
  // (a retry answered late must not be taken for one never made); a call held on purpose costs
  // at most this much real time in all.
  auto patience = std::chrono::milliseconds(10000);
  for (int i = 0; i < steps; ++i) {
    if (done()) return true;
    advance(std::chrono::milliseconds(500));
    QTest::qWait(10);
    const auto started = std::chrono::steady_clock::now();
    waitUntil([&] { return done() || http::requestsInFlight() == 0; },
              std::max(patience, std::chrono::milliseconds(0)));
    patience -= std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
  }
  return done();
}

}  // namespace kivo::test
