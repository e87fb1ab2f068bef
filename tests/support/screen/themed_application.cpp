/*
 * Creates, on first call, the one offscreen QApplication the widget tests share, with the client's
 * theme applied, and compares colours channel by channel within a tolerance.
 */
#include "tests/support/screen/themed_application.h"

#include "app/core/theme/app_theme.h"

#include <cstdlib>

namespace kivo::test {

QApplication& themedApplication() {
  // Static because QApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "kivo-widget-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* created = new QApplication(argc, argv);
    theme::applyTo(*created);
    return created;
  }();
  return *app;
}

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

}  // namespace kivo::test
