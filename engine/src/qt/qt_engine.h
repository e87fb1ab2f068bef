/*
 * Declares the Qt engine. It owns the messenger, the desktop facilities, the plugin registrars and
 * the pending frame callbacks, and watches the view through a QPointer. Registrars sit in a deque,
 * so the references that GetRegistrarForPlugin returns stay valid as more are appended.
 * SetNextFrameCallback collects callbacks and queues one RenderFrame to run them all.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/local_messenger.h"

namespace engine::qtimpl {

class QtEngine : public Engine {
 public:
  QtEngine(const EngineProject& project, QWidget* view);
  ~QtEngine() override;

  BinaryMessenger& messenger() override { return _messenger; }
  DesktopFacilities& desktop() override { return _desktop; }
  const EngineProject& project() const override { return _project; }
  PluginRegistrar& GetRegistrarForPlugin(const std::string& name) override;
  std::vector<std::string> RegisteredPluginNames() const override;
  void SetNextFrameCallback(std::function<void()> callback) override;
  void ReloadSystemFonts() override;
  // Null once the view widget has been destroyed.
  void* viewObject() const override { return _view.data(); }

  QWidget* view() const { return _view.data(); }

 private:
  void RenderFrame();

  EngineProject _project;
  QPointer<QWidget> _view;
  LocalMessenger _messenger;
  DesktopFacilities _desktop;
  std::deque<PluginRegistrar> _registrars;
  std::vector<std::function<void()>> _frameCallbacks;
  // Set while a RenderFrame is queued, so later callbacks join that frame.
  bool _frameScheduled = false;
  // Guards queued work against an engine destroyed before the event loop got to it.
  QObject _context;
};

}  // namespace engine::qtimpl
