/*
 * Builds and drives the TV shell. The constructor builds the widget tree, watches the account and
 * subscription providers to redraw the header, starts the server-list load and starts the tunnel
 * status poll. It then redraws everything on every poll update, clock tick or connector running
 * change. render() derives all visible state from the poll's status, the shell's own _busy count
 * and the connector's running count, so each action ends by calling it rather than editing widgets
 * piecemeal. Remote actions (power button, tiles, retry panel, F5, sign-out chip) start coroutines
 * through runLogged, and each coroutine holds a QPointer so it stops after an await once the shell
 * is gone.
 */
#include "app/features/tv/tv_shell.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/account/account_name.h"
#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/flows/auth_controller.h"
#include "app/core/flows/tunnel_connector.h"
#include "app/core/format/format.h"
#include "app/core/frame/app_context.h"
#include "app/core/frame/dialogs.h"
#include "app/core/providers/providers.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/state/time_source.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/vpn/server_choice.h"
#include "app/core/vpn/tunnel_status_poll.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/letter_avatar.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/qs.h"
#include "app/features/tv/tv_controls.h"

namespace kivo {

namespace {

// The right column is fixed to this width; the left column takes what remains through its stretch
// factor of 5.
constexpr int kServerColumnWidth = 360;
// Used as both the minimum and the maximum width, so the stats card keeps one width however long
// its values get.
constexpr int kConnInfoMaxWidth = 460;

// Every log line written from this file goes to the log store under the "VPN" tag.
void log(const std::string& message) { LogStore::i().add(message, "VPN"); }

// A plain label with a text style and a colour set in one call; the label is owned by parent.
QLabel* styled(const QString& text, theme::TextStyle style, const QColor& color, QWidget* parent) {
  auto* label = plainLabel(text, style, parent);
  setTextColor(label, color);
  return label;
}

// The name the header shows: the user name, else the e-mail before its first at-sign, else
// "Аккаунт" (also while the account loads or failed).
QString accountName(const AsyncValue<Account>& account) {
  // valueOrNull gives null both while the account loads and after a failed load, so both cases
  // fall to the default name.
  const Account* a = account.valueOrNull();
  if (!a) return QStringLiteral("Аккаунт");
  if (a->username && !a->username->empty()) return qs(*a->username);
  if (a->email && !a->email->empty()) {
    const std::string& email = *a->email;
    const auto at = email.find('@');
    if (at != 0) return qs(at == std::string::npos ? email : email.substr(0, at));
  }
  return QStringLiteral("Аккаунт");
}

// Wraps a decision dialog as a void task so runLogged can run it; the returned key is discarded
// because the only button dismisses.
QCoro::Task<void> showInfo(OverlayHost& host, DialogSpec spec) {
  std::optional<QString> closed = co_await showDecisionDialog(host, std::move(spec));
  (void)closed;
}

// The empty server column: "Загрузка серверов…"; once a load came back empty, OK fetches again.
class EmptyServers final : public tv::TvControl {
 public:
  // The focusable panel shown instead of the tiles while _servers is empty; buildUi sets its
  // activation to start another load.
  explicit EmptyServers(QWidget* parent) : TvControl(parent) {
    setObjectName("tvServersEmpty");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 18, 16, 18);
    layout->addWidget(
        styled(QStringLiteral("Загрузка серверов…"), theme::kBodyLarge, theme::subtitle(), this), 0,
        Qt::AlignHCenter);
    // The hint is a public member so the shell can reach it; renderServers keeps it hidden until a
    // load has come back empty.
    hint = styled(QStringLiteral("Нажмите ОК, чтобы загрузить снова"), theme::kBodySmall,
                  theme::hint(), this);
    hint->setObjectName("tvServersRetryHint");
    layout->addWidget(hint, 0, Qt::AlignHCenter);
  }
  QLabel* hint;

