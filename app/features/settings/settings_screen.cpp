/*
 * Builds the settings page: the account card, the recovery e-mail row, the notifications switch,
 * rows that push the devices, split-tunnel and diagnostics pages, the update check and sign-out.
 * render redraws the account part whenever the account provider changes and also shows the update
 * row's busy state. The notifications switch feeds a shared queue drained by a coroutine that
 * holds no reference to the page. The update check and sign-out coroutines test a QPointer to the
 * page after their awaits, since the page may be destroyed meanwhile.
 */
#include "app/features/settings/settings_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/account/account_name.h"
#include "app/core/base/app_version.h"
#include "app/core/device/device_identity.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/flows/auth_controller.h"
#include "app/core/flows/update_flow.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/push/push_service.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/update/update_service.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/letter_avatar.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/spinner.h"
#include "app/core/widgets/toggle_switch.h"
#include "app/features/devices/devices_screen.h"
#include "app/features/settings/recovery_email_sheet.h"
#include "app/features/settings/split_tunnel_screen.h"
#include "app/features/support/diagnostics_report_screen.h"

namespace kivo {
namespace {

constexpr const char* kLogTag = "SETTINGS";
constexpr int kAvatarSize = 52;
constexpr int kRowIconSize = 42;

QLabel* styledLabel(const QString& text, theme::TextStyle style, const QColor& color,
                    QWidget* parent, bool wrap = false) {
  QLabel* label = plainLabel(text, style, parent, wrap);
  setTextColor(label, color);
  return label;
}

// Section captions are upper-cased, get 1.2 px of added letter spacing and are inset 4 px from the
// left.
QLabel* sectionLabel(const QString& text, QWidget* parent) {
  QLabel* label = styledLabel(text.toUpper(), theme::kSectionCaption, theme::hint(), parent);
  QFont font = label->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  label->setFont(font);
  label->setContentsMargins(4, 0, 0, 0);
  return label;
}

// The icon in its tinted square, then the title over the subtitle; the trailing widget at the
// right. Every row stands alone on its card.
class RowCard : public GlassCard {
 public:
  // The trailing layout is left empty for others to fill: a chevron and a spinner for TapRow, a
  // switch for ToggleRow.
  RowCard(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent)
      : GlassCard(parent, 14) {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    contentLayout()->addLayout(row);

    auto* square = new QWidget(this);
    square->setFixedSize(kRowIconSize, kRowIconSize);
    square->setAttribute(Qt::WA_StyledBackground);
    // The tile colour is the accent at the theme's tile alpha, written as #AARRGGBB so the style
    // sheet keeps its transparency.
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                              .arg(theme::withAlpha(theme::accent(), theme::kTintTile)
                                       .name(QColor::HexArgb))
                              .arg(theme::kTileRadius));
    auto* squareLayout = new QVBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(iconLabel(icon, 22, theme::accentLight(), square), 0, Qt::AlignCenter);
    row->addWidget(square);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Both texts wrap in the width the row leaves them, so a long one never widens the page.
    titleLabel = styledLabel(title, theme::kRowTitle, theme::text(), this);
    wrapInGivenWidth(titleLabel);
    texts->addWidget(titleLabel);
    subtitleLabel = styledLabel(subtitle, theme::kCaption, theme::subtitle(), this);
    wrapInGivenWidth(subtitleLabel);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    trailing = new QHBoxLayout;
    trailing->setSpacing(0);
    row->addLayout(trailing);
  }

