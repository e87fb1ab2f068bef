// The local pages that stand in for the browser, Telegram and the phone during sign-in.

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

// Maps the sign-in kind to the page title. "tg" and "tv" have their own titles, and every other
// kind, including "oauth", gets the browser one.
std::string kindTitle(const std::string& kind) {
  if (kind == "tg") return "Вход через Telegram";
  if (kind == "tv") return "Вход на телевизоре";
  return "Вход через браузер";
}

// The page shows one of three states: rejected, confirmed (with the login), or still open. While
// open it offers one confirm button per sample account plus a separate reject form, and both forms
// post to the same /dev/confirm/{nonce} address.
std::string confirmForm(const std::string& nonce, const PendingSignIn& pending) {
  if (pending.rejected) return "<p>Вход отклонён. Окно можно закрыть.</p>";
  if (pending.login) {
    return "<p>Вход подтверждён как <b>" + htmlEscape(*pending.login) +
           "</b>. Вернитесь в приложение.</p>";
  }
  std::string buttons;
  for (const auto& a : DevBackend::sampleAccounts()) {
    buttons += "<button name=\"login\" value=\"" + htmlEscape(a.login) + "\" id=\"confirm-" +
               htmlEscape(a.login) + "\">Подтвердить как " + htmlEscape(a.login) + "</button><br>";
  }
  // The nonce is escaped because it comes from the request path.
  const std::string action = "/dev/confirm/" + htmlEscape(nonce);
  return "<p>Приложение Kivo просит разрешения войти в аккаунт.</p>"
         "<form method=\"post\" action=\"" +
         action + "\">" + buttons + "</form><form method=\"post\" action=\"" + action +
         "\"><button name=\"action\" value=\"reject\" id=\"reject\">Отклонить</button></form>";
}

}  // namespace

void addConfirmPages(Impl& impl) {
  // Looks up the pending sign-in by the nonce in the path. An unknown nonce gives a 404 page.
  impl.add("GET", "/dev/confirm/{nonce}", Access::control, [](Impl& impl, Call& call) {
    auto it = impl.state.signIns.find(call.params[0]);
    if (it == impl.state.signIns.end()) {
      return htmlReply(404, htmlPage("Вход", "<p>Запрос на вход не найден или устарел.</p>"));
    }
    return htmlReply(200, htmlPage(kindTitle(it->second.kind), confirmForm(it->first, it->second)));
  });

  // Form fields: login=<account> confirms, action=reject declines.
  impl.add("POST", "/dev/confirm/{nonce}", Access::control, [](Impl& impl, Call& call) {
    auto it = impl.state.signIns.find(call.params[0]);
    if (it == impl.state.signIns.end()) {
      return htmlReply(404, htmlPage("Вход", "<p>Запрос на вход не найден или устарел.</p>"));
    }
    PendingSignIn& pending = it->second;
    // A sign-in that is already confirmed or rejected is left unchanged, and the POST just redraws
    // its final state. A second click therefore cannot switch the account or undo a rejection.
    if (!pending.login && !pending.rejected) {
      if (call.query("action") == "reject") {
        pending.rejected = true;
      } else if (AccountRecord* a = impl.state.findAccount(call.query("login"))) {
        pending.login = a->login;
      } else {
        return htmlReply(400, htmlPage("Вход", "<p>Нет такой учётной записи.</p>"));
      }
    }
    return htmlReply(200, htmlPage(kindTitle(pending.kind), confirmForm(it->first, pending)));
  });
}

}  // namespace kivo::devbackend
