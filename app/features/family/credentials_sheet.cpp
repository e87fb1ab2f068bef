/*
 * Shows a family member's login and one-time password in a bottom sheet, along with app download
 * links, a copy-everything button and, when a reset action is given, a password reset button. The
 * constructor builds all the widgets once. rebuildSecrets then sets what shows from _password and
 * _resetting and is called again after each change. Copy notices and link failures go through a
 * MessageBar created last. reset awaits the supplied action and replaces the login and password
 * with its result.
 */
#include "app/features/family/credentials_sheet.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/message_bar.h"
#include "app/core/services/clipboard.h"
#include "app/core/services/link_opener.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/cred_field.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/labels.h"
#include "app/features/family/family_screen_util.h"
#include "app/features/family/family_widgets.h"

namespace kivo {

namespace {

}  // namespace

CredentialsSheet::CredentialsSheet(engine::DesktopFacilities& desktop, const QString& label,
                                   const QString& login, std::optional<QString> password,
                                   ResetAction onReset, std::vector<FamilyDownload> downloads,
                                   QWidget* parent)
    : BottomSheet(QString(), parent),
      _desktop(desktop),
      _login(login),
      _password(std::move(password)),
      _onReset(std::move(onReset)),
      _downloads(std::move(downloads)) {
  setObjectName("credentialsSheet");
  setLook({.radius = 24, .handle = {40, 4}, .belowHandle = 16, .side = 20, .fullHeight = true});
  QVBoxLayout* column = contentLayout();
  column->setSpacing(12);

  QLabel* title = plainLabel(QStringLiteral("Доступ для ") + label, theme::kSheetTitle, this);
  title->setObjectName("credentialsTitle");
  column->addWidget(title);
  column->addWidget(mutedLabel(
      QStringLiteral("Отправьте эти данные близкому. Он установит приложение Kivo, войдёт по "
                     "логину и паролю и нажмёт «Подключить» — Telegram не нужен."),
      theme::kBodySmall, this));

  _loginField = new CredField(QStringLiteral("Логин"), _login, this);
  _loginField->setObjectName("credLogin");
  connect(_loginField, &QAbstractButton::clicked, this,
          [this] { copy(_login, QStringLiteral("Логин"), false); });
  column->addWidget(_loginField);

  // The password field starts empty; rebuildSecrets fills it only when a password is present.
  _passwordField = new CredField(QStringLiteral("Пароль"), QString(), this);
  _passwordField->setObjectName("credPassword");
  connect(_passwordField, &QAbstractButton::clicked, this, [this] {
    // Only the password goes through copySensitiveText; the login and the links use copyText.
    if (_password) copy(*_password, QStringLiteral("Пароль"), true);
  });
  column->addWidget(_passwordField);

  auto* note = new GlassCard(this, 12);
  note->setObjectName("oneTimeNote");
  note->setBorderColor(theme::hairline());
  note->contentLayout()->addWidget(
      mutedLabel(QStringLiteral("Пароль показывается один раз — при создании. Если он потерян, "
                                "сбросьте, чтобы задать новый."),
                 theme::kBodySmall, note));
  _oneTimeNote = note;
  column->addWidget(note);

  column->addSpacing(4);
  column->addWidget(plainLabel(QStringLiteral("Где скачать приложение"), theme::kHeading, this));
  column->addWidget(mutedLabel(
      QStringLiteral("У человека нет Telegram — отправьте ему ссылку для его устройства."),
      theme::kBodySmall, this));
  for (size_t i = 0; i < _downloads.size(); ++i) {
    const FamilyDownload& d = _downloads[i];
    auto* row = new DownloadRow(d.iconName, d.label, this);
    // Rows are named by position, e.g. "download0" and "download0Copy" for the first one.
    row->setObjectName(QStringLiteral("download%1").arg(i));
    row->copyButton()->setObjectName(QStringLiteral("download%1Copy").arg(i));
    // Each row's lambdas capture their own copy of the link.
    const QString link = d.link;
    connect(row, &QAbstractButton::clicked, this, [this, link] { openUrl(link); });
    connect(row, &DownloadRow::copyRequested, this,
            [this, link] { copy(link, QStringLiteral("Ссылка"), false); });
    column->addWidget(row);
  }

  column->addSpacing(4);
  auto* copyAll = new GradientButton(QStringLiteral("Скопировать всё для отправки"), this);
  copyAll->setObjectName("copyAll");
  copyAll->setIconName(QStringLiteral("share"));
  copyAll->setOnPressed([this] { this->copyAll(); });
  column->addWidget(copyAll);
  _copyAll = copyAll;

  // The reset button exists only with a reset action. Otherwise _resetButton stays null, and
  // rebuildSecrets checks for that.
  if (_onReset) {
    _resetButton = new FlatButton(theme::quietButton(), QString(), this);
    _resetButton->setObjectName("resetPassword");
    column->addWidget(_resetButton);
  }
  rebuildSecrets();
  // notify raises the bar before each message, so it shows above the sheet's content.
  _messages = new MessageBar(this);
}

void CredentialsSheet::rebuildSecrets() {
  _loginField->setValue(_login);
  // With a password, the field and copy-all are shown and the one-time note is hidden. Without
  // one, it is the reverse.
  _passwordField->setVisible(_password.has_value());
  if (_password) _passwordField->setValue(*_password);
  _oneTimeNote->setVisible(!_password.has_value());
  _copyAll->setVisible(_password.has_value());
  if (_resetButton != nullptr) {
    _resetButton->setText(_resetting ? QStringLiteral("Сброс…")
                                      : QStringLiteral("Сбросить пароль"));
    // During a reset the button gets an empty action, so it cannot start a second reset.
    if (_resetting) {
      _resetButton->setAction({});
    } else {
      _resetButton->setAction([this] { reset(); });
    }
  }
  updateGeometry();
}

void CredentialsSheet::notify(const QString& text, bool error) {
  // Messages are dropped once the sheet has finished.
  if (isFinished()) return;
  _messages->raise();
  _messages->showText(text, error);
}

void CredentialsSheet::copy(const QString& text, const QString& label, bool sensitive) {
  if (sensitive) {
    copySensitiveText(text);
  } else {
    copyText(text);
  }
  notify(label + QStringLiteral(" скопирован"), false);
}

void CredentialsSheet::copyAll() {
  // Without a password nothing is copied; the copy-all button is hidden in that state anyway.
  if (!_password) return;
  copySensitiveText(familyShareText(_downloads, _login, *_password));
  notify(QStringLiteral("Всё для отправки скопирован"), false);
}

void CredentialsSheet::openUrl(const QString& link) {
  bool opened = false;
  try {
    opened = openLink(_desktop, link);
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("family download link failed: ") + e.what(), kFamilyLogTag);
  }
  // Both a false return and a thrown exception lead here; the exception is logged first.
  if (!opened) notify(QString::fromUtf8(kLinkRefusedText), true);
}

QCoro::Task<void> CredentialsSheet::reset() {
  if (!_onReset || _resetting) co_return;
  QPointer<CredentialsSheet> self(this);
  _resetting = true;
  rebuildSecrets();
  std::exception_ptr failure;
  try {
    // The action is copied into the coroutine, so the awaited call runs its own copy.
    ResetAction action = _onReset;
    FamilySlotCredentials creds = co_await action();
    // If the sheet is gone or finished, the result is not applied.
    if (!self || self->isFinished()) co_return;
    // An empty login keeps the old one. The password is replaced, or cleared when none comes back,
    // which hides the field and shows the one-time note.
    if (!creds.login.empty()) _login = QString::fromStdString(creds.login);
    _password = creds.password ? std::optional<QString>(QString::fromStdString(*creds.password))
                               : std::nullopt;
  } catch (...) {
    // Every exception is caught and kept, then reported after the self check below.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    notify(failureText(failure, "family password reset", kFamilyLogTag), true);
  }
  // _resetting is cleared after success and after failure alike, so the reset button gets its
  // action back.
  _resetting = false;
  if (!isFinished()) rebuildSecrets();
}

}  // namespace kivo
