#pragma once

// The C entry the module library exports. The engine calls it once, on the UI thread, from the
// event loop after the host has set up the engine.

namespace engine {
class Engine;
}

#define KIVO_MODULE_ENTRY_NAME "kivo_module_main"

extern "C" {
using KivoModuleEntry = void (*)(engine::Engine* engine);
}

#if defined(_WIN32)
#define KIVO_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define KIVO_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
