#pragma once

// Creates the engine and its view. The engine loads the module library from the project's data
// folder and calls its entry from the event loop, so the host can register plugins and channels
// first.
//
// The Qt engine loads the module by its full path and never unloads it. A missing module or entry
// leaves `engine()` null with `error()` set (the host then exits 1). The first frame is rendered
// into a pixmap, so it paints while the window is still hidden, and then the next-frame callbacks
// run once. The Windows host-only build's minimal engine makes a plain child window, loads no
// module and installs window control only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/engine_project.h"

namespace engine {

class ViewController {
 public:
  // Width and height in physical pixels of the area the view fills.
  ViewController(int width, int height, const EngineProject& project);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Null when the engine could not start (for example, the module did not load); error() says why.
  Engine* engine() const;
  // The view's native window (HWND on Windows, the window id elsewhere); null without a view.
  void* nativeView() const;
  // Makes the view a child of the host's native window (HWND on Windows) and shows it there, so
  // the toolkit paints it and follows the size the host gives it. The host places it afterwards.
  void EmbedInto(void* parentWindow);
  const std::string& error() const;
  // The toolkit object of the view (see Engine::viewObject()).
  void* viewObject() const;

  void ForceRedraw();

  // The host's top-level window forwards its messages here before handling them (Windows: the
  // window procedure's arguments); a value when the engine handled one, which the window
  // procedure then returns. Window control answers close requests and size queries this way.
  std::optional<intptr_t> HandleTopLevelWindowProc(void* window, unsigned message, uintptr_t wparam,
                                                   intptr_t lparam);
  // The platform-neutral form of a close request to the host's top-level window: true when the
  // engine held it back (close prevention; its listeners were told), so the host keeps the
  // window open. A host whose window is no Win32 window calls this from its close handling.
  bool HandleTopLevelClose();

  struct Impl;
  Impl& impl() const { return *_impl; }

 private:
  std::unique_ptr<Impl> _impl;
};

// Dots per inch of a native monitor (HMONITOR on Windows); 96 when unknown.
unsigned MonitorDpi(void* monitor);

}  // namespace engine