  QLabel* titleLabel;
  QLabel* subtitleLabel;
  QHBoxLayout* trailing;
  // The control whose keyboard focus the card shows, when the card stands for one.
  QWidget* focusOf = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override {
    GlassCard::paintEvent(event);
    // The ring is drawn over the glass only while the followed control shows its focus look.
    if (focusOf == nullptr || !FocusLook::shown(focusOf)) return;
    QPainter painter(this);
    FocusLook::paint(painter, rect(), theme::kCardRadius);
  }
};

// A tappable row with a chevron; while busy a small spinning ring stands in its place and taps
// do nothing.
class TapRow final : public QAbstractButton {
 public:
  TapRow(const QString& name, const QString& icon, const QString& title, const QString& subtitle,
         QWidget* parent)
      : QAbstractButton(parent) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    // A button's fixed height is its size hint, which counts the wrapped texts at a narrower
    // width than the row has: the page would take that height and end in empty space.
    setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _card = new RowCard(icon, title, subtitle, this);
    // The card covers the row, so the card draws the row's ring.
    _card->focusOf = this;
    FocusLook::follow(this);
    // Named after the row, so the page can find the subtitle label by name, as it does for the
    // e-mail row.
    _card->subtitleLabel->setObjectName(name + "Subtitle");
    layout->addWidget(_card);
    _chevron = iconLabel(QStringLiteral("chevron_right"), 22, theme::hint(), _card);
    _card->trailing->addWidget(_chevron);
    // The spinner shares the trailing slot with the chevron; setBusy shows exactly one of them.
    _spinner = new Spinner(18, theme::accentLight(), _card);
    _spinner->setObjectName(name + "Spinner");
    _spinner->hide();
    _card->trailing->addWidget(_spinner);
  }

  void setSubtitle(const QString& text) { _card->subtitleLabel->setText(text); }
  void setBusy(bool busy) {
    _busy = busy;
    _chevron->setVisible(!busy);
    _spinner->setVisible(busy);
    // A busy row shows a plain arrow cursor, and hitButton refuses its presses, so it emits no
    // clicked signal.
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
  bool isBusy() const { return _busy; }
  // Size hints come from the card, the row's only child, so layouts size the row as the card.
  QSize sizeHint() const override { return _card->sizeHint(); }
  QSize minimumSizeHint() const override { return _card->minimumSizeHint(); }

 protected:
  // Paints nothing: the card beneath draws the row, its focus ring included.
  void paintEvent(QPaintEvent*) override {}
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    highlight(true);
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    highlight(false);
  }
  bool hitButton(const QPoint& pos) const override {
    return !_busy && QAbstractButton::hitButton(pos);
  }

 private:
  void highlight(bool on) {
    const QColor border = theme::withAlpha(theme::accent(), theme::kTintHoverBorder);
    // The hover border shows only on a row that is not busy; leaving always clears it.
    _card->setBorderColor(on && !_busy ? std::optional<QColor>(border) : std::nullopt);
  }
  RowCard* _card;
  QLabel* _chevron;
  Spinner* _spinner;
  bool _busy = false;
};

// The same row with a switch at the right.
class ToggleRow final : public RowCard {
 public:
  ToggleRow(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent)
      : RowCard(icon, title, subtitle, parent) {
    toggle = new ToggleSwitch(this);
    trailing->addWidget(toggle, 0, Qt::AlignVCenter);
  }
  ToggleSwitch* toggle;
};

// Both wrap a single await in a coroutine of their own so it can be handed to runLogged.
QCoro::Task<void> pushPage(Navigator& navigator, QWidget* page) { co_await navigator.push(page); }

// The context is a by-value parameter, so the coroutine frame holds its own copy while the sheet
// is open; the sheet's result is dropped, and the account watcher redraws the page when the
// account changes.
QCoro::Task<void> openRecoveryEmail(AppContext ctx) { co_await showRecoveryEmailSheet(ctx); }

}  // namespace

// pending holds the newest value not yet saved; running is true while a drain loop is active, so
// _setNotify starts no second loop.
struct SettingsScreen::NotifyQueue {
  std::optional<bool> pending;
  bool running = false;
};