 protected:
  // The outline alpha and the fill alpha both scale with focusLevel(). At 0 nothing is drawn; at 1
  // the outline is fully opaque and the fill is accent at 18%.
  void paintEvent(QPaintEvent*) override {
    if (focusLevel() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::withAlpha(theme::accentLight(), focusLevel()), 2.5));
    p.setBrush(theme::withAlpha(theme::accent(), 0.18 * focusLevel()));
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), theme::kButtonRadius,
                      theme::kButtonRadius);
  }
};

// One column of the connection figures: icon, value, label.
QLabel* stat(QHBoxLayout* row, QWidget* parent, const char* icon, const QColor& iconColor,
             const QString& label, const char* valueName) {
  // Each column gets stretch 1, so the three figures split the card width equally. The value label
  // is returned empty for render() to fill, and it carries valueName as its object name.
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(iconLabel(icon, 22, iconColor, column), 0, Qt::AlignHCenter);
  auto* value = styled(QString(), theme::kTitle, theme::text(), column);
  value->setObjectName(valueName);
  layout->addWidget(value, 0, Qt::AlignHCenter);
  layout->addWidget(styled(label, theme::kCaption, theme::subtitle(), column), 0, Qt::AlignHCenter);
  row->addWidget(column, 1);
  return value;
}

}  // namespace

// _poll is declared before _connector, so it already exists when the connector is constructed with
// it; both share the same status.
TvShell::TvShell(AppContext& ctx, QWidget* parent)
    : QWidget(parent),
      _ctx(ctx),
      _poll(new TunnelStatusPoll(this)),
      _connector(new TunnelConnector(ctx.container, _poll, this)) {
  setObjectName("tvShell");
  buildUi();
  // The watcher is created after buildUi because its callbacks call renderHeader, which writes
  // into _name, _avatar and _subText.
  _watcher = new ViewWatcher(ctx.container, this);
  _watcher->watch(accountProvider, [this] { renderHeader(); });
  _watcher->watch(subscriptionProvider, [this] { renderHeader(); });
  // The first render runs before the server load returns, with an empty list, so the loading panel
  // is what shows.
  render();

  // The load runs on its own; the constructor does not wait for it.
  runLogged(_loadServers(), "server list", "VPN");
  connect(_poll, &TunnelStatusPoll::updated, this, [this] { render(); });
  // clockTick keeps the connection time running between status updates.
  connect(_poll, &TunnelStatusPoll::clockTick, this, [this] { render(); });
  connect(_connector, &TunnelConnector::runningChanged, this, [this] { render(); });
  // The poll is started only after the three handlers are connected, so no update it emits misses
  // render().
  _poll->start();
}

TvShell::~TvShell() = default;

const std::string& TvShell::status() const { return _poll->status(); }

bool TvShell::connected() const { return _poll->connected(); }

// _busy counts only disconnects started here; connects are counted by the connector, and either
// one makes the shell busy.
bool TvShell::isBusy() const { return _busy > 0 || _connector->running() > 0; }

bool TvShell::connecting() const {
  // Because isBusy() is included, a running disconnect also reads as connecting, which makes
  // _toggle ignore OK.
  return isBusy() || status() == "connecting" || status() == "reasserting";
}

