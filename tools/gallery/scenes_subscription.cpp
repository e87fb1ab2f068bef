// Scenes of the subscription tab (individual, trial, no plan, family owner and member, against
// the gallery's dev backend), the plan picker and the checkout sheet (against the scenes' own).

#include <QLineEdit>

#include <memory>
#include <string>
#include <utility>

#include "app/core/api/api_exception.h"
#include "app/core/base/one_shot.h"
#include "app/core/providers/providers.h"
#include "app/core/widgets/app_text_field.h"
#include "app/features/subscription/checkout_sheet.h"
#include "app/features/subscription/plans_screen.h"
#include "app/features/subscription/subscription_tab.h"
#include "tools/gallery/own_backend.h"
#include "tools/gallery/signed_in_scenes.h"

namespace {

using kivo::gallery::ownBackend;
using kivo::gallery::Scene;
using kivo::gallery::signedInContext;
using kivo::gallery::signedInOwn;
using namespace std::chrono_literals;

// A null context means the sign-in failed, and the scene is left empty. Otherwise it waits for
// either plan card together with the family card the caller names for that account.
void subscription(Scene& scene, const std::string& login, const char* familyCard) {
  auto* ctx = signedInContext(scene, login);
  if (!ctx) return;
  scene.frame().navigator().setRoot(new kivo::SubscriptionTab(*ctx));
  scene.waitUntil([&] {
    return (scene.frame().find("currentPlanCard") || scene.frame().find("choosePlanCard")) &&
           scene.frame().find(familyCard);
  });
  scene.settle(600ms);
}

// Five accounts; each call passes the family card its account is expected to show, so the wait
// ends on the right layout.
KIVO_GALLERY_SCENE("account_subscription_individual",
                   [](Scene& scene) { subscription(scene, "limit", "familyEntry"); });
KIVO_GALLERY_SCENE("account_subscription_trial",
                   [](Scene& scene) { subscription(scene, "trial", "familyEntry"); });
KIVO_GALLERY_SCENE("account_subscription_none",
                   [](Scene& scene) { subscription(scene, "nosub", "familyEntry"); });
KIVO_GALLERY_SCENE("account_subscription_owner",
                   [](Scene& scene) { subscription(scene, "owner", "manageFamilyCard"); });
KIVO_GALLERY_SCENE("account_subscription_member",
                   [](Scene& scene) { subscription(scene, "member", "memberFamilyCard"); });

// The local listener keeps the provider alive only while waiting and is released on return; if no
// value arrived, a default Subscription is returned.
kivo::Subscription subscriptionOf(Scene& scene, kivo::test::ScreenFrame& frame) {
  auto& container = frame.container();
  kivo::ProviderSubscription keep =
      container.listen(kivo::subscriptionProvider, [](const auto&) {});
  scene.waitUntil([&] { return container.read(kivo::subscriptionProvider).hasValue(); });
  auto value = container.read(kivo::subscriptionProvider);
  return value.hasValue() ? value.value() : kivo::Subscription{};
}

// Signs in against the scenes' own backend with extra overrides. The current plan is passed only
// when withSubscription is set; otherwise the screen gets nullopt. The page is pushed, not set as
// root.
kivo::PlansScreen* plans(Scene& scene, const std::string& login, bool withSubscription,
                         std::vector<kivo::Override> extra = {}) {
  auto& frame = signedInOwn(scene, login, std::move(extra));
  std::optional<kivo::Subscription> current;
  if (withSubscription) current = subscriptionOf(scene, frame);
  kivo::AppContext ctx = frame.context();
  auto* page = new kivo::PlansScreen(ctx, current);
  frame.navigator().push(page);
  frame.flush();
  return page;
}

// The family card is taken as the sign that the cards are built; the 100 ms settle lets their
// layout finish.
void waitForCards(Scene& scene, kivo::PlansScreen* page) {
  scene.waitUntil([&] { return page->card("family") != nullptr; });
  scene.settle(std::chrono::milliseconds(100));
}

void plansChoose(Scene& scene) { waitForCards(scene, plans(scene, "nosub", false)); }

void plansChange(Scene& scene) { waitForCards(scene, plans(scene, "expired", true)); }

void plansYear(Scene& scene) {
  auto* page = plans(scene, "active", true);
  waitForCards(scene, page);
  scene.frame().pressButton("individualYear");
  scene.settle();
}

void plansFamilyOwner(Scene& scene) { waitForCards(scene, plans(scene, "owner", true)); }

// Every provider call adds one pending call; the list is global so the atEnd hook can reach them
// after the scene.
std::vector<std::shared_ptr<kivo::OneShot<bool>>> gHeld;

void plansLoading(Scene& scene) {
  std::vector<kivo::Override> extra;
  extra.push_back(
      kivo::tariffsProvider.overrideWith([](kivo::Ref) -> QCoro::Task<std::vector<kivo::Tariff>> {
        // Each call waits on a one-shot that nothing finishes while the scene runs, so the plans
        // page stays in its loading state.
        auto never = std::make_shared<kivo::OneShot<bool>>();
        gHeld.push_back(never);
        auto waiting = kivo::awaitOneShot(never);
        co_await waiting;
        co_return std::vector<kivo::Tariff>{};
      }));
  // When the scene ends, each held call is finished with false, so its coroutine resumes and
  // returns an empty list; exchange empties the list so a later scene starts with none.
  scene.atEnd([] {
    for (auto& call : std::exchange(gHeld, {})) call->finish(false);
  });
  plans(scene, "nosub", false, std::move(extra));
  scene.settle();
}

void plansError(Scene& scene) {
  std::vector<kivo::Override> extra;
  extra.push_back(
      kivo::tariffsProvider.overrideWith([](kivo::Ref) -> QCoro::Task<std::vector<kivo::Tariff>> {
        // The co_return below makes the lambda a coroutine, so this throw ends up in the returned
        // task and reaches the provider as a failed load.
        throw kivo::ApiException("Не удалось загрузить тарифы");
        co_return std::vector<kivo::Tariff>{};
      }));
  plans(scene, "nosub", false, std::move(extra));
  // Moves the scene's clock one second at a time for 80 seconds, so timers set along the way fire
  // in order rather than being skipped in one jump.
  for (int i = 0; i < 80; ++i) scene.advance(std::chrono::seconds(1));
  scene.settle();
}

// Opens the checkout sheet for the monthly individual plan. With a code, it is typed into the
// promo field's inner input, validated, and the scene waits until the check ends; an empty code
// leaves the field blank.
kivo::CheckoutSheet* checkout(Scene& scene, const std::string& code = {}) {
  auto* page = plans(scene, "active", true);
  waitForCards(scene, page);
  scene.frame().pressButton("individualPay");
  scene.settle();
  auto* sheet = scene.frame().find<kivo::CheckoutSheet>("checkoutSheet");
  if (sheet != nullptr && !code.empty()) {
    // The promo field is assumed to be present whenever the sheet is.
    scene.frame()
        .find<kivo::AppTextField>("promoCode")
        ->input()
        ->setText(QString::fromStdString(code));
    sheet->validate();
    scene.waitUntil([&] { return !sheet->isCheckingPromo(); });
    scene.settle();
  }
  return sheet;
}

void checkoutEmpty(Scene& scene) { checkout(scene); }
void checkoutApplied(Scene& scene) { checkout(scene, "sale20"); }
void checkoutInvalid(Scene& scene) { checkout(scene, "nope"); }
void checkoutZero(Scene& scene) { checkout(scene, "zero"); }

void checkoutPaying(Scene& scene) {
  auto* sheet = checkout(scene, "sale20");
  // The fault is set before pay(), so the payment request waits 30 s and the 100 ms settle
  // captures the sheet while it is paying.
  ownBackend().setFault("/api/payment/create",
                        kivo::devbackend::Fault::delayed(std::chrono::seconds(30)));
  if (sheet) sheet->pay();
  scene.settle(std::chrono::milliseconds(100));
}

void checkoutFailed(Scene& scene) {
  auto* sheet = checkout(scene);
  // A 503 error for the payment call; the wait ends once the sheet stops paying, or at once if no
  // sheet was found.
  ownBackend().setFault("/api/payment/create",
                        kivo::devbackend::Fault::error(503, "Касса временно недоступна"));
  if (sheet) sheet->pay();
  scene.waitUntil([&] { return sheet == nullptr || !sheet->isPaying(); });
  scene.settle(std::chrono::milliseconds(100));
}

}  // namespace

// Registration names for the plan and checkout scenes.
KIVO_GALLERY_SCENE("commerce_plans_choose", plansChoose);
KIVO_GALLERY_SCENE("commerce_plans_change_trial", plansChange);
KIVO_GALLERY_SCENE("commerce_plans_year", plansYear);
KIVO_GALLERY_SCENE("commerce_plans_family_owner", plansFamilyOwner);
KIVO_GALLERY_SCENE("commerce_plans_loading", plansLoading);
KIVO_GALLERY_SCENE("commerce_plans_error", plansError);
KIVO_GALLERY_SCENE("commerce_checkout", checkoutEmpty);
KIVO_GALLERY_SCENE("commerce_checkout_applied", checkoutApplied);
KIVO_GALLERY_SCENE("commerce_checkout_invalid", checkoutInvalid);
KIVO_GALLERY_SCENE("commerce_checkout_zero", checkoutZero);
KIVO_GALLERY_SCENE("commerce_checkout_paying", checkoutPaying);
KIVO_GALLERY_SCENE("commerce_checkout_failed", checkoutFailed);
