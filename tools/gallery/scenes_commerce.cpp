// Scenes of the plan picker, the checkout sheet, the payment page and the news page, against a
// dev backend of their own (signed in as one of its sample accounts).

#include <QScrollArea>
#include <QLineEdit>

#include <memory>
#include <utility>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/base/one_shot.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers.h"
#include "app/core/widgets/app_text_field.h"
#include "app/features/news/news_screen.h"
#include "app/features/payment/payment_screen.h"
#include "app/features/subscription/checkout_sheet.h"
#include "app/features/subscription/plan_picker_screen.h"
#include "tools/dev_backend/dev_backend.h"
#include "tools/gallery/gallery.h"

namespace {

using kivo::devbackend::DevBackend;
using kivo::gallery::Scene;

// The backend is built on first use and never deleted. It lives until the process ends and is
// shared by every scene in this file; signedIn resets it at the start of each scene.
DevBackend& backend() {
  static DevBackend* instance = new DevBackend();
  return *instance;
}

// The frame signed in as `login` on the scenes' backend.
kivo::test::ScreenFrame& signedIn(Scene& scene, const std::string& login,
                                  std::vector<kivo::Override> extra = {}) {
  // Reset runs before the profile is made and before signIn. Each scene here therefore signs in
  // after the reset rather than on state left by the scene before it.
  backend().reset();
  auto& profile = kivo::gallery::profileFor(scene, backend().baseUrl());
  profile.tokens->set(backend().signIn(login));
  std::vector<kivo::Override> overrides = std::move(extra);
  for (kivo::Override& o : profile.overrides()) overrides.push_back(std::move(o));
  auto& frame = scene.frame(std::move(overrides));
  // An empty "home" widget is the navigator's root. Pages pushed later (plans, payment, news) sit
  // on top of it and are not the root themselves.
  auto* home = new QWidget;
  home->setObjectName("home");
  frame.navigator().setRoot(home);
  return frame;
}

// The empty listener does nothing itself; holding `keep` until return keeps a listener on
// subscriptionProvider during the wait. If the wait ends without a value, a default Subscription
// is returned.
kivo::Subscription subscriptionOf(Scene& scene, kivo::test::ScreenFrame& frame) {
  auto& container = frame.container();
  kivo::ProviderSubscription keep =
      container.listen(kivo::subscriptionProvider, [](const auto&) {});
  scene.waitUntil([&] { return container.read(kivo::subscriptionProvider).hasValue(); });
  auto value = container.read(kivo::subscriptionProvider);
  return value.hasValue() ? value.value() : kivo::Subscription{};
}

// With withSubscription false, the PlansScreen gets std::nullopt for the current plan, as in the
// "nosub" scenes; otherwise it gets the value read through subscriptionOf.
kivo::PlansScreen* plans(Scene& scene, const std::string& login, bool withSubscription,
                         std::vector<kivo::Override> extra = {}) {
  auto& frame = signedIn(scene, login, std::move(extra));
  std::optional<kivo::Subscription> current;
  if (withSubscription) current = subscriptionOf(scene, frame);
  kivo::AppContext ctx = frame.context();
  auto* page = new kivo::PlansScreen(ctx, current);
  frame.navigator().push(page);
  frame.flush();
  return page;
}

void waitForCards(Scene& scene, kivo::PlansScreen* page) {
  // The family card is the one the wait checks for; the 100ms settle after it gives the page time
  // to finish laying out the cards.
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

// Holds every OneShot the loading override creates, so atEnd can find them and finish them after
// the picture.
std::vector<std::shared_ptr<kivo::OneShot<bool>>> gHeld;

void plansLoading(Scene& scene) {
  std::vector<kivo::Override> extra;
  extra.push_back(
      kivo::tariffsProvider.overrideWith([](kivo::Ref) -> QCoro::Task<std::vector<kivo::Tariff>> {
        auto never = std::make_shared<kivo::OneShot<bool>>();
        gHeld.push_back(never);
        auto waiting = kivo::awaitOneShot(never);
        co_await waiting;
        co_return std::vector<kivo::Tariff>{};
      }));
  // At scene end each held OneShot is finished with false. std::exchange empties gHeld at the same
  // time, so a later scene starts with no entries from this one.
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
        // Every call to the override throws this ApiException, so any repeated load fails the same
        // way.
        throw kivo::ApiException("Не удалось загрузить тарифы");
        co_return std::vector<kivo::Tariff>{};
      }));
  plans(scene, "nosub", false, std::move(extra));
  // Advances the scene's clock by 80 seconds in one-second steps. Anything the page schedules on
  // that clock within that span runs before the final settle and the picture.
  for (int i = 0; i < 80; ++i) scene.advance(std::chrono::seconds(1));
  scene.settle();
}

