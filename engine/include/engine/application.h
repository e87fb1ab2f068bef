#pragma once

// The toolkit's application object and its event loop, owned by the engine on every platform.
// The host makes one before its main window and runs the engine's loop, which dispatches the
// host's own window messages too; the host's window forwards its top-level messages to the
// engine (ViewController), so window control acts on the host's frame.

#include <memory>
#include <string>

namespace engine {

class Application {
 public:
  // `argc` and `argv` must outlive the object. Adopts an application object that already
  // exists (a test's) without taking it over. One per process. On Windows the toolkit loads its
  // plugins from `toolkitFolder` alone (UTF-8; empty: the executable's folder).
  Application(int& argc, char** argv, const std::string& toolkitFolder = std::string());
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop until Quit (or, on Windows, the quit message); returns the exit code.
  int Run();
  // Ends the running loop with `exitCode`.
  static void Quit(int exitCode = 0);

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace engine
