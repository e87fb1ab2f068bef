#include "engine/application.h"

#include <QApplication>

namespace engine {

struct Application::Impl {
  std::unique_ptr<QApplication> owned;
};

Application::Application(int& argc, char** argv) : _impl(std::make_unique<Impl>()) {
  if (QCoreApplication::instance() == nullptr) {
    _impl->owned = std::make_unique<QApplication>(argc, argv);
  }
  // The module may hide its window in the tray; the host ends the loop when its window closes.
  QGuiApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

int Application::Run() { return QCoreApplication::exec(); }

void Application::Quit(int exitCode) { QCoreApplication::exit(exitCode); }

}  // namespace engine
