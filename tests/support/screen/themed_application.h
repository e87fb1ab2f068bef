#pragma once

// One themed QApplication for the widget tests; animations run as in the client
// (test::finishAnimations in settle.h ends them).

#include <QApplication>
#include <QColor>
#include <QImage>

namespace kivo::test {

QApplication& themedApplication();

// Whether two colours differ by at most `tolerance` in each channel.
bool near(QColor a, QColor b, int tolerance = 3);

}  // namespace kivo::test
