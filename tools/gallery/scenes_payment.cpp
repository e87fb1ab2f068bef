// Scenes of the payment page (pending, succeeded, canceled) for real invoices of the scenes' own
// dev backend.

#include <memory>
#include <optional>
#include <string>

#include "app/core/api/api_service.h"
#include "app/core/providers/providers.h"
#include "app/features/payment/payment_screen.h"
#include "tools/gallery/own_backend.h"

namespace {

using kivo::gallery::ownBackend;
using kivo::gallery::Scene;
using kivo::gallery::signedInOwn;

QCoro::Task<void> createInvoice(std::shared_ptr<kivo::ApiService> api,
                                std::shared_ptr<std::optional<kivo::PaymentCreate>> out) {
  *out = co_await api->createPayment("month", std::nullopt);
}

// A payment page for a real invoice of the scenes' backend; `settle` plays its page's buttons.
kivo::PaymentScreen* payment(Scene& scene, std::optional<bool> settle = std::nullopt) {
  auto& frame = signedInOwn(scene, "expired");
  auto created = std::make_shared<std::optional<kivo::PaymentCreate>>();
  createInvoice(frame.container().read(kivo::apiServiceProvider), created);
  scene.waitUntil([&] { return created->has_value(); });
  const std::string invoice = created->has_value() ? (*created)->invoiceId : std::string();
  if (settle) ownBackend().finishPayment(invoice, *settle);
  // The first activation fails, so the paid card stays on screen with its message.
  ownBackend().failNextActivation();
  kivo::AppContext ctx = frame.context();
  auto* page = new kivo::PaymentScreen(ctx, QString::fromStdString(invoice), "", "1 месяц");
  frame.navigator().push(page);
  frame.flush();
  return page;
}

void paymentPending(Scene& scene) {
  auto* page = payment(scene);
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
  scene.waitUntil([&] { return page->status() == "succeeded" && !page->isActivating(); });
  scene.settle(std::chrono::milliseconds(100));
}

}  // namespace

KIVO_GALLERY_SCENE("commerce_payment_pending", paymentPending);
KIVO_GALLERY_SCENE("commerce_payment_succeeded", paymentSucceeded);
KIVO_GALLERY_SCENE("commerce_payment_canceled", paymentCanceled);