void TvShell::buildUi() {
  // fillWithBackground returns the widget that receives the page layout.
  QWidget* content = tv::fillWithBackground(this);
  auto* page = new QVBoxLayout(content);
  page->setContentsMargins(48, 32, 48, 32);
  page->setSpacing(24);
  page->addWidget(buildHeader(content));

  auto* body = new QHBoxLayout();
  body->setSpacing(40);
  page->addLayout(body, 1);

  // Left: the power button and the state.
  auto* left = new QWidget(content);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(10);
  leftLayout->addStretch(1);
  _power = new tv::TvPowerButton(left);
  // Autofocus puts the remote's focus on the power button first.
  _power->setAutofocus(true);
  _power->setOnActivate([this] { _toggle(); });
  // The page that shows the shell gives the focus to the power button.
  setFocusProxy(_power);
  leftLayout->addWidget(_power, 0, Qt::AlignHCenter);
  leftLayout->addSpacing(12);
  _title = styled(QString(), theme::kPageTitle, theme::text(), left);
  _title->setObjectName("tvStatusTitle");
  leftLayout->addWidget(_title, 0, Qt::AlignHCenter);
  _subtitle = styled(QString(), theme::kBodyLarge, theme::subtitle(), left);
  _subtitle->setObjectName("tvStatusSubtitle");
  // Wrapping is off, so the title and the subtitle each stay on one line.
  _title->setWordWrap(false);
  _subtitle->setWordWrap(false);
  leftLayout->addWidget(_subtitle, 0, Qt::AlignHCenter);
  leftLayout->addSpacing(12);
  _connInfo = new GlassCard(left, 16);
  _connInfo->setObjectName("tvConnInfo");
  _connInfo->setMaximumWidth(kConnInfoMaxWidth);
  _connInfo->setMinimumWidth(kConnInfoMaxWidth);
  auto* stats = new QHBoxLayout();
  _connInfo->contentLayout()->addLayout(stats);
  _time =
      stat(stats, _connInfo, "timer", theme::accentLight(), QStringLiteral("Время"), "tvConnTime");
  _rx = stat(stats, _connInfo, "arrow_downward", theme::success(), QStringLiteral("Принято"),
             "tvConnRx");
  _tx = stat(stats, _connInfo, "arrow_upward", theme::brandStart(), QStringLiteral("Отправлено"),
             "tvConnTx");
  leftLayout->addWidget(_connInfo, 0, Qt::AlignHCenter);
  leftLayout->addStretch(1);
  body->addWidget(left, 5);

  // Right: the server panel.
  auto* right = new QWidget(content);
  right->setFixedWidth(kServerColumnWidth);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(12);
  rightLayout->addWidget(styled(QStringLiteral("Сервер"), theme::kTitle, theme::text(), right));
  // Only the TvControl base and its hint label are kept, since nothing else of the panel is used
  // later.
  auto* empty = new EmptyServers(right);
  _serversEmpty = empty;
  _serversEmptyHint = empty->hint;
  // A retry is ignored while a load is out, so repeated OK presses never start parallel loads.
  _serversEmpty->setOnActivate([this] {
    if (!_loadingServers) runLogged(_loadServers(), "server list", "VPN");
  });
  rightLayout->addWidget(_serversEmpty);
  QScrollArea* scroll = pageScroll(right, "tvServerScroll");
  // With NoFocus, the remote moves the focus between tiles and never onto the scroll area itself.
  scroll->setFocusPolicy(Qt::NoFocus);
  _tileColumn = new QWidget(scroll);
  _tileLayout = new QVBoxLayout(_tileColumn);
  _tileLayout->setContentsMargins(2, 2, 8, 2);
  _tileLayout->setSpacing(10);
  // The trailing stretch keeps the tiles at the top; _loadServers inserts each tile just before
  // it.
  _tileLayout->addStretch(1);
  replaceContent(scroll, _tileColumn);
  rightLayout->addWidget(scroll, 1);
  body->addWidget(right);
}

QWidget* TvShell::buildHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName("tvHeader");
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  _avatar = new LetterAvatar(40, 12, LetterAvatar::Fill::brand, theme::font(theme::kAvatarLetter),
                             Qt::white, header);
  _avatar->setObjectName("tvAvatar");
  row->addWidget(_avatar);
  _name = styled(QString(), theme::kTitle, theme::text(), header);
  _name->setObjectName("tvAccountName");
  row->addWidget(_name);
  row->addStretch(1);
  _subDot = new QWidget(header);
  _subDot->setObjectName("tvSubscriptionDot");
  _subDot->setFixedSize(8, 8);
  row->addWidget(_subDot);
  _subText = styled(QString(), theme::kRowTitle, theme::text(), header);
  _subText->setObjectName("tvSubscription");
  row->addWidget(_subText);
  row->addSpacing(18);
  _logout = new tv::TvLogoutChip(header);
  _logout->setOnActivate([this] {
    // _loggingOut stays true while the question is open, so a second press does not open a second
    // dialog.
    if (!_loggingOut) runLogged(_confirmAndLogout(), "sign-out", "VPN");
  });
  row->addWidget(_logout);
  return header;
}

