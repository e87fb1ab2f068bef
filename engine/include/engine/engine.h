#pragma once

// The running engine: the messenger of its view, the plugin registrars, the desktop facilities
// and the next-frame callback. Everything is used on the UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/binary_messenger.h"
#include "engine/desktop.h"
#include "engine/engine_project.h"

namespace engine {

class Engine;

// One plugin's handle on the engine, under the plugin's registrar name.
class PluginRegistrar {
 public:
  PluginRegistrar(Engine& engine, std::string name) : _engine(engine), _name(std::move(name)) {}
  const std::string& name() const { return _name; }
  Engine& engine() const { return _engine; }
  BinaryMessenger& messenger() const;

 private:
  Engine& _engine;
  std::string _name;
};

class Engine {
 public:
  virtual ~Engine() = default;

  virtual BinaryMessenger& messenger() = 0;
  virtual DesktopFacilities& desktop() = 0;
  virtual const EngineProject& project() const = 0;

  // The registrar of a plugin; the engine keeps the names in the order they were first asked.
  virtual PluginRegistrar& GetRegistrarForPlugin(const std::string& name) = 0;
  virtual std::vector<std::string> RegisteredPluginNames() const = 0;

  // Called once, on the UI thread, after the view's next frame has been laid out and painted.
  virtual void SetNextFrameCallback(std::function<void()> callback) = 0;

  virtual void ReloadSystemFonts() = 0;

  // The toolkit object of the view (the QWidget of the Qt engine), or null; use
  // engine/qt/view_widget.h rather than this.
  virtual void* viewObject() const = 0;
};

inline BinaryMessenger& PluginRegistrar::messenger() const { return _engine.messenger(); }

}  // namespace engine
