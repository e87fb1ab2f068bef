// The TV sign-in screen and the TV shell in a landscape 1280x720 window, against the gallery's
// dev backend with a scripted host on the tunnel channel.

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/core/frame/overlay_host.h"
#include "app/features/tv/tv_login_screen.h"
#include "app/features/tv/tv_shell.h"
#include "app/kivo_app.h"
#include "tools/gallery/signed_in_scenes.h"

namespace {

using kivo::gallery::Scene;
using kivo::gallery::ScriptedHost;
using namespace std::chrono_literals;

// Registers gallery scenes for the TV sign-in screen and the TV shell. Each helper builds a frame
// with `isTvProvider` forced true, fixes the window at 1280x720, and builds the screen on a
// context handed to the scene. It sets that screen as the navigator's root and waits until the
// screen has loaded before settling. `press` stands in for a remote key by focusing a widget and
// sending it a press and a release. Both helpers return nullptr when no backend or sign-in is
// available, and a scene then stops.
void landscape(kivo::test::ScreenFrame& frame) { frame.window().setFixedSize(1280, 720); }

// A key of the remote on `target`, as the focus system delivers it.
void press(QWidget* target, int key) {
  // Focus comes first so the widget holds focus while it gets the events, as it would with a real
  // remote.
  target->setFocus();
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &up);
}

// The sign-in screen; `backend` empty points it at an address where nothing answers.
kivo::TvLoginScreen* login(Scene& scene, bool reachable) {
  // Without a gallery backend there is nothing to sign in against, so the scene gets nullptr.
  if (scene.backendUrl().isEmpty()) return nullptr;
  const std::string url = reachable ? scene.backendUrl().toStdString() : "http://127.0.0.1:9";
  std::vector<kivo::Override> overrides = kivo::gallery::profileFor(scene, url).overrides();
  overrides.push_back(kivo::isTvProvider.overrideWithValue(true));
  auto& frame = scene.frame(std::move(overrides));
  landscape(frame);
  // `scene.outlive` keeps the context alive as long as the scene, so the screen built on it never
  // outlives it.
  auto* context = scene.outlive(std::make_unique<kivo::AppContext>(frame.context()));
  auto* screen = new kivo::TvLoginScreen(*context);
  frame.navigator().setRoot(screen);
  // Only after loading finishes does the 300 ms settle let pending events run, so the picture
  // shows the finished screen.
  scene.waitUntil([&] { return !screen->isLoading(); });
  scene.settle(300ms);
  return screen;
}

KIVO_GALLERY_SCENE("tv_login_code", [](Scene& scene) { login(scene, true); });
KIVO_GALLERY_SCENE("tv_login_no_code", [](Scene& scene) { login(scene, false); });
KIVO_GALLERY_SCENE("tv_login_password", [](Scene& scene) {
  auto* screen = login(scene, true);
  // Stops here when `login` returned nullptr.
  if (!screen) return;
  auto* password = scene.frame().find<QWidget>("tvPasswordSignIn");
  press(password, Qt::Key_Return);
  scene.settle(400ms);
});

kivo::TvShell* shell(Scene& scene, const std::string& status,
                     const std::string& account = "active") {
  auto* host = scene.keep(std::make_unique<ScriptedHost>());
  // The scripted host reports this status to the shell over the tunnel channel.
  host->status = status;
  if (!kivo::gallery::signedInFrame(scene, account, host,
                                    {kivo::isTvProvider.overrideWithValue(true)})) {
    return nullptr;
  }
  auto& frame = scene.frame();
  landscape(frame);
  auto* context = scene.outlive(std::make_unique<kivo::AppContext>(frame.context()));
  auto* tv = new kivo::TvShell(*context);
  frame.navigator().setRoot(tv);
  // Both the server list and the host's status must be in, or the picture could show an earlier
  // state.
  scene.waitUntil([&] { return !tv->servers().empty() && tv->status() == status; });
  scene.settle(500ms);
  return tv;
}

KIVO_GALLERY_SCENE("tv_shell_disconnected", [](Scene& scene) { shell(scene, "disconnected"); });
KIVO_GALLERY_SCENE("tv_shell_connected", [](Scene& scene) {
  if (!shell(scene, "connected")) return;
  scene.advance(95s);
  scene.settle(300ms);
});
KIVO_GALLERY_SCENE("tv_shell_connecting", [](Scene& scene) { shell(scene, "connecting"); });
KIVO_GALLERY_SCENE("tv_shell_tile_focus", [](Scene& scene) {
  if (!shell(scene, "disconnected")) return;
  auto* power = scene.frame().find<QWidget>("tvPower");
  press(power, Qt::Key_Right);
  scene.settle(200ms);
});
KIVO_GALLERY_SCENE("tv_shell_logout_dialog", [](Scene& scene) {
  if (!shell(scene, "connected")) return;
  auto* logout = scene.frame().find<QWidget>("tvLogout");
  press(logout, Qt::Key_Return);
  scene.settle(400ms);
});
KIVO_GALLERY_SCENE("tv_shell_subscription_dialog", [](Scene& scene) {
  // The "expired" account makes the power key open a dialog; the wait below holds until an overlay
  // is on top.
  if (!shell(scene, "disconnected", "expired")) return;
  auto* power = scene.frame().find<QWidget>("tvPower");
  press(power, Qt::Key_Return);
  scene.waitUntil([&] { return scene.frame().overlays().top() != nullptr; });
  scene.settle(400ms);
});

}  // namespace
