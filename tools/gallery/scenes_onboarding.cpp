// Scenes of the onboarding's four pages, and of a turn half-way.

#include <cmath>
#include <utility>
#include <vector>

#include <QVariantAnimation>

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

// "Далее" on the first slide, the slide held where the pages have gone half the way.
void onboardingTurn(Scene& scene) {
  onboardingPage(scene, 0);
  auto& frame = scene.frame();
  auto* pages = frame.find<kivo::PageView>("onboardingPages");
  frame.pressButton("onboardingNext");
  auto* turn = pages ? pages->findChild<QVariantAnimation*>("pageTurn") : nullptr;
  if (turn == nullptr || turn->state() != QAbstractAnimation::Running) return;
  turn->pause();
  const double from = turn->startValue().toDouble();
  for (int time = 0; time < turn->duration(); ++time) {
    turn->setCurrentTime(time);
    if (std::abs(turn->currentValue().toDouble()) <= std::abs(from) / 2) break;
  }
}

}  // namespace

KIVO_GALLERY_SCENE("onboarding_welcome", [](Scene& scene) { onboardingPage(scene, 0); });
KIVO_GALLERY_SCENE("onboarding_fast", [](Scene& scene) { onboardingPage(scene, 1); });
KIVO_GALLERY_SCENE("onboarding_private", [](Scene& scene) { onboardingPage(scene, 2); });
KIVO_GALLERY_SCENE("onboarding_notifications", [](Scene& scene) { onboardingPage(scene, 3); });
KIVO_GALLERY_SCENE("onboarding_turn_half_way", onboardingTurn);