kivo::CheckoutSheet* checkout(Scene& scene, const std::string& code = {}) {
  // Checkout always starts from the "active" account's plan page and its individualPay button. An
  // empty code leaves the promo field untouched.
  auto* page = plans(scene, "active", true);
  waitForCards(scene, page);
  scene.frame().pressButton("individualPay");
  scene.settle();
  auto* sheet = scene.frame().find<kivo::CheckoutSheet>("checkoutSheet");
  if (sheet != nullptr && !code.empty()) {
    scene.frame()
        .find<kivo::AppTextField>("promoCode")
        ->input()
        ->setText(QString::fromStdString(code));
    // validate starts the promo check, and the wait ends when isCheckingPromo turns false. The
    // picture therefore shows the result for codes such as "sale20", "nope" and "zero", not the
    // check in progress.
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
  // The fault is set after the sheet is open, so only the payment call is delayed. The 100ms
  // settle is far shorter than the 30 second delay, so the sheet is pictured while it is still
  // paying.
  backend().setFault("/api/payment/create",
                     kivo::devbackend::Fault::delayed(std::chrono::seconds(30)));
  if (sheet) sheet->pay();
  scene.settle(std::chrono::milliseconds(100));
}

void checkoutFailed(Scene& scene) {
  auto* sheet = checkout(scene);
  backend().setFault("/api/payment/create",
                     kivo::devbackend::Fault::error(503, "Касса временно недоступна"));
  if (sheet) sheet->pay();
  // A null sheet also ends the wait, so a missing sheet does not hold the scene on a pointer that
  // is never checked.
  scene.waitUntil([&] { return sheet == nullptr || !sheet->isPaying(); });
  scene.settle(std::chrono::milliseconds(100));
}

// out is shared between this coroutine and the caller, so the caller's wait and the coroutine's
// write use the same storage whichever of them finishes first.
QCoro::Task<void> createInvoice(std::shared_ptr<kivo::ApiService> api,
                                std::shared_ptr<std::optional<kivo::PaymentCreate>> out) {
  *out = co_await api->createPayment("month", std::nullopt);
}

// A payment page for a real invoice of the scenes' backend; `settle` plays its page's buttons.
kivo::PaymentScreen* payment(Scene& scene, std::optional<bool> settle = std::nullopt) {
  auto& frame = signedIn(scene, "expired");
  auto created = std::make_shared<std::optional<kivo::PaymentCreate>>();
  createInvoice(frame.container().read(kivo::apiServiceProvider), created);
  scene.waitUntil([&] { return created->has_value(); });
  // If the wait ended without a created payment, the invoice id is empty, and the page below is
  // built for that empty id.
  const std::string invoice = created->has_value() ? (*created)->invoiceId : std::string();
  // With settle unset the invoice is left unfinished, which the pending scene relies on. true or
  // false finishes it as paid or canceled.
  if (settle) backend().finishPayment(invoice, *settle);
  // The first activation fails, so the paid card stays on screen with its message.
  backend().failNextActivation();
  kivo::AppContext ctx = frame.context();
  auto* page = new kivo::PaymentScreen(ctx, QString::fromStdString(invoice), "", "1 месяц");
  frame.navigator().push(page);
  frame.flush();
  return page;
}

void paymentPending(Scene& scene) {
  auto* page = payment(scene);
  // The wait ends on the status string the page reports: "pending" here, "canceled" and
  // "succeeded" in the two scenes below.
  scene.waitUntil([&] { return page->status() == "pending"; });
  scene.settle(std::chrono::milliseconds(300));
}

void paymentCanceled(Scene& scene) {
  auto* page = payment(scene, false);
  scene.waitUntil([&] { return page->status() == "canceled"; });
  scene.settle();
}

void paymentSucceeded(Scene& scene) {
  auto* page = payment(scene, true);
  // Waits for activation to end as well as for "succeeded". With failNextActivation set, the
  // picture then shows the paid card after the failed activation.
  scene.waitUntil([&] { return page->status() == "succeeded" && !page->isActivating(); });
  scene.settle(std::chrono::milliseconds(100));
}

kivo::NewsScreen* news(Scene& scene, std::vector<kivo::Override> extra = {}) {
  auto& frame = signedIn(scene, "active", std::move(extra));
  kivo::AppContext ctx = frame.context();
  auto* page = new kivo::NewsScreen(ctx);
  frame.navigator().push(page);
  frame.flush();
  return page;
}

void newsList(Scene& scene) {
  news(scene);
  // newsImage_3 appearing ends the wait; the 600ms settle after it gives the other pictures time
  // to load.
  scene.waitUntil([&] { return scene.frame().find("newsImage_3") != nullptr; });
  scene.settle(std::chrono::milliseconds(600));
}

void newsPictures(Scene& scene) {
  newsList(scene);
  // Further down: the broken picture's fallback and the item without a date.
  if (auto* card = scene.frame().find("newsCard_2")) {
    if (auto* scroll = scene.frame().find<QScrollArea>("newsScroll")) {
      // Margins of 0 scroll just far enough to bring newsCard_2 fully into view.
      scroll->ensureWidgetVisible(card, 0, 0);
    }
  }
  scene.settle(std::chrono::milliseconds(200));
}

void newsEmpty(Scene& scene) {
  std::vector<kivo::Override> extra;
  extra.push_back(kivo::newsProvider.overrideWith(
      [](kivo::Ref) -> QCoro::Task<std::vector<kivo::NewsItem>> { co_return {}; }));
  news(scene, std::move(extra));
  scene.settle();
}

void newsError(Scene& scene) {
  std::vector<kivo::Override> extra;
  extra.push_back(
      kivo::newsProvider.overrideWith([](kivo::Ref) -> QCoro::Task<std::vector<kivo::NewsItem>> {
        throw kivo::ApiException("Нет соединения с сервером");
        co_return {};
      }));
  news(scene, std::move(extra));
  // The same 80 one-second steps as in plansError, run here against the failing news override.
  for (int i = 0; i < 80; ++i) scene.advance(std::chrono::seconds(1));
  scene.settle();
}

void newsLatest(Scene& scene) {
  news(scene);
  scene.waitUntil([&] { return scene.frame().find("checkUpdate") != nullptr; });
  scene.frame().pressButton("checkUpdate");
  // The 800ms settle gives the check time to finish, with no update set on the backend for this
  // scene.
  scene.settle(std::chrono::milliseconds(800));
}

void newsOffer(Scene& scene) {
  news(scene);
  // Set before checkUpdate is pressed, so the check sees an available update. An overlay appearing
  // ends the wait.
  backend().setUpdateAvailable(true);
  scene.waitUntil([&] { return scene.frame().find("checkUpdate") != nullptr; });
  scene.frame().pressButton("checkUpdate");
  scene.waitUntil([&] { return scene.frame().overlays().count() > 0; });
  scene.settle(std::chrono::milliseconds(200));
}

}  // namespace

// Main sorts these names and filters them with --only, so for example "commerce_*" selects every
// scene in this file.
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
KIVO_GALLERY_SCENE("commerce_payment_pending", paymentPending);
KIVO_GALLERY_SCENE("commerce_payment_succeeded", paymentSucceeded);
KIVO_GALLERY_SCENE("commerce_payment_canceled", paymentCanceled);
KIVO_GALLERY_SCENE("commerce_news", newsList);
KIVO_GALLERY_SCENE("commerce_news_pictures", newsPictures);
KIVO_GALLERY_SCENE("commerce_news_latest", newsLatest);
KIVO_GALLERY_SCENE("commerce_news_update_offer", newsOffer);
KIVO_GALLERY_SCENE("commerce_news_empty", newsEmpty);
KIVO_GALLERY_SCENE("commerce_news_error", newsError);
