// Sign-in: password, browser, Telegram and TV sign-in, password reset and e-mail change.

#include <regex>

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

using namespace std::chrono_literals;

// Failed attempts allowed per login within the 60-second window before requests are answered with
// 429.
constexpr size_t kFailuresBeforeLockout = 5;

// Creates a random token and maps it to the account's login in state.tokens. Every call adds a new
// entry, so earlier tokens of the same account stay in the map.
std::string issueToken(State& state, const AccountRecord& account) {
  std::string token = randomHex(32);
  state.tokens[token] = account.login;
  return token;
}

Reply login(Impl& impl, Call& call) {
  const std::string login = call.text("login");
  const std::string password = call.text("password");
  // Failures are keyed by the lower-cased login as typed. Unknown names are counted too, and
  // "Alice" and "alice" share one window.
  auto& failures = impl.state.failedLogins[lowerCase(login)];
  const auto now = Clock::now();
  while (!failures.empty() && now - failures.front() > 60s) failures.pop_front();
  // The lockout is checked before the password, so during it even the right password gets 429. For
  // example, after five wrong tries within a minute, the sixth is refused until the oldest is more
  // than 60 s old.
  if (failures.size() >= kFailuresBeforeLockout) {
    return detailReply(429, "Слишком много попыток входа");
  }
  AccountRecord* account = impl.state.findAccount(login);
  // An unknown login and a wrong password give the same 401, and both count as failures.
  if (!account || account->password != password) {
    failures.push_back(now);
    return detailReply(401, "Неверный логин или пароль");
  }
  // A successful login empties the window.
  failures.clear();
  return jsonReply(200, {{"token", issueToken(impl.state, *account)}});
}

// Stores a pending sign-in under a fresh nonce with no login, not rejected and not handed out. It
// also prints the confirmation page address to the log, where a developer can open it.
std::string startSignIn(Impl& impl, const std::string& kind) {
  std::string nonce = randomHex(16);
  impl.state.signIns[nonce] = PendingSignIn{kind, std::nullopt, false, false};
  impl.say("Вход (" + kind + ") ждёт подтверждения: " + impl.baseUrl() + "/dev/confirm/" + nonce);
  return nonce;
}

// 202 while nobody confirmed, the token once, then the nonce is spent.
Reply pollSignIn(Impl& impl, Call& call, const std::string& kind) {
  auto it = impl.state.signIns.find(call.query("nonce"));
  // A nonce of another kind, such as a "tg" nonce polled on the oauth route, is reported as not
  // found, as is one whose token has already been handed out.
  if (it == impl.state.signIns.end() || it->second.kind != kind || it->second.handedOut) {
    return detailReply(404, "Вход не найден или устарел");
  }
  PendingSignIn& pending = it->second;
  // A rejected sign-in answers 403 on every poll, and its entry stays in the map.
  if (pending.rejected) return detailReply(403, "Вход отклонён");
  if (!pending.login) return jsonReply(202, {{"status", "pending"}});
  AccountRecord* account = impl.state.findAccount(*pending.login);
  // handedOut is set before the token is issued, so the next poll on this nonce gets 404.
  pending.handedOut = true;
  return jsonReply(200, {{"token", issueToken(impl.state, *account)}});
}

std::string confirmPage(const Impl& impl, const std::string& nonce) {
  return impl.baseUrl() + "/dev/confirm/" + nonce;
}

// The same 6-digit code is stored under both the lower-cased login and the lower-cased e-mail,
// then printed to the log. A new request overwrites the previous code.
Reply resetRequest(Impl& impl, Call& call) {
  AccountRecord* account = impl.state.findAccount(call.text("identifier"));
  if (!account) return detailReply(404, "Аккаунт не найден");
  const std::string code = randomDigits(6);
  impl.state.codes[lowerCase(account->login)] = code;
  impl.state.codes[lowerCase(account->email)] = code;
  impl.say("Код сброса пароля для " + account->login + ": " + code);
  // The reply only names the channel: "telegram" when the account has telegram set, otherwise
  // "email".
  return jsonReply(200, {{"channel", account->telegram ? "telegram" : "email"}});
}

