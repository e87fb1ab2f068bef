/*
 * Installs the Qt desktop facilities on an engine: each Register function builds one
 * implementation and sets it on the engine's desktop facilities. The two push glue registrations
 * do nothing. The window control wraps a frame in a FrameWindowControl: a Win32 frame over the
 * view's native handle on Windows, a QtFrame elsewhere.
 */
#include "engine/plugins.h"

#include "desktop_qt.h"
#include "engine/frame_window_control.h"
#include "engine/qt/view_widget.h"

namespace engine {

void RegisterFileDialogPlugin(PluginRegistrar& registrar) {
  Engine& engine = registrar.engine();
  // Dialogs are parented to the view; empty seams mean the real dialog and drive query are used.
  engine.desktop().SetFilePicker(qt::MakeFilePicker(qt::ViewWidget(engine)));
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
  // A null view gives a frame that finds no window and does nothing; winId() makes the view a
  // native window if it was not one.
  QWidget* view = qt::ViewWidget(engine);
#ifdef _WIN32
  // The view is a child of the host's Win32 window, whose messages the host forwards to us.
  std::unique_ptr<NativeFrame> frame =
      MakeWin32Frame(view ? reinterpret_cast<void*>(view->winId()) : nullptr);
#else
  std::unique_ptr<NativeFrame> frame = std::make_unique<qtimpl::QtFrame>(view);
#endif
  // FrameWindowControl::Of later finds this control by downcast.
  engine.desktop().SetWindowControl(std::make_unique<FrameWindowControl>(std::move(frame)));
}

}  // namespace engine
