#include "engine/application.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>

#ifdef _WIN32
#include <windows.h>
#endif

namespace engine {
namespace {

#ifdef _WIN32
// The variables that make the toolkit load code: plugin folders, the platform, theme, style,
// generic and input plugins it picks, and the OpenGL library it opens by name or path.
constexpr const char* kCodeLoadingVariables[] = {
    "QT_PLUGIN_PATH",
    "QT_QPA_PLATFORM_PLUGIN_PATH",
    "QT_QPA_PLATFORM",
    "QT_QPA_PLATFORMTHEME",
    "QT_QPA_GENERIC_PLUGINS",
    "QT_STYLE_OVERRIDE",
    "QT_IM_MODULE",
    "QT_OPENGL_DLL",
    "QT_OPENGL",
};

// The process runs elevated, and Windows builds its environment from the user's own registry:
// toolkit code comes from the installation's folder (`folder`, else the executable's) and
// nowhere else. Runs before the application object exists, which loads the platform plugin.
void ConfineToolkitCode(const std::string& folder) {
  for (const char* name : kCodeLoadingVariables) qunsetenv(name);
  QStringList folders;
  if (!folder.empty()) {
    folders << QString::fromStdString(folder);
  } else {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n > 0 && n < path.size()) {
      folders << QFileInfo(QString::fromWCharArray(path.data(), static_cast<qsizetype>(n)))
                     .absolutePath();
    }
  }
  QCoreApplication::setLibraryPaths(folders);
}
#endif

}  // namespace

struct Application::Impl {
  std::unique_ptr<QApplication> owned;
};

Application::Application(int& argc, char** argv, const std::string& toolkitFolder)
    : _impl(std::make_unique<Impl>()) {
  if (QCoreApplication::instance() == nullptr) {
#ifdef _WIN32
    ConfineToolkitCode(toolkitFolder);
#else
    (void)toolkitFolder;
#endif
    _impl->owned = std::make_unique<QApplication>(argc, argv);
  }
  // The module may hide its window in the tray; the host ends the loop when its window closes.
  QGuiApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

int Application::Run() { return QCoreApplication::exec(); }

void Application::Quit(int exitCode) { QCoreApplication::exit(exitCode); }

}  // namespace engine