// Saves and syncs the switch's latest value; a change made meanwhile runs after this one.
QCoro::Task<void> SettingsScreen::drainNotifyQueue(std::shared_ptr<NotifyQueue> queue,
                                                   std::shared_ptr<PreferencesStore> prefs,
                                                   std::shared_ptr<PushService> push) {
  // The queue, preferences and push service come in as shared pointers, not through the page, so
  // the loop can finish after the page is gone.
  queue->running = true;
  while (queue->pending) {
    // Taking the value empties pending; a toggle during the awaits below sets it again and the
    // loop runs once more. For example on, off, on in quick succession saves on, then only the
    // last on, skipping off.
    const bool value = *std::exchange(queue->pending, std::nullopt);
    try {
      const bool saved = co_await writeSetting(*prefs, settings::notificationsEnabled, value);
      if (!saved) LogStore::i().add("notification setting not saved", kLogTag);
      co_await push->syncRegistration(value);
    } catch (const std::exception& e) {
      LogStore::i().add(std::string("notification setting failed: ") + e.what(), kLogTag);
    } catch (...) {
      LogStore::i().add("notification setting failed", kLogTag);
    }
  }
  queue->running = false;
}

SettingsScreen::SettingsScreen(AppContext& ctx, QWidget* parent)
    : GradientScaffold(QStringLiteral("Настройки"), parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)),
      _notifyQueue(std::make_shared<NotifyQueue>()) {
  setObjectName("SettingsScreen");
  // The switch starts from the stored preference.
  _notify =
      readSetting(*_ctx.container.read(sharedPrefsProvider), settings::notificationsEnabled);
  _versionLabel = readVersionLabel();

  QScrollArea* scroll = pageScroll(this, "settingsScroll");
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::kPagePadding, 8, theme::kPagePadding, 24);
  column->setSpacing(0);
  replaceContent(scroll, content);
  setBody(scroll);

  // The account card holds only texts and the avatar; render fills the name, the avatar letter and
  // the e-mail.
  auto* account = new GlassCard(content);
  account->setObjectName("accountCard");
  auto* accountRow = new QHBoxLayout;
  accountRow->setSpacing(14);
  account->contentLayout()->addLayout(accountRow);
  _avatar = new LetterAvatar(kAvatarSize, 16, LetterAvatar::Fill::accentCard,
                             theme::font(theme::kAvatarLetterLarge), theme::text(), account);
  _avatar->setObjectName("accountAvatar");
  accountRow->addWidget(_avatar);
  auto* accountTexts = new QVBoxLayout;
  accountTexts->setSpacing(2);
  auto* name = new ElidedLabel(account);
  name->setFont(theme::font(theme::kLargeCardTitle));
  setTextColor(name, theme::text());
  name->setObjectName("accountName");
  _name = name;
  accountTexts->addWidget(name);
  auto* email = new ElidedLabel(account);
  email->setFont(theme::font(theme::kBodySmall));
  setTextColor(email, theme::subtitle());
  email->setObjectName("accountEmail");
  _accountEmail = email;
  accountTexts->addWidget(email);
  accountRow->addLayout(accountTexts, 1);
  column->addWidget(account);
  column->addSpacing(14);

  column->addWidget(sectionLabel(QStringLiteral("Безопасность"), content));
  column->addSpacing(8);
  auto* emailRow = new TapRow("emailRow", "mail", QStringLiteral("Почта аккаунта"),
                              emailSubtitle(std::nullopt), content);
  // Found by the name TapRow gives its subtitle, so render can rewrite it when the account
  // changes.
  _emailSubtitle = emailRow->findChild<QLabel*>("emailRowSubtitle");
  connect(emailRow, &QAbstractButton::clicked, this,
          [this] { runLogged(openRecoveryEmail(_ctx), "recovery e-mail", kLogTag); });
  column->addWidget(emailRow);
  column->addSpacing(14);

  column->addWidget(sectionLabel(QStringLiteral("Приложение"), content));
  column->addSpacing(8);
  auto* notify = new ToggleRow("notifications", QStringLiteral("Уведомления"),
                               QStringLiteral("Оповещения о подписке и платежах"), content);
  notify->setObjectName("notificationsRow");
  _notifySwitch = notify->toggle;
  _notifySwitch->setObjectName("notificationsSwitch");
  // Set before the toggled connection, so the initial value is not saved and synced again.
  _notifySwitch->setChecked(_notify);
  connect(_notifySwitch, &QAbstractButton::toggled, this, [this](bool on) { _setNotify(on); });
  column->addWidget(notify);

  struct PageRow {
    const char* name;
    const char* icon;
    QString title;
    QString subtitle;
    std::function<QWidget*()> make;
  };
  // Each entry builds its page on demand; make runs at every tap, so each opening pushes a new
  // page.
  const PageRow pages[] = {
      {"devicesRow", "devices", QStringLiteral("Мои устройства"),
       QStringLiteral("Управление подключёнными устройствами"),
       [this] { return new DevicesScreen(_ctx); }},
      {"splitTunnelRow", "call_split", QStringLiteral("Раздельное туннелирование"),
       QStringLiteral("Что идёт через VPN, а что напрямую"),
       [this] { return new SplitTunnelScreen(_ctx); }},
      {"diagnosticsRow", "build", QStringLiteral("Диагностика"),
       QStringLiteral("Журнал и отправка логов в поддержку"),
       [this] { return new DiagnosticsReportScreen(_ctx); }},
  };
  for (const PageRow& page : pages) {
    column->addSpacing(12);
    auto* row = new TapRow(page.name, page.icon, page.title, page.subtitle, content);
    connect(row, &QAbstractButton::clicked, this, [this, make = page.make] { openPage(make()); });
    column->addWidget(row);
  }

  column->addSpacing(12);
  auto* update = new TapRow("updateRow", "system_update", QStringLiteral("Проверить обновление"),
                            versionSubtitle(_versionLabel), content);
  _updateRow = update;
  connect(update, &QAbstractButton::clicked, this,
          [this] { runLogged(_checkUpdate(), "update check", kLogTag); });
  column->addWidget(update);

  column->addSpacing(24);
  auto* logout = new FlatButton(theme::dangerButton(), QStringLiteral("Выйти из аккаунта"), content);
  logout->setObjectName("logoutButton");
  connect(logout, &QAbstractButton::clicked, this,
          [this] { runLogged(_logout(), "sign-out", kLogTag); });
  column->addWidget(logout);
  column->addStretch(1);

  // render runs now and again whenever the account provider changes.
  _watcher->watch(accountProvider, [this] { render(); });
  render();
}

