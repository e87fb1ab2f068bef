// The referral programme and the web and messenger proxies.

#include <cstdlib>
#include <regex>

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

using namespace std::chrono_literals;

// Serves the referral programme (summary, e-mail invites with a per-account rate limit, password
// resets for invited friends), the web and messenger proxy details for accounts with an active
// subscription, and the /dev/tv helper page that stands in for the phone's side of the TV sign-in.
// Invites create real accounts through `impl.state.addAccount` and record them on the inviter's
// `invited` list. The password reset later finds those accounts through that list. The proxy
// routes only read the caller's account.
constexpr int64_t kBonusDays = 7;
constexpr size_t kInvitesPerMinute = 3;

// The code is derived from the account id, e.g. id 42 gives "KIVO42" and the link baseUrl +
// "/dev/invite/KIVO42". Only friends with status "paid" count as converted, so two paid friends
// give converted_count 2 and days_earned 14.
json overview(const Impl& impl, const AccountRecord& account) {
  json invited = json::array();
  int64_t converted = 0;
  for (const auto& f : account.invited) {
    invited.push_back({{"user_id", f.userId}, {"label", f.label}, {"status", f.status}});
    if (f.status == "paid") ++converted;
  }
  const std::string code = "KIVO" + std::to_string(account.id);
  return {{"referral_code", code},
          {"link", impl.baseUrl() + "/dev/invite/" + code},
          {"bonus_days", kBonusDays},
          {"invited_count", account.invited.size()},
          {"converted_count", converted},
          {"days_earned", converted * kBonusDays},
          {"invited", invited}};
}

Reply invite(Impl& impl, Call& call) {
  const std::string email = call.text("email");
  if (!looksLikeEmail(email)) {
    return detailReply(422, "Укажите корректный email друга");
  }
  auto& times = call.account->invites;
  const auto now = Clock::now();
  while (!times.empty() && now - times.front() > 60s) times.pop_front();
  if (times.size() >= kInvitesPerMinute) {
    return detailReply(429, "Слишком много приглашений. Попробуйте через минуту.");
  }
  // This check comes before `times.push_back`, so refused invites, whether for a bad address or an
  // existing one, do not use up the limit.
  if (impl.state.findAccount(email)) return detailReply(422, "Этот email уже зарегистрирован");
  times.push_back(now);
  AccountRecord& friendAccount = impl.state.addAccount(lowerCase(email), randomDigits(8));
  // The new account is offered a trial, and its generated password is returned to the inviter once
  // in the reply.
  friendAccount.trialAvailable = true;
  // Friends invited by e-mail are listed with negative ids: their password can be reset.
  call.account->invited.push_back({-friendAccount.id, email, "pending"});
  return jsonReply(200, {{"login", friendAccount.login},
                         {"password", friendAccount.password},
                         {"bonus_days", kBonusDays}});
}

Reply resetInvitedPassword(Impl& impl, Call& call) {
  for (const auto& f : call.account->invited) {
    // Only the caller's own invited list is searched, so the path id must match a stored entry
    // exactly, e.g. "-17" for an e-mail invite.
    if (std::to_string(f.userId) != call.params[0]) continue;
    for (auto& a : impl.state.accounts) {
      // The stored id may be negative, so the account is matched by its absolute value. An account
      // that has since been removed falls through to 404.
      if (a.id != std::abs(f.userId) || a.removed) continue;
      a.password = randomDigits(8);
      return jsonReply(200, {{"password", a.password}});
    }
  }
  return detailReply(404, "Приглашённый не найден");
}

Reply proxyMe(Impl&, Call& call) {
  const AccountRecord& a = *call.account;
  // An inactive subscription still gets 200, with an empty node list, rather than an error.
  if (!a.active(Clock::now())) return jsonReply(200, {{"active", false}, {"nodes", json::array()}});
  json out = {{"active", true},
              {"login", "px-" + a.login},
              {"nodes",
               {{{"name", "Нидерланды"}, {"flag", "🇳🇱"}},
                {{"name", "Германия"}, {"flag", "🇩🇪"}},
                {{"name", "Без флага"}, {"flag", ""}}}}};
  // The password is a fixed value built from the account id, e.g. "px-42", and is only sent when
  // the account's `proxyPassword` flag is set; otherwise it is null.
  out["password"] = a.proxyPassword ? json("px-" + std::to_string(a.id)) : json(nullptr);
  return jsonReply(200, out);
}

std::string tvPage(const Impl& impl) {
  std::string items;
  for (const auto& [nonce, s] : impl.state.signIns) {
    // Only TV sign-ins still waiting are listed: none yet bound to a login and none rejected.
    if (s.kind != "tv" || s.login || s.rejected) continue;
    items +=
        "<li><a href=\"/dev/confirm/" + htmlEscape(nonce) + "\">" + htmlEscape(nonce) + "</a></li>";
  }
  if (items.empty()) items = "<li>Нет ожидающих входов. Откройте вход по QR на телевизоре.</li>";
  return htmlPage(
      "Вход на телевизоре",
      "<p>Так телефон подтверждает вход: выберите запрос и аккаунт.</p><ul>" + items + "</ul>");
}

}  // namespace

void addReferralRoutes(Impl& impl) {
  impl.add("GET", "/api/referral/me", Access::account,
           [](Impl& impl, Call& call) { return jsonReply(200, overview(impl, *call.account)); });
  impl.add("POST", "/api/referral/invite", Access::account, invite);
  impl.add("POST", "/api/referral/invited/{userId}/reset-password", Access::account,
           resetInvitedPassword);

  impl.add("GET", "/api/proxy/me", Access::account, proxyMe);
  // The messenger proxy link: none for an account whose proxy shows no password.
  impl.add("POST", "/api/subscription/ensure-proxy", Access::account, [](Impl&, Call& call) {
    const AccountRecord& a = *call.account;
    // A new random secret is generated on every call, so two calls give different links.
    if (!a.active(Clock::now())) return detailReply(402, "Прокси доступен с активной подпиской");
    if (!a.proxyPassword) return jsonReply(200, {{"proxy_link", nullptr}});
    return jsonReply(
        200, {{"proxy_link", "tg://proxy?server=127.0.0.1&port=8443&secret=dd" + randomHex(16)}});
  });

  // The phone's side of the TV sign-in.
  // ?code=KIVO-TV:<nonce>, the QR code's text, leads to that request's confirmation page.
  impl.add("GET", "/dev/tv", Access::control, [](Impl& impl, Call& call) {
    const std::string prefix = "KIVO-TV:";
    const std::string code = call.query("code");
    // `rfind(prefix, 0) == 0` is a starts-with test. For "KIVO-TV:abc" with a known nonce "abc",
    // the reply is a 303 to /dev/confirm/abc. Only the nonce's existence is checked, so confirmed
    // or rejected requests also redirect.
    if (code.rfind(prefix, 0) == 0 && impl.state.signIns.count(code.substr(prefix.size()))) {
      Reply r;
      r.status = 303;
      r.headers.emplace_back("Location", "/dev/confirm/" + code.substr(prefix.size()));
      return r;
    }
    return htmlReply(200, tvPage(impl));
  });
}

}  // namespace kivo::devbackend
