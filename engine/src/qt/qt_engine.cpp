#include "qt_engine.h"

#include <QEvent>
#include <QLayout>
#include <QPixmap>

namespace engine::qtimpl {

QtEngine::QtEngine(const EngineProject& project, QWidget* view) : _project(project), _view(view) {}

QtEngine::~QtEngine() = default;

PluginRegistrar& QtEngine::GetRegistrarForPlugin(const std::string& name) {
  for (auto& registrar : _registrars) {
    if (registrar.name() == name) return registrar;
  }
  return _registrars.emplace_back(*this, name);
}

std::vector<std::string> QtEngine::RegisteredPluginNames() const {
  std::vector<std::string> names;
  for (const auto& registrar : _registrars) names.push_back(registrar.name());
  return names;
}

void QtEngine::SetNextFrameCallback(std::function<void()> callback) {
  _frameCallbacks.push_back(std::move(callback));
  if (_frameScheduled) return;
  _frameScheduled = true;
  // Queued behind the module's entry, so the first frame shows what the entry built.
  QMetaObject::invokeMethod(
      &_context, [this] { RenderFrame(); }, Qt::QueuedConnection);
}

void QtEngine::RenderFrame() {
  _frameScheduled = false;
  if (_view) {
    _view->ensurePolished();
    if (QLayout* layout = _view->layout()) layout->activate();
    // The host keeps its window hidden until this frame, and a hidden widget gets no paint
    // events; rendering into a pixmap lays out and paints the whole view tree regardless.
    _view->grab();
  }
  auto callbacks = std::move(_frameCallbacks);
  _frameCallbacks.clear();
  for (auto& callback : callbacks) {
    if (callback) callback();
  }
}

void QtEngine::ReloadSystemFonts() {
  // Qt follows system font changes itself; a repaint shows them.
  if (_view) _view->update();
}

}  // namespace engine::qtimpl
