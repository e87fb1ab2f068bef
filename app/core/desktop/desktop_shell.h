#pragma once

// The desktop window and tray shell: window size limits, close to the tray, the tray icon,
// tooltip and menu kept in step with the tunnel by a 3 s status poll. Started once by the module
// entry, after the container exists and before the root view runs; lives for the whole run.

#include <QCoro/QCoroTask>

#include <memory>

namespace engine {
class DesktopFacilities;
}

namespace kivo {

class Container;

class DesktopShell {
 public:
  static QCoro::Task<void> init(Container& container, engine::DesktopFacilities& desktop);
  // The running shell, or nullptr before init (tests).
  static DesktopShell* instance();
  virtual ~DesktopShell() = default;
};

}  // namespace kivo