SettingsScreen::~SettingsScreen() = default;

// Yields nothing when the version cannot be read or split; a missing build prints as 0, so version
// 2.1 with build 15 gives "2.1 (15)" and without a build "2.1 (0)".
std::optional<QString> SettingsScreen::readVersionLabel() {
  const std::optional<AppVersionInfo> info = readAppVersion();
  if (!info) return std::nullopt;
  std::optional<std::string> version;
  std::optional<int64_t> build;
  DeviceIdentity::_splitVersion(info->productVersion, version, build);
  if (!version) return std::nullopt;
  return QString::fromStdString(*version) + QStringLiteral(" (") +
         QString::number(build.value_or(0)) + QStringLiteral(")");
}

// A blank e-mail counts as none, but a real one is shown untrimmed.
QString SettingsScreen::emailSubtitle(const std::optional<Account>& account) {
  if (account && account->email && !QString::fromStdString(*account->email).trimmed().isEmpty()) {
    return QString::fromStdString(*account->email);
  }
  return QStringLiteral("Не привязана — добавьте для входа и сброса пароля");
}

QString SettingsScreen::versionSubtitle(const std::optional<QString>& versionLabel) {
  return versionLabel ? QStringLiteral("Версия ") + *versionLabel
                      : QStringLiteral("Текущая версия");
}

