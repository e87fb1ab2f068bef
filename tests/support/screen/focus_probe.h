#pragma once

// Whether a control shows that it holds the keyboard focus: the control is drawn in its window
// without the focus and with it, each once its animations are over, and the pixels that change by
// a clearly visible step are counted. A faint tint changes every pixel a little and counts
// nothing; a ring counts its length.

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/support/screen/settle.h"

namespace kivo::test {

struct FocusProbe {
  static constexpr int kVisibleStep = 64;    // of 255, in the channel that changes most
  static constexpr int kVisiblePixels = 96;  // a 2-px ring along 48 px of outline
  static constexpr int kNoRing = 8;          // fewer changed pixels than this: no ring shown

  // The pixels of `control` that change by kVisibleStep or more when it takes the focus for
  // `reason`.
  static int changedPixels(QWidget* control, Qt::FocusReason reason = Qt::TabFocusReason) {
    QWidget* window = control->window();
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, 2000);
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    settle();
    const QImage before = draw(control);
    control->setFocus(reason);
    settle();
    const QImage after = draw(control);
    control->clearFocus();
    settle();
    return changed(before, after);
  }

  static bool shows(QWidget* control, Qt::FocusReason reason = Qt::TabFocusReason) {
    return changedPixels(control, reason) >= kVisiblePixels;
  }

  // What `control` shows now for holding the focus, however it came: its pixels that change by
  // kVisibleStep or more when code moves the focus off it to `away`, and it then gets the focus
  // back by code (which brings back the look it had).
  static int heldPixels(QWidget* control, QWidget* away) {
    settle();
    const QImage with = draw(control);
    away->setFocus(Qt::OtherFocusReason);
    settle();
    const QImage without = draw(control);
    control->setFocus(Qt::OtherFocusReason);
    settle();
    return changed(with, without);
  }

  // heldPixels after a pointer press on `control`, released off it so that it runs nothing; 0
  // when the press gives it no focus (nothing then can show).
  static int pixelsAfterPress(QWidget* control, QWidget* away) {
    QTest::mousePress(control, Qt::LeftButton, {}, control->rect().center());
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(-1, -1));
    QApplication::processEvents();
    return control->hasFocus() ? heldPixels(control, away) : 0;
  }

  // heldPixels after Tab onto `control` as a keyboard user comes to it (Backtab from it, then
  // Tab back); -1 when Tab does not bring the focus back to it.
  static int pixelsAfterTab(QWidget* control, QWidget* away) {
    control->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(control, Qt::Key_Backtab);
    QWidget* before = QApplication::focusWidget();
    if (before == nullptr || before == control) return -1;
    QTest::keyClick(before, Qt::Key_Tab);
    QApplication::processEvents();
    return control->hasFocus() ? heldPixels(control, away) : -1;
  }

  // What is wrong with `control`'s ring on a pointer user's and a keyboard user's ways onto it,
  // empty when nothing: none after a click on it, one after Tab onto it, none after a click on
  // it while it shows the ring.
  static std::string ringFault(QWidget* control, QWidget* away) {
    std::string fault;
    auto note = [&fault](const char* what, int pixels) {
      fault += std::string(fault.empty() ? "" : "; ") + what + " (" + std::to_string(pixels) +
               " px changed)";
    };
    if (const int pixels = pixelsAfterPress(control, away); pixels >= kNoRing) {
      note("a ring after a click", pixels);
    }
    const int tabbed = pixelsAfterTab(control, away);
    if (tabbed < 0) return fault + (fault.empty() ? "" : "; ") + "Tab does not reach it";
    if (tabbed < kVisiblePixels) note("no ring after Tab", tabbed);
    if (const int pixels = pixelsAfterPress(control, away); pixels >= kNoRing) {
      note("the ring stays after a click on it", pixels);
    }
    return fault;
  }

 private:
  static int changed(const QImage& before, const QImage& after) {
    int count = 0;
    for (int y = 0; y < before.height(); ++y) {
      for (int x = 0; x < before.width(); ++x) {
        const QColor a = before.pixelColor(x, y);
        const QColor b = after.pixelColor(x, y);
        const int step = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                   std::abs(a.blue() - b.blue())});
        if (step >= kVisibleStep) ++count;
      }
    }
    return count;
  }

  // Queued work done and the focus ring's glide at its end.
  static void settle() {
    QApplication::processEvents();
    finishAnimations();
    QApplication::processEvents();
  }

  // The control as its window draws it, over whatever lies beneath.
  static QImage draw(QWidget* control) {
    QWidget* window = control->window();
    const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  }
};

}  // namespace kivo::test