void TvShell::renderHeader() {
  // The providers are read afresh on each call, so the header always matches their current values.
  const AsyncValue<Account> account = _ctx.container.read(accountProvider);
  const QString name = accountName(account);
  _name->setText(name);
  _avatar->setText(avatarLetter(name));
  const AsyncValue<Subscription> subscription = _ctx.container.read(subscriptionProvider);
  const Subscription* sub = subscription.valueOrNull();
  // A subscription that is loading or failed to load counts as inactive and shows in the error
  // colour.
  const bool active = sub && sub->isActive();
  const QColor colour = active ? theme::success() : theme::formError();
  _subText->setText(active ? QStringLiteral("Подписка активна")
                           : QStringLiteral("Подписка неактивна"));
  setTextColor(_subText, colour);
  // HexArgb keeps the alpha of the theme colour in the style sheet.
  _subDot->setStyleSheet(
      QStringLiteral("background: %1; border-radius: %2px;")
          .arg(colour.name(QColor::HexArgb))
          .arg(theme::kDotRadius));
}

void TvShell::render() {
  // The header is redrawn on every call as well, including each poll tick.
  renderHeader();
  const bool isConnected = connected();
  const bool isConnecting = connecting();
  _power->setState(isConnected, isConnecting);
  if (isConnected) {
    _title->setText(QStringLiteral("Защищено"));
    setTextColor(_title, theme::success());
    _subtitle->setText(QStringLiteral("Трафик идёт через защищённый сервер"));
  } else {
    _title->setText(isConnecting ? QStringLiteral("Подключение…") : QStringLiteral("Не защищено"));
    setTextColor(_title, isConnecting ? theme::accentLight() : theme::subtitle());
    _subtitle->setText(QStringLiteral("Нажмите кнопку на пульте, чтобы подключиться"));
  }
  _connInfo->setVisible(isConnected);
  if (isConnected) {
    const auto& since = _poll->connectedSince();
    // With no connectedSince recorded the time shows as zero. Otherwise it is the milliseconds
    // from that moment to TimeSource's now.
    const qint64 ms = since ? since->msecsTo(TimeSource::current().now()) : qint64(0);
    _time->setText(qs(_fmtDuration(std::chrono::milliseconds(ms))));
    _rx->setText(qs(_fmtBytes(_poll->stats().rx)));
    _tx->setText(qs(_fmtBytes(_poll->stats().tx)));
  }
  renderServers();
}

void TvShell::renderServers() {
  const bool empty = _servers.empty();
  _serversEmpty->setVisible(empty);
  // The retry hint appears only after at least one load has come back and none is running, so
  // "press OK" is never offered during a load.
  _serversEmptyHint->setVisible(empty && _serversTried && !_loadingServers);
  // The two parentWidget hops from the tile column reach the scroll area built in buildUi, which
  // is hidden while the list is empty.
  _tileColumn->parentWidget()->parentWidget()->setVisible(!empty);
  // The endpoint host shows on the selected tile only while connected.
  const QString endpoint = connected() ? qs(_endpoint) : QString();
  for (auto* tile : _tiles) {
    // Each tile carries its server id as the "serverId" property, set in _loadServers.
    const int64_t id = tile->property("serverId").toLongLong();
    const bool isSelected = _selected && _selected->id == id;
    tile->setSelected(isSelected, isSelected ? endpoint : QString());
  }
}

