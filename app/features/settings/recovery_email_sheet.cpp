/*
 * Drives the sheet that binds or changes the account's e-mail in two stages: a request sends a
 * code to the entered address, then a confirmation checks the code, reloads the account and
 * finishes the sheet with true. The sheet reads the account from the container and follows it for
 * the title; the submit keys and the later link check _codeSent and _busy, so each starts only its
 * own stage's action while nothing is in flight. The nudge form adds a later link that stores a
 * snooze end in preferences, and shouldNudgeRecoveryEmail compares that end with the clock.
 */
#include "app/features/settings/recovery_email_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/state/time_source.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/text_link.h"

namespace kivo {
namespace {

// Codes shorter than this, counted in code points after trimming, are refused before any call;
// e.g. "123" is refused, "1234" goes on.
constexpr int kMinCodeLength = 4;
constexpr const char* kLogTag = "EMAIL";

// Empty when there is no account, no e-mail or only blanks, so all three count as unbound.
QString trimmedEmailOf(const std::optional<Account>& account) {
  if (!account || !account->email) return {};
  return QString::fromStdString(*account->email).trimmed();
}

// Empty whenever the provider holds no value yet, e.g. while the account is still loading.
std::optional<Account> loadedAccount(Container& container) {
  const AsyncValue<Account> value = container.read(accountProvider);
  if (!value.hasValue()) return std::nullopt;
  return value.value();
}

// None when `call` succeeds; else what the sheet shows: the backend's words, or the failure's.
template <class T>
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<T> call, const char* step,
                                              QString fallback) {
  // An API error gives failureText's wording; any other standard exception is logged with the step
  // name and also passed through failureText; anything else gives the caller's fallback text.
  try {
    co_await std::move(call);
  } catch (const ApiException& e) {
    co_return failureText(e);
  } catch (const std::exception& e) {
    LogStore::i().add(std::string(step) + " failed: " + e.what(), kLogTag);
    co_return failureText(e);
  } catch (...) {
    co_return fallback;
  }
  co_return std::nullopt;
}

// Failures, reported or thrown, are only logged; nothing reaches the sheet, which does not await
// this.
QCoro::Task<void> saveSnooze(std::shared_ptr<PreferencesStore> prefs, int64_t until) {
  try {
    const bool saved = co_await writeSetting(*prefs, settings::recoveryEmailSnoozeUntil, until);
    if (!saved) LogStore::i().add("e-mail nudge snooze not saved", kLogTag);
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("e-mail nudge snooze not saved: ") + e.what(), kLogTag);
  }
}

}  // namespace

bool matchesEmailPattern(const QString& text) {
  // \s stands for every Unicode blank here, not only the ASCII ones.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(text).hasMatch();
}

// An account with an e-mail is never nudged; otherwise the nudge returns once the clock, in
// milliseconds since the epoch, reaches the stored snooze end.
bool shouldNudgeRecoveryEmail(Container& container, const Account& account) {
  if (!trimmedEmailOf(account).isEmpty()) return false;
  const std::shared_ptr<PreferencesStore> prefs = container.read(sharedPrefsProvider);
  const int64_t until = readSetting(*prefs, settings::recoveryEmailSnoozeUntil);
  return TimeSource::current().now().toMSecsSinceEpoch() >= until;
}

// A dismissal without a result counts as false, the same as the later link.
QCoro::Task<bool> showRecoveryEmailSheet(AppContext& ctx, bool nudge) {
  auto* sheet = new RecoveryEmailSheet(ctx.container, nudge);
  const std::optional<bool> confirmed = co_await showBottomSheet<bool>(ctx.overlays, sheet);
  co_return confirmed.value_or(false);
}

QString RecoveryEmailSheet::titleFor(const std::optional<Account>& account) {
  return trimmedEmailOf(account).isEmpty() ? QStringLiteral("Привяжите почту")
                                           : QStringLiteral("Почта аккаунта");
}

QString RecoveryEmailSheet::explanationFor(bool codeSent, bool nudge, const QString& pendingEmail) {
  if (codeSent) {
    return QStringLiteral("Мы отправили код на ") + pendingEmail +
           QStringLiteral(". Введите его ниже, чтобы подтвердить, что почта ваша.");
  }
  if (nudge) {
    return QStringLiteral(
        "Привяжите почту к аккаунту — на неё можно войти и получить код для сброса пароля. Для "
        "подтверждения пришлём код.");
  }
  return QStringLiteral(
      "Это почта вашего аккаунта: по ней вход и коды для сброса пароля. Чтобы сменить — "
      "подтвердите новый адрес кодом.");
}