// An unknown identifier gets the same 400 as a wrong code. The code is always looked up under the
// login key, even when the identifier was the e-mail.
Reply resetConfirm(Impl& impl, Call& call) {
  AccountRecord* account = impl.state.findAccount(call.text("identifier"));
  const std::string newPassword = call.text("new_password");
  if (!account) return detailReply(400, "Неверный или устаревший код");
  auto it = impl.state.codes.find(lowerCase(account->login));
  if (it == impl.state.codes.end() || it->second != call.text("code")) {
    return detailReply(400, "Неверный или устаревший код");
  }
  // The length is checked only after the code matches, so a too-short password leaves the code
  // usable for another try.
  if (newPassword.size() < 6) return detailReply(422, "Пароль должен быть не короче 6 символов");
  account->password = newPassword;
  impl.state.codes.erase(lowerCase(account->login));
  impl.state.codes.erase(lowerCase(account->email));
  // On success both code keys are gone, and the user is signed in with a fresh token.
  return jsonReply(200, {{"token", issueToken(impl.state, *account)}});
}

// The address must look like an e-mail and must not belong to another account; the caller's own
// current address is allowed. The code is stored under the lower-cased address.
Reply emailRequest(Impl& impl, Call& call) {
  const std::string email = call.text("email");
  if (!looksLikeEmail(email)) return detailReply(422, "Укажите корректный email");
  AccountRecord* holder = impl.state.findAccount(email);
  if (holder && holder != call.account) return detailReply(409, "Этот email уже занят");
  const std::string code = randomDigits(6);
  impl.state.emailCodes[lowerCase(email)] = code;
  impl.say("Код подтверждения email " + email + ": " + code);
  return jsonReply(200, {{"ok", true}});
}

// The code is matched under the lower-cased address, but the account's e-mail is set exactly as
// typed. The code is removed once used.
Reply emailConfirm(Impl& impl, Call& call) {
  const std::string email = call.text("email");
  auto it = impl.state.emailCodes.find(lowerCase(email));
  if (it == impl.state.emailCodes.end() || it->second != call.text("code")) {
    return detailReply(400, "Неверный или просроченный код");
  }
  impl.state.emailCodes.erase(it);
  call.account->email = email;
  return jsonReply(200, call.account->accountJson());
}

}  // namespace

void addAuthRoutes(Impl& impl) {
  impl.add("POST", "/api/auth/login", Access::open, login);

  // provider only has to be non-empty. It is appended to the confirm page address as the provider
  // query value.
  impl.add("POST", "/api/auth/oauth/start", Access::open, [](Impl& impl, Call& call) {
    const std::string provider = call.text("provider");
    if (provider.empty()) return detailReply(422, "Не указан провайдер");
    const std::string nonce = startSignIn(impl, "oauth");
    return jsonReply(
        200, {{"auth_url", confirmPage(impl, nonce) + "?provider=" + provider}, {"nonce", nonce}});
  });
  impl.add("GET", "/api/auth/oauth/poll", Access::open,
           [](Impl& impl, Call& call) { return pollSignIn(impl, call, "oauth"); });

  // In the Telegram flow the confirm page is returned as bot_url.
  impl.add("POST", "/api/auth/tg/start", Access::open, [](Impl& impl, Call&) {
    const std::string nonce = startSignIn(impl, "tg");
    return jsonReply(200, {{"bot_url", confirmPage(impl, nonce)}, {"nonce", nonce}});
  });
  impl.add("GET", "/api/auth/tg/poll", Access::open,
           [](Impl& impl, Call& call) { return pollSignIn(impl, call, "tg"); });

  // The TV flow returns only the nonce, so its confirm page address appears only in the log.
  impl.add("POST", "/api/auth/tv/start", Access::open, [](Impl& impl, Call&) {
    return jsonReply(200, {{"nonce", startSignIn(impl, "tv")}});
  });
  impl.add("GET", "/api/auth/tv/poll", Access::open,
           [](Impl& impl, Call& call) { return pollSignIn(impl, call, "tv"); });

  impl.add("POST", "/api/auth/password/reset/request", Access::open, resetRequest);
  impl.add("POST", "/api/auth/password/reset/confirm", Access::open, resetConfirm);
  impl.add("POST", "/api/auth/email/request", Access::account, emailRequest);
  impl.add("POST", "/api/auth/email/confirm", Access::account, emailConfirm);
  // Does nothing except report ok.
  impl.add("POST", "/api/push/unregister", Access::account, [](Impl&, Call&) {
    return jsonReply(200, {{"ok", true}});
  });
}

}  // namespace kivo::devbackend
