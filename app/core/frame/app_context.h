#pragma once

// What every screen and page receives in its constructor: the provider container, the window's
// navigator and overlay host, and the engine's desktop facilities. Screens never reach the
// top-level window or Qt's desktop services by themselves.

namespace engine {
class DesktopFacilities;
}

namespace kivo {

class Container;
class Navigator;
class OverlayHost;

struct AppContext {
  Container& container;
  Navigator& navigator;
  OverlayHost& overlays;
  engine::DesktopFacilities& desktop;
};

}  // namespace kivo
