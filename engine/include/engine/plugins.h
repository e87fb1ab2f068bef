#pragma once

// The desktop plugins the host registers, each under its registrar name. Registering a plugin
// installs the engine's implementation of its facility (see Engine::desktop()).

#include "engine/engine.h"

namespace engine {

inline constexpr const char kFileDialogPluginName[] = "FileDialogPlugin";
inline constexpr const char kPushAuthGluePluginName[] = "PushAuthGluePlugin";
inline constexpr const char kPushCoreGluePluginName[] = "PushCoreGluePlugin";
inline constexpr const char kDisplayQueryPluginName[] = "DisplayQueryPlugin";
inline constexpr const char kSharePluginName[] = "SharePlugin";
inline constexpr const char kSystemTrayPluginName[] = "SystemTrayPlugin";
inline constexpr const char kUrlOpeningPluginName[] = "UrlOpeningPlugin";
inline constexpr const char kWindowControlPluginName[] = "WindowControlPlugin";

void RegisterFileDialogPlugin(PluginRegistrar& registrar);
// The two push glue plugins have nothing to do on the desktop; they only take their names.
void RegisterPushAuthGluePlugin(PluginRegistrar& registrar);
void RegisterPushCoreGluePlugin(PluginRegistrar& registrar);
void RegisterDisplayQueryPlugin(PluginRegistrar& registrar);
void RegisterSharePlugin(PluginRegistrar& registrar);
void RegisterSystemTrayPlugin(PluginRegistrar& registrar);
void RegisterUrlOpeningPlugin(PluginRegistrar& registrar);
void RegisterWindowControlPlugin(PluginRegistrar& registrar);

}  // namespace engine
