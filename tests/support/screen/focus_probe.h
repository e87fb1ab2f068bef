#pragma once

// Whether a control shows that it holds the keyboard focus: the control is drawn in its window
// without the focus and with it, and the pixels that change by a clearly visible step are
// counted. A faint tint changes every pixel a little and counts nothing; a ring counts its length.

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace kivo::test {

struct FocusProbe {
  static constexpr int kVisibleStep = 64;  // of 255, in the channel that changes most
  static constexpr int kVisiblePixels = 96;  // a 2-px ring along 48 px of outline

  // The pixels of `control` that change by kVisibleStep or more when it takes the focus for
  // `reason`.
  static int changedPixels(QWidget* control, Qt::FocusReason reason = Qt::TabFocusReason) {
    QWidget* window = control->window();
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, 2000);
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    QApplication::processEvents();
    const QImage before = draw(control);
    control->setFocus(reason);
    QApplication::processEvents();
    const QImage after = draw(control);
    control->clearFocus();
    QApplication::processEvents();
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
      for (int x = 0; x < before.width(); ++x) {
        const QColor a = before.pixelColor(x, y);
        const QColor b = after.pixelColor(x, y);
        const int step = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                   std::abs(a.blue() - b.blue())});
        if (step >= kVisibleStep) ++changed;
      }
    }
    return changed;
  }

  static bool shows(QWidget* control, Qt::FocusReason reason = Qt::TabFocusReason) {
    return changedPixels(control, reason) >= kVisiblePixels;
  }

 private:
  // The control as its window draws it, over whatever lies beneath.
  static QImage draw(QWidget* control) {
    QWidget* window = control->window();
    const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  }
};

}  // namespace kivo::test