QCoro::Task<void> TvShell::_loadServers() {
  // self detects whether the shell was destroyed while the request was out; if it was, nothing
  // after the await touches members.
  QPointer<TvShell> self(this);
  _loadingServers = true;
  // renderServers hides the retry hint for as long as _loadingServers is true.
  renderServers();
  auto api = _ctx.container.read(apiServiceProvider);
  std::vector<AwgServer> list = co_await api->awgServers();
  if (!self) co_return;
  _loadingServers = false;
  _serversTried = true;
  auto prefs = _ctx.container.read(sharedPrefsProvider);
  const std::optional<int64_t> saved = readSetting(*prefs, settings::selectedServer);
  _servers = std::move(list);
  // The selection is the saved id if the new list still has it, else the first server, else none.
  // For example, saved id 7 with ids {3, 7} gives 7; saved id 9 gives 3; an empty list leaves
  // none.
  _selected.reset();
  for (const auto& server : _servers) {
    if (saved && server.id == *saved) {
      _selected = server;
      break;
    }
  }
  if (!_selected && !_servers.empty()) _selected = _servers.front();

  // Old tiles go through deleteLater, so they disappear after the current event. _tiles is cleared
  // at once, so render() no longer touches them.
  for (auto* tile : _tiles) tile->deleteLater();
  _tiles.clear();
  for (const auto& server : _servers) {
    auto* tile = new tv::TvServerTile(server.flag, qs(server.name), _tileColumn);
    tile->setObjectName(QStringLiteral("tvServer_%1").arg(server.id));
    tile->setProperty("serverId", qlonglong(server.id));
    tile->setOnActivate(
        [this, server] { runLogged(_selectServer(server), "server choice", "VPN"); });
    // Inserting at count() - 1 keeps the trailing stretch last.
    _tileLayout->insertWidget(_tileLayout->count() - 1, tile);
    _tiles.push_back(tile);
  }
  // Focus that sat on the retry panel moves to the first tile.
  const bool hadFocus = _serversEmpty->hasFocus();
  // The focus is read before render() hides the empty panel, because hiding a focused widget moves
  // the focus elsewhere.
  render();
  if (hadFocus && !_tiles.empty()) _tiles.front()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> TvShell::_selectServer(AwgServer server) {
  // While a connect runs a tile does nothing: the running connect owns the tunnel.
  if (isBusy()) co_return;
  QPointer<TvShell> self(this);
  auto prefs = _ctx.container.read(sharedPrefsProvider);
  // The choice is saved before _selected changes; if the shell is destroyed during the write,
  // nothing else happens.
  co_await writeSetting(*prefs, settings::selectedServer, server.id);
  if (!self) co_return;
  // The state is read before render() so that a choice made while connected moves the tunnel.
  const bool wasConnected = connected();
  _selected = server;
  log("tv: server → \"" + logSafeName(server.name) + "\"");
  render();
  // Connected: the tunnel moves to the new server without a disconnect first.
  if (wasConnected && !isBusy()) co_await _connect();
}

void TvShell::_toggle() {
  // Inert while connecting; the button keeps the focus meanwhile.
  if (connecting()) return;
  if (connected()) {
    runLogged(_disconnect(), "disconnect", "VPN");
  } else {
    runLogged(_connect(), "connect", "VPN");
  }
}

QCoro::Task<void> TvShell::_connect() {
  QPointer<TvShell> self(this);
  // A copy is taken before the await, so a tile chosen during the connect does not change which id
  // was sent. With no selection, no id is passed, and the log line says "auto".
  const std::optional<AwgServer> server = _selected;
  log("tv: connect → " + (server ? std::to_string(server->id) : std::string("auto")));
  // No stillWanted predicate is passed here, so the connect is not dropped by anything on the
  // shell's side.
  const ConnectOutcome outcome = co_await _connector->connect(
      server ? std::optional<int64_t>(server->id) : std::nullopt);
  if (!self) co_return;
  // Only started and failed are handled; any other outcome leaves the screen as the next poll
  // update draws it.
  if (outcome.kind == ConnectOutcome::started) {
    // The endpoint is kept so renderServers can show it on the selected tile while connected.
    _endpoint = outcome.config.endpoint;
    render();
  } else if (outcome.kind == ConnectOutcome::failed) {
    const ConnectFailure& f = outcome.failure;
    switch (f.kind) {
      case ConnectFailure::subscription:
        log("tv: connect blocked: subscription required");
        _info("tvSubscriptionDialog", QStringLiteral("Нужна подписка"),
              QStringLiteral("Оформите подписку в приложении Kivo на телефоне или на сайте, затем "
                             "вернитесь сюда и нажмите «Подключить»."));
        break;
      case ConnectFailure::deviceLimit:
        log("tv: connect blocked: device limit " + std::to_string(f.limit));
        _info("tvDeviceLimitDialog", QStringLiteral("Лимит устройств"),
              QStringLiteral("На аккаунте уже %1 из %2 устройств. Откройте «Мои устройства» в "
                             "приложении на телефоне и удалите одно, чтобы подключить этот "
                             "телевизор.")
                  .arg(qsizetype(f.devices.size()))
                  .arg(f.limit));
        break;
      case ConnectFailure::channel:
      case ConnectFailure::other: {
        const std::string text =
            f.kind == ConnectFailure::channel ? f.message.value_or(f.code) : f.text;
        log("tv: connect error: " + text);
        _info("tvConnectFailedDialog", QStringLiteral("Не удалось подключиться"), qs(text));
        break;
      }
    }
  }
}

QCoro::Task<void> TvShell::_disconnect() {
  QPointer<TvShell> self(this);
  // _busy rises before render(), so the power button shows connecting and _toggle ignores OK until
  // the disconnect returns.
  ++_busy;
  render();
  co_await TunnelStatusPoll::disconnect();
  if (!self) co_return;
  --_busy;
  render();
  // After the disconnect, the poll is asked to refresh its status.
  _poll->refresh();
}

// The dialog task is started without awaiting it, so _connect returns while the dialog is still
// open.
void TvShell::_info(QString name, QString title, QString body) {
  DialogSpec spec;
  spec.objectName = std::move(name);
  spec.title = std::move(title);
  spec.text = std::move(body);
  spec.buttons = {{"ok", QStringLiteral("Понятно"), DialogButtonRole::dismiss}};
  spec.focusKey = QStringLiteral("ok");
  runLogged(showInfo(_ctx.overlays, std::move(spec)), "dialog", "VPN");
}

QCoro::Task<void> TvShell::_confirmAndLogout() {
  QPointer<TvShell> self(this);
  // Set before the dialog opens; see the chip's handler in buildHeader.
  _loggingOut = true;
  DialogSpec spec;
  spec.objectName = QStringLiteral("tvLogoutDialog");
  spec.title = QStringLiteral("Выйти из аккаунта?");
  spec.text = QStringLiteral(
      "Понадобится снова войти — отсканировать QR-код телефоном или ввести логин и пароль.");
  spec.buttons = {{"cancel", QStringLiteral("Отмена"), DialogButtonRole::dismiss},
                  {"logout", QStringLiteral("Выйти"), DialogButtonRole::destructive}};
  // One stray OK of the remote must not sign out.
  spec.focusKey = QStringLiteral("cancel");
  std::optional<QString> answer = co_await showDecisionDialog(_ctx.overlays, std::move(spec));
  // The flag is reset only if the shell still exists. A dialog closed without a choice gives
  // nullopt, which is not "logout" and so counts as a cancel.
  if (self) _loggingOut = false;
  if (answer != QStringLiteral("logout")) co_return;
  log("tv: sign-out: disconnecting first");
  // Signing out goes on with the tunnel in whatever state it is.
  co_await TunnelStatusPoll::disconnect();
  // There is no self check after the awaits: the auth notifier is read from the container, not
  // from the shell.
  auto& auth = _ctx.container.notifier(authProvider);
  co_await auth.logout();
}

void TvShell::keyPressEvent(QKeyEvent* event) {
  // F5 reloads only under the same condition as the retry panel: no servers and no load running.
  if (event->key() == Qt::Key_F5 && _servers.empty() && !_loadingServers) {
    runLogged(_loadServers(), "server list", "VPN");
    event->accept();
    return;
  }
  // Every other key goes to the default handling.
  QWidget::keyPressEvent(event);
}

}  // namespace kivo