void SettingsScreen::render() {
  // When the provider holds no value the card shows "Аккаунт" and no e-mail line.
  const AsyncValue<Account> value = _ctx.container.read(accountProvider);
  const std::optional<Account> account =
      value.hasValue() ? std::optional<Account>(value.value()) : std::nullopt;
  const QString name = account ? _displayName(*account) : QStringLiteral("Аккаунт");
  _name->setText(name);
  _avatar->setText(avatarLetter(name));
  const QString email =
      account && account->email ? QString::fromStdString(*account->email).trimmed() : QString();
  _accountEmail->setText(email);
  _accountEmail->setVisible(!email.isEmpty());
  _emailSubtitle->setText(emailSubtitle(account));
  // The update row was created as a TapRow in the constructor, which is what this cast relies on.
  auto* update = static_cast<TapRow*>(_updateRow);
  update->setSubtitle(versionSubtitle(_versionLabel));
  update->setBusy(_checkingUpdate);
}

void SettingsScreen::openPage(QWidget* page) {
  runLogged(pushPage(_ctx.navigator, page), "settings page", kLogTag);
}

void SettingsScreen::_setNotify(bool value) {
  _notify = value;
  _notifyQueue->pending = value;
  // A running drain loop picks up the new value on its next pass, so only one loop writes at a
  // time.
  if (_notifyQueue->running) return;
  runLogged(drainNotifyQueue(_notifyQueue, _ctx.container.read(sharedPrefsProvider),
                             _ctx.container.read(pushServiceProvider)),
            "notification setting", kLogTag);
}

QCoro::Task<void> SettingsScreen::_checkUpdate() {
  // A second call during a check returns at once; render then shows the spinner and the row stops
  // taking taps.
  if (_checkingUpdate) co_return;
  _checkingUpdate = true;
  render();
  // The page may be closed while the check or the update flow runs; self is null then, and the
  // steps that touch the page are skipped.
  QPointer<SettingsScreen> self(this);
  AppContext ctx = _ctx;
  try {
    std::shared_ptr<UpdateService> updates = ctx.container.read(updateServiceProvider);
    std::optional<UpdateCheck> check = co_await updates->check();
    if (!self) co_return;
    // An empty result means no newer version and is answered with a message; otherwise the update
    // flow takes over with this page passed in.
    if (!check) {
      showMessage(this, QStringLiteral("Установлена последняя версия"));
    } else {
      co_await UpdateFlow::run(ctx, QPointer<QWidget>(this), *check, UpdateFlow::Caller::settings);
    }
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("update check failed: ") + e.what(), kLogTag);
    // The failure is logged and reported on the page if it still exists.
    if (self) showMessage(self, QStringLiteral("Не удалось проверить обновление"), true);
  }
  // The busy state is cleared only on a live page; a destroyed one has nothing to redraw.
  if (!self) co_return;
  _checkingUpdate = false;
  render();
}

QCoro::Task<void> SettingsScreen::_logout() {
  QPointer<SettingsScreen> self(this);
  AppContext ctx = _ctx;
  DialogSpec spec;
  spec.title = QStringLiteral("Выйти из аккаунта?");
  spec.text = QStringLiteral("Нужно будет снова войти по email и паролю.");
  spec.buttons = {
      {QStringLiteral("cancel"), QStringLiteral("Отмена"), DialogButtonRole::dismiss},
      {QStringLiteral("logout"), QStringLiteral("Выйти"), DialogButtonRole::destructive}};
  spec.objectName = QStringLiteral("logoutDialog");
  const std::optional<QString> answer = co_await showDecisionDialog(ctx.overlays, std::move(spec));
  // A dismissed dialog gives no answer, which counts as cancel too.
  if (answer != QStringLiteral("logout") || !self) co_return;
  // Taken while the page is alive; the steps below may outlive it.
  AuthController& auth = ctx.container.notifier(authProvider);
  std::shared_ptr<PushService> push = ctx.container.read(pushServiceProvider);
  // Withdrawn while the sign-in token is still valid.
  co_await push->syncRegistration(false);
  // The navigator returns to its first page only if this page still exists; sign-out runs either
  // way.
  if (self) ctx.navigator.popToFirst();
  // Awaited last, so the push withdrawal and the navigation come before the session ends.
  co_await auth.logout();
}

}  // namespace kivo
