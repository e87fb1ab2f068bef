// The account and its subscription.

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {

void addAccountRoutes(Impl& impl) {
  // Open route, so it answers without a token.
  impl.add("GET", "/api/health", Access::open, [](Impl&, Call&) {
    return jsonReply(200, {{"status", "ok"}});
  });

  impl.add("GET", "/api/auth/me", Access::account,
           [](Impl&, Call& call) { return jsonReply(200, call.account->accountJson()); });

  impl.add("GET", "/api/subscription", Access::account, [](Impl&, Call& call) {
    return jsonReply(200, call.account->subscriptionJson(Clock::now()));
  });

  // The free day: once per account, only while no subscription runs.
  impl.add("POST", "/api/subscription/trial", Access::account, [](Impl&, Call& call) {
    AccountRecord& a = *call.account;
    const auto now = Clock::now();
    // The running subscription is checked first, so an active account always gets that message
    // even if its trial is spent.
    if (a.active(now)) return detailReply(400, "Подписка уже активна");
    if (!a.trialAvailable) return detailReply(400, "Бесплатный день уже использован");
    // The trial is marked spent and the expiry is set 24 hours from now. For example, a call at
    // 10:00 UTC expires at 10:00 UTC the next day.
    a.trialAvailable = false;
    a.status = "active";
    a.tariffId = "trial";
    a.expire = now + std::chrono::hours(24);
    return jsonReply(200, {{"ok", true}, {"expire", isoUtc(*a.expire)}});
  });
}

}  // namespace kivo::devbackend
