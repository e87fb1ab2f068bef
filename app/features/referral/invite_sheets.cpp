/*
 * Builds the referral page's three overlays and awaits each through the overlay host: an e-mail
 * dialog that checks the address before letting it through, a bottom sheet with a created invite's
 * login, password and access text, and a dialog with a reset password. The e-mail dialog and its
 * confirm callback share the accepted address through a shared string, which the caller reads only
 * after the dialog returns the "create" key. Passwords and the access text are copied through
 * copySensitiveText, the login through copyText.
 */
#include "app/features/referral/invite_sheets.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "app/core/base/settings.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/services/clipboard.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/cred_field.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/qs.h"
#include "app/core/widgets/text_link.h"
#include "app/features/referral/invite_screen.h"

namespace kivo {

namespace {

QCoro::Task<bool> checkAddress(QPointer<AppTextField> field, QPointer<QLabel> error,
                               std::shared_ptr<QString> accepted) {
  // The field and label belong to the dialog body; the guarded pointers turn a body that is
  // already gone into a plain refusal.
  if (!field || !error) co_return false;
  const QString text = field->text().trimmed();
  if (!isInviteEmail(text)) {
    error->setText(QStringLiteral("Введите корректный email"));
    error->show();
    co_return false;
  }
  *accepted = text;
  co_return true;
}

// Wraps the body in a two-button dialog; the keys "cancel" and "create" are what
// showNewInviteDialog compares against, so renaming one here must be matched there.
DecisionDialog* newInviteDialog(QWidget* body, AppTextField* field, QLabel* error,
                                std::shared_ptr<QString> accepted) {
  QPointer<AppTextField> fieldRef(field);
  QPointer<QLabel> errorRef(error);
  DialogSpec spec;
  spec.title = QStringLiteral("Пригласить друга");
  spec.buttons = {{QStringLiteral("cancel"), QStringLiteral("Отмена"), DialogButtonRole::dismiss},
                  {QStringLiteral("create"), QStringLiteral("Создать"), DialogButtonRole::confirm}};
  spec.objectName = QStringLiteral("newInviteDialog");
  // Captures copies of the guarded pointers and of the shared_ptr, so the result string lives as
  // long as the dialog keeps the callback; the button key passed in is ignored.
  spec.onConfirm = [fieldRef, errorRef, accepted](QString) {
    return checkAddress(fieldRef, errorRef, accepted);
  };
  return new DecisionDialog(std::move(spec), body);
}

// Single-button dialog around the password label; its key "copy" is the one showNewPasswordDialog
// tests.
DecisionDialog* newPasswordDialog(QWidget* body) {
  DialogSpec spec;
  spec.title = QStringLiteral("Новый пароль");
  spec.buttons = {
      {QStringLiteral("copy"), QStringLiteral("Копировать"), DialogButtonRole::confirm}};
  spec.objectName = QStringLiteral("newPasswordDialog");
  return new DecisionDialog(std::move(spec), body);
}

// Full-height sheet for a created access: a title with the address, the bonus text, tappable login
// and password rows, a one-time-password warning, and two actions that both copy the whole access
// text. The text is built once, in the initializer, from the credentials and the current settings.
class InviteCredentialsSheet final : public BottomSheet {
 public:
  InviteCredentialsSheet(const QString& email, const InviteCredentials& credentials)
      : _text(inviteAccessText(credentials, Settings::current())) {
    setObjectName("inviteCredentialsSheet");
    setLook({.radius = 24,
             .handle = {40, 4},
             .belowHandle = 16,
             .top = 16,
             .side = 20,
             .bottom = 20,
             .fullHeight = true});
    QVBoxLayout* layout = contentLayout();
    layout->setSpacing(12);
    auto* title = plainLabel(QStringLiteral("Доступ отправлен на ") + email, theme::kTitle, this);
    title->setObjectName("sheetTitle");
    setTextColor(title, theme::text());
    layout->addWidget(title);
    // arg fills %1 with the bonus day count from the credentials, e.g. 7 gives "… получите 7 дней
    // в подарок."
    layout->addWidget(mutedLabel(
        QStringLiteral("Логин, пароль и инструкция ушли другу на почту. Можно поделиться этими "
                       "данными и напрямую. После того как друг оформит подписку — вы оба "
                       "получите %1 дней в подарок.")
            .arg(credentials.bonusDays),
        theme::kBodySmall, this));
    // The last argument picks the clipboard path: the login is copied as plain text, the password
    // as a secret.
    addRow(QStringLiteral("Логин"), qs(credentials.login), "credLogin", false);
    addRow(QStringLiteral("Пароль"), qs(credentials.password), "credPassword", true);
    auto* once = mutedLabel(QStringLiteral("Пароль показывается один раз. Если он потерян "
                                           "— сбросьте его в списке приглашённых."),
                            theme::kCaption, this);
    setTextColor(once, theme::warning());
    layout->addWidget(once);
    auto* share = new GradientButton(QStringLiteral("Поделиться"), this);
    share->setObjectName("shareAccess");
    share->setIconName(QStringLiteral("share"));
    // The text holds the password: on the desktop sharing means the clipboard, so it goes there
    // marked as a secret rather than through the plain share facility.
    share->setOnPressed([this] {
      copySensitiveText(_text);
      showMessage(this, QStringLiteral("Данные для входа скопированы — отправьте их другу"));
    });
    layout->addWidget(share);
    auto* copyAll = new TextLink(QStringLiteral("Скопировать всё"), this);
    copyAll->setObjectName("copyAll");
    connect(copyAll, &QAbstractButton::clicked, this, [this] {
      copySensitiveText(_text);
      showMessage(this, QStringLiteral("Скопировано"));
    });
    layout->addWidget(copyAll, 0, Qt::AlignHCenter);
    // The sheet covers the page: its confirmations show on a bar of its own.
    _messages = new MessageBar(this);
  }


