#include "app/features/auth/reset_password_sheet.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/core/api/api_service.h"
#include "app/core/providers.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/controls.h"
#include "app/core/widgets/gradient_button.h"
#include "app/features/auth/login_parts.h"

namespace kivo {
namespace {

constexpr int kMinPasswordLength = 8;
// Room under the form; a desktop has no on-screen keyboard to rise above.
constexpr int kBottomPadding = 20;

AppTextField::Options fieldOptions(const QString& hint, const QString& icon, bool obscure = false) {
  AppTextField::Options options;
  options.hint = hint;
  options.iconName = icon;
  options.obscure = obscure;
  return options;
}

void colourAsError(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, theme::formError());
  label->setPalette(palette);
}

}  // namespace

QString ResetPasswordSheet::explanationFor(bool codeSent, const std::optional<QString>& channel) {
  const QString bot = QString::fromUtf8(kResetBotHandle);
  if (!codeSent) {
    return QStringLiteral(
        "Введите логин, ID или email. Код придёт на привязанную почту, а если её нет — в "
        "Telegram (наш бот).");
  }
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

ResetPasswordSheet::ResetPasswordSheet(Container& container, const QString& initialIdentifier,
                                       QWidget* parent)
    : BottomSheet(QStringLiteral("Сброс пароля"), parent), _container(container) {
  setObjectName("resetPasswordSheet");
  QVBoxLayout* form = contentLayout();
  form->setSpacing(12);
  form->setContentsMargins(form->contentsMargins().left(), form->contentsMargins().top(),
                           form->contentsMargins().right(), kBottomPadding);

  _explanation = plainLabel(explanationFor(false, std::nullopt), 14, 400, this);
  _explanation->setObjectName("resetExplanation");
  form->addWidget(_explanation);

  _id = new AppTextField(fieldOptions(QStringLiteral("Логин или email"), "person"), this);
  _id->setObjectName("resetIdentifier");
  _id->setText(initialIdentifier);
  form->addWidget(_id);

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

  _error = plainLabel(QString(), 13, 500, this);
  _error->setObjectName("resetError");
  colourAsError(_error);
  form->addWidget(_error);

  _main = new GradientButton(QString(), this);
  _main->setObjectName("resetMain");
  _main->setOnPressed([this] {
    if (_busy) return;
    if (_codeSent) {
      _confirm();
    } else {
      _request();
    }
  });
  form->addWidget(_main);

  _changeIdentifier = new TextLink(QStringLiteral("Изменить логин/email"), this);
  _changeIdentifier->setObjectName("resetChangeIdentifier");
  connect(_changeIdentifier, &QAbstractButton::clicked, this, [this] { changeIdentifier(); });
  form->addWidget(_changeIdentifier, 0, Qt::AlignHCenter);

  render();
}

void ResetPasswordSheet::render() {
  _explanation->setText(explanationFor(_codeSent, _channel));
  _id->setEnabled(!_codeSent && !_busy);
  _code->setVisible(_codeSent);
  _newPassword->setVisible(_codeSent);
  _code->setEnabled(!_busy);
  _newPassword->setEnabled(!_busy);
  _error->setVisible(_errorText.has_value());
  _error->setText(_errorText.value_or(QString()));
  _main->setText(_codeSent ? QStringLiteral("Сменить пароль") : QStringLiteral("Отправить код"));
  _main->setLoading(_busy);
  _changeIdentifier->setVisible(_codeSent);
  _changeIdentifier->setEnabled(!_busy);
  // The sheet grows with its stage; its host places it anew on a layout request.
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void ResetPasswordSheet::changeIdentifier() {
  if (_busy) return;
  _codeSent = false;
  render();
}

QCoro::Task<void> ResetPasswordSheet::_request() {
  const QString identifier = _id->text().trimmed();
  if (identifier.isEmpty()) {
    _errorText = QStringLiteral("Введите логин или email");
    render();
    co_return;
  }
  _busy = true;
  _errorText.reset();
  render();
  QPointer<ResetPasswordSheet> self(this);
  std::optional<QString> failure;
  std::optional<std::string> channel;
  try {
    std::shared_ptr<ApiService> api = _container.read(apiServiceProvider);
    channel = co_await api->passwordResetRequest(identifier.toStdString());
  } catch (...) {
    failure = login_parts::failureText(std::current_exception(), "password reset request");
  }
  if (!self) co_return;
  if (failure) {
    _errorText = failure;
  } else {
    _codeSent = true;
    _channel = channel ? std::optional<QString>(QString::fromStdString(*channel)) : std::nullopt;
    _code->deleteLater();
    // The hint names where the code went, so the field is rebuilt for the channel.
    auto* code = new AppTextField(fieldOptions(codeHintFor(_channel), "pin"), this);
    code->setObjectName("resetCode");
    code->setText(_code->text());
    code->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    contentLayout()->replaceWidget(_code, code);
    _code = code;
  }
  _busy = false;
  render();
}

QCoro::Task<void> ResetPasswordSheet::_confirm() {
  const QString identifier = _id->text().trimmed();
  const QString code = _code->text().trimmed();
  const QString newPassword = _newPassword->text();
  if (code.isEmpty() || newPassword.toUcs4().size() < kMinPasswordLength) {
    _errorText = QStringLiteral("Код и новый пароль (от 8 символов)");
    render();
    co_return;
  }
  _busy = true;
  _errorText.reset();
  render();
  QPointer<ResetPasswordSheet> self(this);
  std::optional<QString> failure;
  std::string token;
  try {
    std::shared_ptr<ApiService> api = _container.read(apiServiceProvider);
    token = co_await api->passwordResetConfirm(identifier.toStdString(), code.toStdString(),
                                               newPassword.toStdString());
  } catch (...) {
    failure = login_parts::failureText(std::current_exception(), "password reset");
  }
  // A sheet dismissed meanwhile keeps the user where they were.
  if (!self || self->isFinished()) co_return;
  if (!failure) {
    _busy = false;
    finish(std::any(token));
    co_return;
  }
  _errorText = failure;
  _busy = false;
  render();
}

}  // namespace kivo
