/*
 * Registers each desktop plugin with the engine through the registrar looked up by that plugin's
 * name, one call per plugin.
 */
#include "host/runner/host_plugins.h"

#include "engine/plugins.h"

namespace kivo {

// Each registrar is fetched just before its plugin registers, so no registrar is held past its own
// call.
void RegisterHostPlugins(engine::Engine& engine) {
  using namespace engine;
  RegisterFileDialogPlugin(engine.GetRegistrarForPlugin(kFileDialogPluginName));
  RegisterPushAuthGluePlugin(engine.GetRegistrarForPlugin(kPushAuthGluePluginName));
  RegisterPushCoreGluePlugin(engine.GetRegistrarForPlugin(kPushCoreGluePluginName));
  RegisterDisplayQueryPlugin(engine.GetRegistrarForPlugin(kDisplayQueryPluginName));
  RegisterSharePlugin(engine.GetRegistrarForPlugin(kSharePluginName));
  RegisterSystemTrayPlugin(engine.GetRegistrarForPlugin(kSystemTrayPluginName));
  RegisterUrlOpeningPlugin(engine.GetRegistrarForPlugin(kUrlOpeningPluginName));
  RegisterWindowControlPlugin(engine.GetRegistrarForPlugin(kWindowControlPluginName));
}

}  // namespace kivo