  const QString& accessText() const { return _text; }

 private:
  // Each row copies the value it captured, so clicks keep working after the credentials object
  // passed to the constructor is gone; the message names the field, e.g. "Логин скопирован".
  void addRow(const QString& label, const QString& value, const char* name, bool secret) {
    auto* row = new CredField(label, value, this);
    row->setObjectName(name);
    connect(row, &QAbstractButton::clicked, this, [this, label, value, secret] {
      if (secret) {
        copySensitiveText(value);
      } else {
        copyText(value);
      }
      showMessage(this, label + QStringLiteral(" скопирован"));
    });
    contentLayout()->addWidget(row);
  }

  // The access text, password included; both actions in this sheet copy it through
  // copySensitiveText.
  QString _text;
  MessageBar* _messages = nullptr;
};

}  // namespace

// The body is built without a parent and handed to the dialog; the error label stays hidden until
// checkAddress fills and shows it.
QCoro::Task<std::optional<QString>> showNewInviteDialog(OverlayHost& host) {
  auto* body = new QWidget();
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(mutedLabel(QStringLiteral("Укажите email друга — на него придут "
                                              "логин, пароль и инструкция по установке."),
                               theme::kBodySmall, body));
  auto* field = new AppTextField(AppTextField::Options{.hint = QStringLiteral("Email друга"),
                                                       .iconName = QStringLiteral("mail"),
                                                       .inputHints = Qt::ImhEmailCharactersOnly},
                                 body);
  field->setObjectName("inviteEmailField");
  layout->addWidget(field);
  auto* error = plainLabel(QString(), theme::kBodySmallMedium, body);
  error->setObjectName("inviteEmailError");
  setTextColor(error, theme::formError());
  error->hide();
  layout->addWidget(error);

  // Shared between this coroutine and the dialog's confirm callback, so the accepted address
  // outlives the dialog once showFor returns.
  auto accepted = std::make_shared<QString>();
  auto* dialog = newInviteDialog(body, field, error, accepted);
  std::optional<QString> key = co_await host.showFor<QString>(dialog);
  // Any key other than "create" gives nullopt, including an empty optional from a dismissal; a
  // "create" key means checkAddress already accepted and stored the address.
  if (key != QStringLiteral("create")) co_return std::nullopt;
  QString address = *accepted;
  co_return address;
}

// The sheet is handed to the host; the coroutine resumes when the sheet closes and ignores its
// result.
QCoro::Task<void> showInviteCredentialsSheet(OverlayHost& host, QString email,
                                             InviteCredentials credentials) {
  auto* sheet = new InviteCredentialsSheet(email, credentials);
  co_await showBottomSheet<bool>(host, sheet);
}

// The password is shown as selectable text so it can also be copied by hand; only the "copy" key
// triggers the secret copy, a dismissal copies nothing.
QCoro::Task<void> showNewPasswordDialog(OverlayHost& host, QString password) {
  auto* value = plainLabel(password, theme::kNewPassword, nullptr, false);
  value->setObjectName("newPassword");
  value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setTextColor(value, theme::text());
  auto* dialog = newPasswordDialog(value);
  std::optional<QString> key = co_await host.showFor<QString>(dialog);
  if (key == QStringLiteral("copy")) copySensitiveText(password);
}

}  // namespace kivo
