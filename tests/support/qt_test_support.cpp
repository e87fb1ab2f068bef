/*
 * Returns the running application if there is one, otherwise creates a QCoreApplication once on
 * the offscreen platform and keeps it for the process.
 */
#include "tests/support/qt_test_support.h"

#include <QtGlobal>

namespace kivo::test {

QCoreApplication& ensureCoreApplication() {
  if (auto* existing = QCoreApplication::instance()) return *existing;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because Qt keeps referring to argc and argv for as long as the application object
  // lives.
  static int argc = 1;
  static char name[] = "kivo-tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

}  // namespace kivo::test
