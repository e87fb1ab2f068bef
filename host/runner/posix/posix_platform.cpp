/*
 * Runs the Linux entry steps over the engine's Qt application, one single-instance guard and one
 * main window, all owned by this platform object. Each step that needs Qt first calls
 * EnsureApplication, so whichever step comes first makes the application object, and steps that
 * never touch Qt leave it unmade. The activation handler captures this, so the guard must not
 * outlive the platform.
 */
#include "host/runner/posix/posix_platform.h"

#include <QCoreApplication>
#include <QDir>

namespace kivo {

// The window and the guard, whose handler reads _window, are released before the application
// object.
PosixEntryPlatform::~PosixEntryPlatform() {
  _window.reset();
  _instance.reset();
  _app.reset();
}

void PosixEntryPlatform::EnsureApplication() {
  if (!_app) _app = std::make_unique<engine::Application>(_argc, _argv);
}

InstanceGuard PosixEntryPlatform::AcquireSingleInstance() {
  EnsureApplication();
  _instance = std::make_unique<SingleInstance>();
  InstanceGuard guard = _instance->Acquire();
  _instance->SetActivationHandler([this] {
    if (_window) _window->Activate();
  });
  return guard;
}

void PosixEntryPlatform::ActivateFirstInstance() {
  if (_instance) _instance->ActivateFirst();
}

std::string PosixEntryPlatform::DataFolder() {
  EnsureApplication();
  return QDir(QCoreApplication::applicationDirPath()).filePath("data").toStdString();
}

std::vector<std::string> PosixEntryPlatform::EntryArguments() {
  EnsureApplication();
  std::vector<std::string> arguments;
  QStringList all = QCoreApplication::arguments();
  // Starts at 1 to skip the program name: "kivo --x" gives {"--x"}.
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
  return arguments;
}

bool PosixEntryPlatform::OpenMainWindow(const engine::EngineProject& project,
                                        const WindowPlacement& placement) {
  EnsureApplication();
  _window = std::make_unique<MainWindow>();
  if (!_window->Open(project, placement)) return false;
  _window->SetQuitOnClose(true);
  return true;
}

void PosixEntryPlatform::RunMessageLoop() {
  EnsureApplication();
  _app->Run();
}

void PosixEntryPlatform::DestroyMainWindow() { _window.reset(); }

}  // namespace kivo
