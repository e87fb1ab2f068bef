// Scenes of the onboarding's four pages.

#include <utility>
#include <vector>

#include "app/core/providers/providers.h"
#include "app/core/widgets/page_view.h"
#include "app/features/onboarding/onboarding_screen.h"
#include "tools/gallery/gallery.h"

namespace {

using kivo::gallery::Scene;

void onboardingPage(Scene& scene, int page) {
  // The token is kept in a folder of the scene, never in the user's own.
  std::vector<kivo::Override> overrides = kivo::gallery::profileFor(scene, {}).overrides();
  overrides.push_back(kivo::isTvProvider.overrideWithValue(false));
  auto& frame = scene.frame(std::move(overrides));
  frame.navigator().setRoot(new kivo::OnboardingScreen(frame.context()));
  frame.flush();
  if (auto* pages = frame.find<kivo::PageView>("onboardingPages")) pages->setCurrent(page);
  frame.flush();
}

}  // namespace

KIVO_GALLERY_SCENE("onboarding_welcome", [](Scene& scene) { onboardingPage(scene, 0); });
KIVO_GALLERY_SCENE("onboarding_fast", [](Scene& scene) { onboardingPage(scene, 1); });
KIVO_GALLERY_SCENE("onboarding_private", [](Scene& scene) { onboardingPage(scene, 2); });
KIVO_GALLERY_SCENE("onboarding_notifications", [](Scene& scene) { onboardingPage(scene, 3); });