// The title is computed from the account as loaded at construction; the watcher below keeps it
// current afterwards.
RecoveryEmailSheet::RecoveryEmailSheet(Container& container, bool nudge, QWidget* parent)
    : CodeSheet(titleFor(loadedAccount(container)),
                {QStringLiteral("Подтвердить"), QStringLiteral("Изменить адрес")},
                {"recoveryExplanation", "recoveryError", "recoveryMain", "recoveryChangeAddress"},
                parent),
      _container(container),
      _nudge(nudge),
      _watcher(new ViewWatcher(container, this)) {
  setObjectName("recoveryEmailSheet");
  QVBoxLayout* form = contentLayout();

  // The title follows the account while the sheet is open (it may still be loading).
  _title = findChild<QLabel*>(QStringLiteral("sheetTitle"));
  _watcher->watch(accountProvider, [this] {
    if (_title) _title->setText(titleFor(loadedAccount(_container)));
  });

  setTextColor(addExplanation(), theme::subtitle());

  AppTextField::Options emailOptions;
  emailOptions.hint = QStringLiteral("name@example.com");
  emailOptions.iconName = QStringLiteral("mail");
  emailOptions.inputHints = Qt::ImhEmailCharactersOnly;
  // Enter in the address field starts a request only in the first stage and only while idle.
  emailOptions.onSubmitted = [this](const QString&) {
    if (!_codeSent && !_busy) _request();
  };
  _email = new AppTextField(std::move(emailOptions), this);
  _email->setObjectName("recoveryEmail");
  // Taken once from the account already loaded; nothing waits for a load.
  if (auto account = loadedAccount(container); account && account->email) {
    _email->setText(QString::fromStdString(*account->email));
  }
  form->addWidget(_email);

  AppTextField::Options codeOptions;
  codeOptions.hint = QStringLiteral("Код из письма");
  codeOptions.iconName = QStringLiteral("lock");
  codeOptions.inputHints = Qt::ImhDigitsOnly;
  // Enter in the code field confirms only after a code was sent and only while idle.
  codeOptions.onSubmitted = [this](const QString&) {
    if (_codeSent && !_busy) _confirm();
  };
  _code = new AppTextField(std::move(codeOptions), this);
  _code->setObjectName("recoveryCode");
  form->addWidget(_code);

  addControls();

  _laterLink = new TextLink(QStringLiteral("Позже"), this);
  _laterLink->setObjectName("recoveryLater");
  // Ignored while a request or confirmation is in flight.
  connect(_laterLink, &QAbstractButton::clicked, this, [this] {
    if (!_busy) _later();
  });
  form->addWidget(_laterLink, 0, Qt::AlignHCenter);

  // First render with _codeSent false: the address field is enabled and the code field hidden.
  render();
}

QString RecoveryEmailSheet::explanation() const {
  return explanationFor(_codeSent, _nudge, _pendingEmail);
}

// The address is editable only before a code is sent; the later link shows only in the nudge's
// first stage.
void RecoveryEmailSheet::renderFields() {
  _email->setEnabled(!_codeSent && !_busy);
  _code->setVisible(_codeSent);
  _code->setEnabled(!_busy);
  _laterLink->setVisible(_nudge && !_codeSent);
  _laterLink->setEnabled(!_busy);
}

// Clears the code entry and the error text so the next stage starts empty.
void RecoveryEmailSheet::onChangeStage() {
  _code->setText(QString());
  _errorText.reset();
}

QCoro::Task<void> RecoveryEmailSheet::_request() {
  // Trimmed and lower-cased before validation; this form is the one the code is requested for and
  // kept as _pendingEmail.
  const QString address = _email->text().trimmed().toLower();
  if (!matchesEmailPattern(address)) {
    showError(QStringLiteral("Введите корректный email"));
    co_return;
  }
  beginBusy();
  QPointer<RecoveryEmailSheet> self(this);
  std::shared_ptr<ApiService> api = _container.read(apiServiceProvider);
  const std::optional<QString> failure =
      co_await failureOf(api->emailChangeRequest(address.toStdString()), "e-mail code request",
                         QStringLiteral("Не удалось отправить код"));
  // The sheet may have been destroyed or finished during the call; then no member is touched.
  if (!self || self->isFinished()) co_return;
  if (failure) {
    _errorText = failure;
  } else {
    _codeSent = true;
    _pendingEmail = address;
  }
  _busy = false;
  render();
  // Focus moves to the code field only after a successful request.
  if (_codeSent) _code->input()->setFocus();
}

QCoro::Task<void> RecoveryEmailSheet::_confirm() {
  const QString code = _code->text().trimmed();
  if (code.toUcs4().size() < kMinCodeLength) {
    showError(QStringLiteral("Введите код из письма"));
    co_return;
  }
  beginBusy();
  QPointer<RecoveryEmailSheet> self(this);
  // The container outlives the sheet: a confirmed change reloads the account even when the sheet
  // was dismissed meanwhile.
  Container& container = _container;
  // Confirms against the address the request used, not whatever the field holds now.
  const std::string email = _pendingEmail.trimmed().toStdString();
  std::shared_ptr<ApiService> api = container.read(apiServiceProvider);
  const std::optional<QString> failure =
      co_await failureOf(api->emailChangeConfirm(email, code.toStdString()), "e-mail confirmation",
                         QStringLiteral("Неверный или просроченный код"));
  if (!failure) container.invalidate(accountProvider);
  if (!self || self->isFinished()) co_return;
  _busy = false;
  if (!failure) {
    // A confirmed change finishes with true, which showRecoveryEmailSheet returns to its caller.
    finish(std::any(true));
    co_return;
  }
  _errorText = failure;
  render();
}

void RecoveryEmailSheet::_later() {
  // Snooze end is now plus kRecoveryEmailSnooze in milliseconds; e.g. with now at 1 000 000 ms and
  // a one-hour snooze, until is 4 600 000.
  const int64_t until = TimeSource::current().now().toMSecsSinceEpoch() +
                        std::chrono::milliseconds(kRecoveryEmailSnooze).count();
  std::shared_ptr<PreferencesStore> prefs = _container.read(sharedPrefsProvider);
  // Not awaited: the sheet closes at once.
  saveSnooze(std::move(prefs), until);
  // Finishes with false, the same result a dismissal gives.
  finish(std::any(false));
}

}  // namespace kivo
