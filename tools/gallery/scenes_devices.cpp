// Scenes of the devices page (the list, loading, the removal dialogs and the removal under way,
// empty and failed), against the dev backend the gallery starts.

#include <QString>

#include "app/features/devices/devices_screen.h"
#include "tools/gallery/show_screen.h"

namespace {

using kivo::gallery::FrameOptions;
using kivo::gallery::HeldApi;
using kivo::gallery::kActive;
using kivo::gallery::Scene;
using kivo::gallery::show;

// Device ids used both in FrameOptions and in the button names "removeDevice:<id>". kLimit passes
// kLaptop, and the remove_current scene presses the kLaptop button.
constexpr const char* kLaptop = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr const char* kPhone = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

const FrameOptions kLimit{"limit", "limit123", kLaptop, false, {}};

// The wait ends once isLoading is false, so the list scenes are pictured with whatever the load
// produced.
kivo::DevicesScreen* devices(Scene& scene, const FrameOptions& options = kLimit) {
  auto* screen = show<kivo::DevicesScreen>(scene, options);
  scene.waitUntil([screen] { return !screen->isLoading(); });
  return screen;
}

void devicesList(Scene& scene) { devices(scene); }

void devicesLoading(Scene& scene) {
  FrameOptions options = kLimit;
  options.held = HeldApi::Mode::holdLoads;
  // No wait here: under holdLoads the screen is pictured just as show left it.
  show<kivo::DevicesScreen>(scene, options);
}

void devicesRemoveCurrent(Scene& scene) {
  devices(scene);
  scene.frame().pressButton(QString("removeDevice:") + kLaptop);
}

void devicesRemoveOther(Scene& scene) {
  devices(scene);
  scene.frame().pressButton(QString("removeDevice:") + kPhone);
}

void devicesRemoving(Scene& scene) {
  FrameOptions options = kLimit;
  // In hold mode the removal confirmed below is pictured before it completes. The settle only lets
  // the press take effect.
  options.held = HeldApi::Mode::hold;
  devices(scene, options);
  auto& frame = scene.frame();
  frame.pressButton(QString("removeDevice:") + kPhone);
  frame.pressButton("remove");
  scene.settle();
}

void devicesEmpty(Scene& scene) { devices(scene, kActive); }

// A default FrameOptions gives no login, password or device id, unlike kLimit and kActive.
void devicesError(Scene& scene) { devices(scene, FrameOptions{}); }

}  // namespace

KIVO_GALLERY_SCENE("splitdev_devices", devicesList);
KIVO_GALLERY_SCENE("splitdev_devices_loading", devicesLoading);
KIVO_GALLERY_SCENE("splitdev_devices_remove_current", devicesRemoveCurrent);
KIVO_GALLERY_SCENE("splitdev_devices_remove_other", devicesRemoveOther);
KIVO_GALLERY_SCENE("splitdev_devices_removing", devicesRemoving);
KIVO_GALLERY_SCENE("splitdev_devices_empty", devicesEmpty);
KIVO_GALLERY_SCENE("splitdev_devices_error", devicesError);
