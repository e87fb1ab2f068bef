#pragma once

#include "engine/engine.h"

namespace kivo {

// The eight desktop plugins, each under its registrar name, in their fixed order.
void RegisterHostPlugins(engine::Engine& engine);

}  // namespace kivo
