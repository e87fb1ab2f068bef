// Scenes of the web-proxy page (with and without a password, and inactive), against the gallery's
// dev backend.

#include <memory>
#include <string>

#include "app/features/proxy/web_proxy_screen.h"
#include "tools/gallery/signed_in_scenes.h"

namespace {

using kivo::gallery::Scene;
using kivo::gallery::signedInContext;
using namespace std::chrono_literals;

// Shows the web-proxy screen for a sample login and returns without showing anything if there is
// no context. It waits until the widget named `until` appears: the credentials block for the
// active and trial logins, or the inactive block for the expired one. It then settles 400 ms.
void webProxy(Scene& scene, const std::string& login, const char* until) {
  auto* ctx = signedInContext(scene, login);
  if (!ctx) return;
  scene.frame().navigator().setRoot(new kivo::WebProxyScreen(*ctx));
  scene.waitUntil([&] { return scene.frame().find(until) != nullptr; });
  scene.settle(400ms);
}

KIVO_GALLERY_SCENE("account_web_proxy",
                   [](Scene& scene) { webProxy(scene, "active", "proxyCredentials"); });
KIVO_GALLERY_SCENE("account_web_proxy_no_password",
                   [](Scene& scene) { webProxy(scene, "trial", "proxyCredentials"); });
KIVO_GALLERY_SCENE("account_web_proxy_inactive",
                   [](Scene& scene) { webProxy(scene, "expired", "proxyInactive"); });

}  // namespace
