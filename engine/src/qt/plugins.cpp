#include "engine/plugins.h"

#include "desktop_qt.h"
#include "engine/qt/view_widget.h"

namespace engine {

void RegisterFileDialogPlugin(PluginRegistrar& registrar) {
  Engine& engine = registrar.engine();
  engine.desktop().SetFilePicker(std::make_unique<qtimpl::QtFilePicker>(qt::ViewWidget(engine)));
}

void RegisterPushAuthGluePlugin(PluginRegistrar&) {}
void RegisterPushCoreGluePlugin(PluginRegistrar&) {}

void RegisterDisplayQueryPlugin(PluginRegistrar& registrar) {
  registrar.engine().desktop().SetDisplayQuery(std::make_unique<qtimpl::QtDisplayQuery>());
}

void RegisterSharePlugin(PluginRegistrar& registrar) {
  registrar.engine().desktop().SetShare(std::make_unique<qtimpl::QtShare>());
}

void RegisterSystemTrayPlugin(PluginRegistrar& registrar) {
  Engine& engine = registrar.engine();
  engine.desktop().SetSystemTray(std::make_unique<qtimpl::QtSystemTray>(engine.project()));
}

void RegisterUrlOpeningPlugin(PluginRegistrar& registrar) {
  registrar.engine().desktop().SetUrlLauncher(std::make_unique<qtimpl::QtUrlLauncher>());
}

void RegisterWindowControlPlugin(PluginRegistrar& registrar) {
  Engine& engine = registrar.engine();
  engine.desktop().SetWindowControl(
      std::make_unique<qtimpl::QtWindowControl>(qt::ViewWidget(engine)));
}

}  // namespace engine
