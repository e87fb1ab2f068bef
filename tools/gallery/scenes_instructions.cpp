// Scenes of the instructions tab (the Telegram proxy card, active and not, and the TV card),
// against the gallery's dev backend.

#include <memory>
#include <string>

#include "app/features/instructions/instructions_tab.h"
#include "tools/gallery/signed_in_scenes.h"

namespace {

using kivo::gallery::Scene;
using kivo::gallery::signedInContext;
using kivo::gallery::tap;
using namespace std::chrono_literals;

// Shows the instructions tab for a sample login and does nothing if signedInContext gives null. It
// settles 800 ms so the tab can load, taps the proxy card header only when `expand` is set, and
// then settles 300 ms in either case.
void instructions(Scene& scene, const std::string& login, bool expand) {
  auto* ctx = signedInContext(scene, login);
  if (!ctx) return;
  auto* tab = new kivo::InstructionsTab(*ctx);
  scene.frame().navigator().setRoot(tab);
  scene.settle(800ms);
  // The same header tap opens the proxy card for both the active login and the expired one.
  if (expand) tap(scene, "telegramProxyCardHeader");
  scene.settle(300ms);
}

KIVO_GALLERY_SCENE("account_instructions",
                   [](Scene& scene) { instructions(scene, "active", false); });
KIVO_GALLERY_SCENE("account_instructions_proxy",
                   [](Scene& scene) { instructions(scene, "active", true); });
KIVO_GALLERY_SCENE("account_instructions_proxy_inactive",
                   [](Scene& scene) { instructions(scene, "expired", true); });
// Builds the unexpanded tab first, then opens the TV card instead and settles another 300 ms.
KIVO_GALLERY_SCENE("account_instructions_tv", [](Scene& scene) {
  instructions(scene, "active", false);
  tap(scene, "androidTvCardHeader");
  scene.settle(300ms);
});

}  // namespace
