/*
 * Implements the two stages of the password-reset sheet on top of CodeSheet. _request sends the
 * identifier. On success it records the channel the backend named and swaps the code field for one
 * hinted for that channel. _confirm checks the code and new password, then finishes the sheet with
 * the returned token. Both start busy through the base, set its error text on failure and call
 * render. renderFields and explanation override the base with what each stage shows.
 */
#include "app/features/auth/reset_password_sheet.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/core/api/api_service.h"
#include "app/core/providers/providers.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/widgets/app_text_field.h"
#include "app/features/auth/sign_in_controls.h"

namespace kivo {
namespace {

// Length is counted in code points through toUcs4, so a character outside the BMP counts once, not
// twice.
constexpr int kMinPasswordLength = 8;
AppTextField::Options fieldOptions(const QString& hint, const QString& icon, bool obscure = false) {
  AppTextField::Options options;
  options.hint = hint;
  options.iconName = icon;
  options.obscure = obscure;
  return options;
}

}  // namespace

// Once the code is sent there are three texts: one for Telegram, one for e-mail, and one naming
// both for any other or missing channel.
QString ResetPasswordSheet::explanationFor(bool codeSent, const std::optional<QString>& channel) {
  const QString bot = QString::fromUtf8(kResetBotHandle);
  if (!codeSent) {
    return QStringLiteral(
        "Введите логин, ID или email. Код придёт на привязанную почту, а если её нет — в "
        "Telegram (наш бот).");
  }
  // An empty optional compares unequal to a string, so a missing channel falls through to the last
  // text.
  if (channel == QStringLiteral("telegram")) {
    return QStringLiteral("Код отправлен в Telegram — откройте чат с ботом ") + bot +
           QStringLiteral(". Введите код и задайте новый пароль.");
  }
  if (channel == QStringLiteral("email")) {
    return QStringLiteral(
        "Мы отправили код на почту, привязанную к аккаунту. Введите его и задайте новый "
        "пароль.");
  }
  return QStringLiteral("Если аккаунт найден, код отправлен на почту или в Telegram-бот ") + bot +
         QStringLiteral(". Не пришёл? Откройте бота, нажмите Start и повторите.");
}

QString ResetPasswordSheet::codeHintFor(const std::optional<QString>& channel) {
  return channel == QStringLiteral("telegram") ? QStringLiteral("Код из Telegram")
                                               : QStringLiteral("Код из письма");
}

// The base receives the title, two button labels and four object names.
ResetPasswordSheet::ResetPasswordSheet(Container& container, const QString& initialIdentifier,
                                       QWidget* parent)
    : CodeSheet(QStringLiteral("Сброс пароля"),
                {QStringLiteral("Сменить пароль"), QStringLiteral("Изменить логин/email")},
                {"resetExplanation", "resetError", "resetMain", "resetChangeIdentifier"}, parent),
      _container(container) {
  setObjectName("resetPasswordSheet");
  QVBoxLayout* form = contentLayout();
  addExplanation();

  AppTextField::Options idOptions = fieldOptions(QStringLiteral("Логин или email"), "person");
  // Enter in this field requests a code only before one was sent, and only while idle.
  idOptions.onSubmitted = [this](const QString&) {
    if (!_codeSent && !_busy) _request();
  };
  _id = new AppTextField(std::move(idOptions), this);
  _id->setObjectName("resetIdentifier");
  _id->setText(initialIdentifier);
  form->addWidget(_id);

  // Until a channel is known, the hint is the e-mail one.
  _code = new AppTextField(fieldOptions(codeHintFor(std::nullopt), "pin"), this);
  _code->setObjectName("resetCode");
  _code->input()->setInputMethodHints(Qt::ImhDigitsOnly);
  form->addWidget(_code);

  AppTextField::Options passwordOptions =
      fieldOptions(QStringLiteral("Новый пароль"), "lock", true);
  passwordOptions.onSubmitted = [this](const QString&) {
    if (!_busy) _confirm();
  };
  _newPassword = new AppTextField(std::move(passwordOptions), this);
  _newPassword->setObjectName("resetNewPassword");
  form->addWidget(_newPassword);

  addControls();
  render();
}

QString ResetPasswordSheet::explanation() const { return explanationFor(_codeSent, _channel); }

void ResetPasswordSheet::renderFields() {
  // The identifier is locked once a code has been sent; the code and new-password fields appear
  // only then.
  _id->setEnabled(!_codeSent && !_busy);
  _code->setVisible(_codeSent);
  _newPassword->setVisible(_codeSent);
  _code->setEnabled(!_busy);
  _newPassword->setEnabled(!_busy);
}

QCoro::Task<void> ResetPasswordSheet::_request() {
  const QString identifier = _id->text().trimmed();
  if (identifier.isEmpty()) {
    showError(QStringLiteral("Введите логин или email"));
    co_return;
  }
  beginBusy();
  QPointer<ResetPasswordSheet> self(this);
  std::optional<QString> failure;
  std::optional<std::string> channel;
  try {
    std::shared_ptr<ApiService> api = _container.read(apiServiceProvider);
    channel = co_await api->passwordResetRequest(identifier.toStdString());
  } catch (...) {
    failure = failureText(std::current_exception(), "password reset request", "AUTH");
  }
  if (!self) co_return;
  if (failure) {
    // The error is stored for render to show, and the stage does not advance.
    _errorText = failure;
  } else {
    _codeSent = true;
    _channel = channel ? std::optional<QString>(QString::fromStdString(*channel)) : std::nullopt;
    // deleteLater keeps the old field alive for the text copy and the replaceWidget call just
    // below.
    _code->deleteLater();
    // The hint names where the code went, so the field is rebuilt for the channel.
    auto* code = new AppTextField(fieldOptions(codeHintFor(_channel), "pin"), this);
    code->setObjectName("resetCode");
    code->setText(_code->text());
    code->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    // replaceWidget hands back the layout item that held the old field. The item is deleted here,
    // while the widget itself goes later.
    delete contentLayout()->replaceWidget(_code, code);  // the old field's item is ours
    _code = code;
  }
  _busy = false;
  render();
}

QCoro::Task<void> ResetPasswordSheet::_confirm() {
  const QString identifier = _id->text().trimmed();
  const QString code = _code->text().trimmed();
  const QString newPassword = _newPassword->text();
  // For example, a seven-character password is refused before any request, and so is an empty
  // code.
  if (code.isEmpty() || newPassword.toUcs4().size() < kMinPasswordLength) {
    showError(QStringLiteral("Код и новый пароль (от 8 символов)"));
    co_return;
  }
  beginBusy();
  QPointer<ResetPasswordSheet> self(this);
  std::optional<QString> failure;
  std::string token;
  try {
    std::shared_ptr<ApiService> api = _container.read(apiServiceProvider);
    token = co_await api->passwordResetConfirm(identifier.toStdString(), code.toStdString(),
                                               newPassword.toStdString());
  } catch (...) {
    failure = failureText(std::current_exception(), "password reset", "AUTH");
  }
  // A sheet dismissed meanwhile keeps the user where they were.
  if (!self || self->isFinished()) co_return;
  if (!failure) {
    _busy = false;
    // The token is passed as a std::string inside std::any, which becomes the sheet's result.
    finish(std::any(token));
    co_return;
  }
  // On failure the sheet stays open, showing the error with its fields editable again.
  _errorText = failure;
  _busy = false;
  render();
}

}  // namespace kivo
