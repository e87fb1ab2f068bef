/*
 * Builds the invite page from the referral overview provider and runs the two actions it offers:
 * creating e-mail access for a friend and resetting an invited friend's password. A watcher on the
 * provider, the refresh button and F5 all lead to render, which shows a spinner, an error card or
 * the content. Once content is up, reloads keep it, and new figures replace the list in place. The
 * invite button follows the _inviting flag, which createInvite sets for the whole request and
 * clears at its end. Both coroutines hold the page through a QPointer and stop touching it once it
 * is gone. The free functions build the texts that are shared or copied.
 */
#include "app/features/referral/invite_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/base/settings.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/services/clipboard.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/qs.h"
#include "app/core/widgets/section_title.h"
#include "app/core/widgets/spinner.h"
#include "app/core/widgets/tap_card.h"
#include "app/core/widgets/text_link.h"
#include "app/features/referral/invite_sheets.h"
#include "engine/desktop.h"

namespace kivo {

namespace {

using account::TapCard;

// The label and colour of a friend's status pill.
struct FriendState {
  QString text;
  QColor color;
};

// Only "paid" and "active" have their own look; any other status, including an empty or unknown
// one, shows as waiting in the hint colour.
FriendState friendState(const std::string& status) {
  if (status == "paid") return {QStringLiteral("Оформил"), theme::success()};
  if (status == "active") return {QStringLiteral("Пробный период"), theme::accentLight()};
  return {QStringLiteral("Ожидает"), theme::hint()};
}

// One column of the reward stats, the figure above its caption, both centred. The object name goes
// on the figure label, not on the column.
QWidget* stat(const QString& value, const QString& label, const char* name, QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* number = plainLabel(value, theme::kStatNumber, column, false);
  number->setObjectName(name);
  number->setAlignment(Qt::AlignCenter);
  setTextColor(number, theme::text());
  auto* caption = mutedLabel(label, theme::kCaption, column);
  caption->setAlignment(Qt::AlignCenter);
  layout->addWidget(number);
  layout->addWidget(caption);
  return column;
}

// Cards on this page space their rows 12 px apart.
GlassCard* card(QWidget* parent) {
  auto* c = new GlassCard(parent, 18);
  c->contentLayout()->setSpacing(12);
  return c;
}

// A non-backend failure: the user hears of it, the log keeps the reason.
void reportFailure(QWidget* from, const char* what, const QString& message) {
  // A bare throw rethrows the exception being handled, so this must be called from inside a catch
  // block; outside one, std::terminate is called. A std::exception adds its what() to the log
  // line, "<what> failed: <what()>"; anything else logs only "<what> failed".
  try {
    throw;
  } catch (const std::exception& error) {
    LogStore::i().add(std::string(what) + " failed: " + error.what(), "REFERRAL");
  } catch (...) {
    LogStore::i().add(std::string(what) + " failed", "REFERRAL");
  }
  // from is null when the page has closed and the QPointer was cleared; then the failure is only
  // logged.
  if (from) showMessage(from, message, true);
}

// The button ids are what the dialog answers with. resetInvite goes on only for "reset", so
// "cancel" or a closed dialog leaves the password as it is.
DialogSpec resetDialogSpec(const InvitedFriend& friendInfo) {
  DialogSpec spec;
  spec.title = QStringLiteral("Сбросить пароль?");
  spec.text = QStringLiteral("Будет создан новый пароль для «") + qs(friendInfo.label) +
              QStringLiteral("». Старый перестанет работать. Передайте новый пароль другу.");
  spec.buttons = {{QStringLiteral("cancel"), QStringLiteral("Отмена"), DialogButtonRole::dismiss},
                  {QStringLiteral("reset"), QStringLiteral("Сбросить"), DialogButtonRole::confirm}};
  spec.objectName = QStringLiteral("resetDialog");
  return spec;
}

}  // namespace

bool isInviteEmail(const QString& trimmed) {
  // Unicode blanks (a no-break space pasted from a document) are blanks too.
  static const QRegularExpression pattern(
      QStringLiteral("\\A[^@\\s]+@[^@\\s]+\\.[^@\\s]+\\z"),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(trimmed).hasMatch();
}

// .arg applies to the opening sentence alone, before the link and code are appended, so a % in
// either is left as it is. With bonusDays 7 the text reads "…получим 7 дней в подарок 🎁", then a
// blank line, the link, a blank line and "Промокод: " with the code.
QString referralShareText(const ReferralOverview& overview) {
  return QStringLiteral(
             "Пользуюсь Kivo — быстрый и приватный VPN. Заходи по моей ссылке и "
             "введи промокод при оплате — мы оба получим %1 дней в подарок 🎁\n\n")
             .arg(overview.bonusDays) +
         qs(overview.link) + QStringLiteral("\n\nПромокод: ") + qs(overview.referralCode);
}

QString inviteAccessText(const InviteCredentials& credentials, const Settings& settings) {
  const QString site = QStringLiteral("https://") + qs(settings.downloadHost);
  const QStringList downloads = {
      QStringLiteral("iPhone / iPad / Mac:"),
      QStringLiteral("  1. Установите TestFlight из App Store: ") + qs(settings.testFlightAppUrl),
      QStringLiteral("  2. Откройте Kivo в TestFlight и нажмите «Установить»: ") +
          qs(settings.testFlightInviteUrl),
      QStringLiteral("Android:"),
      QStringLiteral("  Скачайте и установите: ") + site + QStringLiteral("/dl/kivo.apk"),
      QStringLiteral("Windows:"),
      QStringLiteral("  Скачайте и запустите: ") + site + QStringLiteral("/dl/kivo-setup.exe"),
  };
  return QStringLiteral(
             "Приложение Kivo — установи и войди (Telegram не нужен).\n\nГде скачать:\n") +
         downloads.join(u'\n') + QStringLiteral("\n\nВход в приложение:\nЛогин: ") +
         qs(credentials.login) + QStringLiteral("\nПароль: ") + qs(credentials.password) +
         QStringLiteral("\n\nОформи подписку на месяц — %1 дней получишь в подарок.")
             .arg(credentials.bonusDays);
}

// The refresh action and the watcher are set up before the first render, which runs here
// synchronously so the page opens with a face.
InviteScreen::InviteScreen(AppContext& ctx, QWidget* parent)
    : GradientScaffold(QStringLiteral("Пригласить друзей"), parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("InviteScreen");
  // The desktop form of pull-to-refresh: a refresh button and F5.
  auto* refreshButton = new IconButton(QStringLiteral("refresh"), 22, this);
  refreshButton->setObjectName("refresh");
  refreshButton->setToolTip(QStringLiteral("Обновить"));
  connect(refreshButton, &QAbstractButton::clicked, this, &InviteScreen::refresh);
  addAction(refreshButton);
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  // With WidgetWithChildrenShortcut, F5 fires only while focus is on this page or on a widget
  // inside it.
  f5->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f5, &QShortcut::activated, this, &InviteScreen::refresh);

  // Any change of the overview, from refresh or from elsewhere, reaches render through the queued
  // path.
  _watcher->watch(referralOverviewProvider, [this] { scheduleRender(); });
  render();
}

// Only invalidates the provider; the reload and its result come back through the watcher.
void InviteScreen::refresh() { _ctx.container.invalidate(referralOverviewProvider); }

void InviteScreen::scheduleRender() {
  // Faces are replaced from the event loop: the change may come inside a click on the old face.
  if (_renderQueued) return;
  // Changes that arrive before the event loop runs give a single render. The flag is cleared
  // before render, so a change raised by render is not lost.
  _renderQueued = true;
  // With this page as the context object, the call is dropped if the page is deleted before the
  // timer fires.
  QTimer::singleShot(0, this, [this] {
    _renderQueued = false;
    render();
  });
}

void InviteScreen::render() {
  const auto state = _ctx.container.read(referralOverviewProvider);
  QWidget* face = nullptr;
  // The list face is recognised by the object name pageScroll gave it; the spinner and error faces
  // carry other names.
  auto* shownList = _face && _face->objectName() == QLatin1String("inviteContent")
                        ? static_cast<QScrollArea*>(_face)
                        : nullptr;
  if (shownList && state.isLoading()) return;  // the list stays until the new overview arrives
  if (const ReferralOverview* overview = state.valueOrNull()) {
    QWidget* list = content(*overview);
    // With the list already up, the new list widget is swapped inside the existing scroll area, so
    // no new face is made and _face stays the same.
    if (shownList) {
      // The same page, new figures: the reader keeps their place.
      replaceContentInPlace(shownList, list);
      return;
    }
    // First content: a new scroll area becomes the face.
    face = pageScroll(nullptr, "inviteContent");
    replaceContent(static_cast<QScrollArea*>(face), list);
  } else if (state.hasError() && !state.isLoading()) {
    face = new QWidget();
    face->setObjectName("inviteError");
    auto* layout = new QVBoxLayout(face);
    layout->addStretch(1);
    auto* text = plainLabel(QStringLiteral("Не удалось загрузить"), theme::kLoadError, face, false);
    text->setAlignment(Qt::AlignCenter);
    setTextColor(text, theme::text());
    auto* retry = new TextLink(QStringLiteral("Повторить"), face);
    retry->setObjectName("retry");
    connect(retry, &QAbstractButton::clicked, this, &InviteScreen::refresh);
    layout->addWidget(text);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
  } else if (shownList) {
    return;
  } else {
    face = new QWidget();
    face->setObjectName("inviteLoading");
    auto* layout = new QVBoxLayout(face);
    layout->addWidget(new Spinner(28, theme::accent(), face), 0, Qt::AlignCenter);
  }
  if (_face) _face->hide();  // setBody deletes it later
  _face = face;
  setBody(face);
}

// Returns a parentless list, which render either places in a new scroll area or swaps into the one
// already shown.
QWidget* InviteScreen::content(const ReferralOverview& overview) {
  auto* list = new QWidget();
  auto* layout = new QVBoxLayout(list);
  layout->setContentsMargins(theme::kPagePadding, 8, theme::kPagePadding, 24);
  layout->setSpacing(14);

  // Rewards.
  auto* header = card(list);
  header->setObjectName("rewardHeader");
  auto* headline = new QHBoxLayout();
  headline->setSpacing(10);
  headline->addWidget(iconLabel(QStringLiteral("card_giftcard"), 24, theme::accentLight(), header),
                      0, Qt::AlignTop);
  auto* offer = plainLabel(QStringLiteral("Пригласите друга — вы оба получите %1 дней бесплатно")
                               .arg(overview.bonusDays),
                           theme::kCardTitle, header);
  offer->setObjectName("rewardOffer");
  setTextColor(offer, theme::text());
  headline->addWidget(offer, 1);
  header->contentLayout()->addLayout(headline);
  auto* stats = new QHBoxLayout();
  // Three equal columns (stretch 1 each): invited, converted and days earned. The last carries a
  // plus, so 14 gives "+14".
  stats->addWidget(stat(QString::number(overview.invitedCount), QStringLiteral("Приглашено"),
                        "statInvited", header),
                   1);
  stats->addWidget(stat(QString::number(overview.convertedCount), QStringLiteral("Оформили"),
                        "statConverted", header),
                   1);
  stats->addWidget(stat(QStringLiteral("+%1").arg(overview.daysEarned),
                        QStringLiteral("Дней получено"), "statDays", header),
                   1);
  header->contentLayout()->addLayout(stats);
  layout->addWidget(header);

  // Link and promo code.
  auto* linkCard = card(list);
  linkCard->contentLayout()->addWidget(
      account::sectionTitle(QStringLiteral("Ваша ссылка-приглашение"), linkCard));
  // The whole link box is the copy target; the icon beside the link is only a hint.
  auto* linkBox = new TapCard(linkCard, 12, 12);
  linkBox->setObjectName("linkBox");
  linkBox->setFill(theme::pageBackground());
  auto* linkRow = new QHBoxLayout();
  auto* link = new ElidedLabel(linkBox);
  link->setText(qs(overview.link));
  link->setFont(theme::font(theme::kBodySmallMedium));
  link->setObjectName("referralLink");
  setTextColor(link, theme::text());
  linkRow->addWidget(link, 1);
  linkRow->addWidget(iconLabel(QStringLiteral("content_copy"), 18, theme::subtitle(), linkBox));
  linkBox->contentLayout()->addLayout(linkRow);
  const QString linkText = qs(overview.link);
  connect(linkBox, &QAbstractButton::clicked, this, [this, linkText] {
    copyText(linkText);
    showMessage(this, QStringLiteral("Ссылка скопирована"));
  });
  linkCard->contentLayout()->addWidget(linkBox);
  auto* share = new GradientButton(QStringLiteral("Поделиться"), linkCard);
  share->setObjectName("shareLink");
  share->setIconName(QStringLiteral("share"));
  // overview is captured by value, so the share text is built from this render's overview even
  // after the provider has moved on.
  share->setOnPressed([this, overview] { shareLink(overview); });
  linkCard->contentLayout()->addWidget(share);
  layout->addWidget(linkCard);

  // Access by e-mail.
  auto* direct = card(list);
  direct->contentLayout()->addWidget(
      account::sectionTitle(QStringLiteral("Друг без Telegram"), direct));
  direct->contentLayout()->addWidget(mutedLabel(
      QStringLiteral("Укажите email друга — отправим ему логин, пароль и инструкцию. Он войдёт без "
                     "Telegram и оформит подписку; после оплаты вы оба получите %1 дней в подарок.")
          .arg(overview.bonusDays),
      theme::kBodySmall, direct));
  // Created without text; setInviting supplies the text and the press handler.
  auto* invite = new GradientButton(QString(), direct);
  invite->setObjectName("createInvite");
  invite->setIconName(QStringLiteral("person_add"));
  // _inviteButton now points at this render's button. setInviting(_inviting) gives it the state of
  // any invite already in flight: if a refresh rebuilt the list mid-request, it shows "Создаём…"
  // with no handler.
  _inviteButton = invite;
  setInviting(_inviting);
  direct->contentLayout()->addWidget(invite);
  layout->addWidget(direct);

  // Invited friends.
  if (!overview.invited.empty()) {
    auto* friends = card(list);
    friends->setObjectName("invitedList");
    friends->contentLayout()->addWidget(account::sectionTitle(
        QStringLiteral("Приглашённые (%1)").arg(overview.invited.size()), friends));
    for (const InvitedFriend& f : overview.invited) {
      auto* row = new QWidget(friends);
      row->setObjectName("invitedRow");
      auto* rowLayout = new QHBoxLayout(row);
      rowLayout->setContentsMargins(0, 2, 0, 2);
      rowLayout->setSpacing(10);
      rowLayout->addWidget(iconLabel(QStringLiteral("person"), 20, theme::subtitle(), row));
      // An address has no break opportunities: cut it rather than widen the page.
      auto* label = new ElidedLabel(row);
      label->setText(qs(f.label));
      label->setFont(theme::font(theme::kBodyMedium));
      label->setObjectName("friendLabel");
      setPlainToolTip(label, qs(f.label));
      setTextColor(label, theme::text());
      rowLayout->addWidget(label, 1);
      const FriendState st = friendState(f.status);
      auto* pill = plainLabel(st.text, theme::kChip, row, false);
      pill->setObjectName("friendStatus");
      // %1 and %2 take the tinted background and the full text colour in #AARRGGBB form; the
      // second .arg fills %3 with the pill radius.
      pill->setStyleSheet(
          QStringLiteral("background: %1; color: %2; border-radius: %3px; padding: 3px 9px;")
              .arg(theme::withAlpha(st.color, theme::kTintBadge).name(QColor::HexArgb),
                   st.color.name(QColor::HexArgb))
              .arg(theme::kPillRadius));
      // At its own height, centred: the reset key makes the row taller than the pill.
      rowLayout->addWidget(pill, 0, Qt::AlignVCenter);
      // Only friends with a negative userId get the reset key, and that userId is what resetInvite
      // sends. f is copied into the lambda, so the friend's data stays with the button.
      if (f.userId < 0) {
        auto* key = new IconButton(QStringLiteral("key"), 20, row);
        key->setObjectName("resetPassword");
        key->setToolTip(QStringLiteral("Сбросить пароль"));
        connect(key, &QAbstractButton::clicked, this,
                [this, f] { runLogged(resetInvite(f), "referral: reset password", "REFERRAL"); });
        rowLayout->addWidget(key);
      }
      friends->contentLayout()->addWidget(row);
    }
    layout->addWidget(friends);
  }

  auto* footnote = mutedLabel(
      QStringLiteral("Бонусные дни начисляются вам обоим после того, как друг оформит первую "
                     "подписку. Другу без Telegram мы отправляем доступ на email — подписку он "
                     "оформляет сам."),
      theme::kCaption, list);
  // A plain caption at the foot of the list, outside any card.
  footnote->setObjectName("footnote");
  layout->addWidget(footnote);
  layout->addStretch(1);
  list->setStyleSheet(QStringLiteral("background: transparent;"));
  return list;
}

void InviteScreen::setInviting(bool inviting) {
  // The flag is stored even when no button exists yet, so content() can apply it when it builds
  // one.
  _inviting = inviting;
  if (!_inviteButton) return;
  _inviteButton->setText(inviting ? QStringLiteral("Создаём…")
                                  : QStringLiteral("Создать доступ для друга"));
  if (inviting) {
    // With an empty handler, presses do nothing while a request runs; createInvite's own _inviting
    // check guards as well.
    _inviteButton->setOnPressed({});
  } else {
    _inviteButton->setOnPressed(
        [this] { runLogged(createInvite(), "referral: invite", "REFERRAL"); });
  }
}

void InviteScreen::shareLink(const ReferralOverview& overview) {
  const QString text = referralShareText(overview);
  // The desktop has no share sheet: its share facility puts the text on the clipboard.
  if (_ctx.desktop.hasShare()) {
    _ctx.desktop.share().ShareText(text.toStdString(), std::string());
  } else {
    copyText(text);
  }
  // The toast reads the same whether the text went through the desktop share facility or straight
  // to the clipboard.
  showMessage(this, QStringLiteral("Приглашение скопировано — вставьте его в сообщение другу"));
}

QCoro::Task<void> InviteScreen::createInvite() {
  // A second start while a request runs returns at once.
  if (_inviting) co_return;
  // The page may close during any await. self then turns null, and every later step checks it
  // before touching the page.
  QPointer<InviteScreen> self(this);
  // Taken before the first suspension; the later steps reach the container and overlays through
  // it.
  AppContext& ctx = _ctx;
  std::optional<QString> email = co_await showNewInviteDialog(ctx.overlays);
  // Checked again after the dialog, because the page may have closed or another invite may have
  // begun while it was open. A cancelled dialog gives no email.
  if (!self || !email || _inviting) co_return;
  setInviting(true);
  try {
    std::shared_ptr<ApiService> api = ctx.container.read(apiServiceProvider);
    InviteCredentials credentials = co_await api->createInvite(email->toStdString());
    // Invalidated right after success and before the self check, so the overview reloads even if
    // the page is gone.
    ctx.container.invalidate(referralOverviewProvider);
    if (!self) co_return;
    // The credentials sheet is awaited, so the button keeps its busy state until the sheet is
    // closed.
    co_await showInviteCredentialsSheet(ctx.overlays, *email, credentials);
  } catch (const ApiException& error) {
    // Backend errors show their own message. Anything else goes to reportFailure, which relies on
    // being called inside this catch.
    if (self) showMessage(self, qs(error.message()), true);
  } catch (...) {
    reportFailure(self, "referral: invite", QStringLiteral("Не удалось создать приглашение"));
  }
  // Reached after success or after either catch, unless the page has closed; the button returns to
  // its idle text and handler.
  if (self) self->setInviting(false);
}

// friendInfo is taken by value, so it outlives the row that started the reset.
QCoro::Task<void> InviteScreen::resetInvite(InvitedFriend friendInfo) {
  QPointer<InviteScreen> self(this);
  AppContext& ctx = _ctx;
  DialogSpec spec = resetDialogSpec(friendInfo);
  std::optional<QString> answer = co_await showDecisionDialog(ctx.overlays, spec);
  // Anything but "reset", a closed dialog included, ends the reset here.
  if (!self || answer != QStringLiteral("reset")) co_return;
  try {
    std::shared_ptr<ApiService> api = ctx.container.read(apiServiceProvider);
    std::string password = co_await api->resetInvitePassword(friendInfo.userId);
    if (!self) co_return;
    // The new-password dialog is started through runLogged and not awaited, so this coroutine
    // finishes while the dialog is still open.
    runLogged(showNewPasswordDialog(ctx.overlays, qs(password)), "referral: new password",
              "REFERRAL");
  } catch (const ApiException& error) {
    if (self) showMessage(self, qs(error.message()), true);
  } catch (...) {
    reportFailure(self, "referral: reset password", QStringLiteral("Не удалось сбросить пароль"));
  }
}

}  // namespace kivo
