/*
 * Hosts the VPN home screen. It builds its cards once, then `render` rewrites all of them from the
 * tunnel status poll, the connect flow, the watched subscription and the server list whenever any
 * of these signals a change. Loading the server list, measuring pings and opening the server
 * picker run as coroutines started through `runLogged`. The flags `_loadingServers`,
 * `_pingsRunning` and `_pickerOpen` keep one run of each going at a time, and `QPointer` checks
 * end a coroutine that resumes after the screen is gone. A finished load starts a ping round, and
 * ping results are batched into renders through a single-shot timer.
 */
#include "app/features/vpn/vpn_home_screen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/format/format.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/net/server_ping.h"
#include "app/core/providers/providers.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/state/time_source.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/qs.h"
#include "app/features/subscription/plans_screen.h"
#include "app/features/support/support_troubleshooter_screen.h"
#include "app/features/vpn/server_sheet.h"
#include "app/features/vpn/vpn_home_cards.h"

namespace kivo {

namespace {

constexpr int kTopInset = 78;      // room for the shell's top bar
constexpr int kBottomInset = 110;  // room for the shell's floating navigation
// Six hours in milliseconds (6 × 3600 × 1000 = 21,600,000); the trial banner shows only when a
// trial ends within this window.
constexpr qint64 kTrialWarningMs = 6LL * 3600 * 1000;

// Wraps the navigator push in a task, so `runLogged` can start it and log any failure.
QCoro::Task<void> pushPage(Navigator& navigator, QWidget* page) { co_await navigator.push(page); }

}  // namespace

VpnHomeScreen::VpnHomeScreen(AppContext& ctx, std::function<void()> onOpenSubscription,
                             QWidget* parent)
    : QWidget(parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)),
      _ui(std::make_unique<VpnHomeParts>()),
      _poll(new TunnelStatusPoll(this)),
      _flow(std::make_unique<HomeConnectFlow>(ctx, _servers, *_poll, this,
                                              std::move(onOpenSubscription))) {
  setObjectName("VpnHomeScreen");
  // A click on the background takes the focus off a control (F5 then reaches the screen), but
  // Tab passes the screen by: it shows no focus of its own.
  setFocusPolicy(Qt::ClickFocus);
  // A 16 ms single-shot timer, about one frame; `renderSoon` uses it to fold bursts of ping
  // results into one render.
  _frameRender = new QTimer(this);
  _frameRender->setSingleShot(true);
  _frameRender->setInterval(16);
  connect(_frameRender, &QTimer::timeout, this, [this] { render(); });
  connect(_flow.get(), &HomeConnectFlow::changed, this, [this] { render(); });
  // `buildUi` must come first, because `render` dereferences the pointers it fills.
  buildUi();
  render();
  // The server list starts loading as soon as the screen exists; `render` already ran, so the
  // cards show their empty look until it arrives.
  runLogged(_loadServers(), "server list", "VPN");
  connect(_poll, &TunnelStatusPoll::statusChanged, this,
          [](const std::string& before, const std::string& after) {
            LogStore::i().add("status: " + before + " → " + after, "VPN");
          });
  connect(_poll, &TunnelStatusPoll::updated, this, [this] { render(); });
  connect(_poll, &TunnelStatusPoll::clockTick, this, [this] { render(); });
  // Started after its signals are connected, so no status update is missed.
  _poll->start();
}

VpnHomeScreen::~VpnHomeScreen() = default;

void VpnHomeScreen::buildUi() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QScrollArea* scroll = pageScroll(this, "vpnHomeScroll");
  // Tab reaches the controls in it, never the area itself; its keys still scroll it from them.
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::kPagePadding, kTopInset, theme::kPagePadding, kBottomInset);
  column->setSpacing(14);

  auto& ui = *_ui;
  column->addWidget(makeTrialBanner(ui, content));
  QPointer<VpnHomeScreen> self(this);
  // Opens the plans page with the last subscription `render` kept.
  connect(ui.trialPlans, &QAbstractButton::clicked, this,
          [this] { runLogged(openPlans(_ctx, _subscription), "plans", "VPN"); });

  ui.power = new PowerButton(content);
  // Checked again here, alongside the button's own refusal of clicks while not tappable.
  connect(ui.power, &QAbstractButton::clicked, this, [this] {
    if (_ui->power->isTappable()) _flow->toggle();
  });
  column->addSpacing(8);
  column->addWidget(ui.power, 0, Qt::AlignHCenter);

  ui.title = plainLabel(QString(), theme::kPageTitle, content, false);
  ui.title->setObjectName("vpnTitle");
  ui.title->setAlignment(Qt::AlignCenter);
  column->addWidget(ui.title);
  ui.subtitle = plainLabel(QString(), theme::kBodySmall, content);
  ui.subtitle->setObjectName("vpnSubtitle");
  ui.subtitle->setAlignment(Qt::AlignCenter);
  styleLabel(ui.subtitle, theme::kBodySmall, theme::subtitle());
  column->addWidget(ui.subtitle);
  column->addSpacing(6);

  ui.noDataCard = makeNoDataCard([this] { runLogged(_pickServer(), "server picker", "VPN"); },
                                 [this] { _openDiagnostics(); }, content);
  column->addWidget(ui.noDataCard);
  column->addWidget(makeConnInfoCard(ui, content));
  column->addWidget(makeServerCard(ui, content));
  // Must follow `makeServerCard`, which is what sets `ui.serverCard`.
  connect(ui.serverCard, &TappableCard::tapped, this, [this] { onServerCardTapped(); });
  column->addWidget(makeUsageCard(ui, content));
  column->addStretch(1);

  replaceContent(scroll, content);
  outer->addWidget(scroll);
}

void VpnHomeScreen::render() {
  auto& ui = *_ui;
  const std::string& status = _poll->status();
  const bool connected = status == "connected";
  // Counts as connecting while the flow is busy or the tunnel reports connecting or reasserting;
  // this also makes the power button untappable.
  const bool connecting = _flow->isBusy() || status == "connecting" || status == "reasserting";

  // The subscription: kept through a refresh, dropped after a failure.
  auto sub = _watcher->watch(subscriptionProvider, [this] { render(); });
  if (sub.hasValue()) {
    _subscription = sub.value();
  } else if (sub.hasError() && !sub.isLoading()) {
    _subscription.reset();
  }

  bool trial = false;
  // For example, an expiry 2 h away gives 7,200,000 ms, which is within the window, so the banner
  // shows; an expired trial gives a value of zero or less and hides it.
  if (_subscription && _subscription->tariffId == "trial" && _subscription->expire) {
    qint64 left = TimeSource::current().now().msecsTo(*_subscription->expire);
    trial = left > 0 && left <= kTrialWarningMs;
  }
  if (trial) {
    auto [number, unit] = remainingPartsFrom(_subscription->expire, _subscription->daysLeft);
    ui.trialTitle->setText(QStringLiteral("Пробный период заканчивается через ") + qs(number) +
                           QStringLiteral(" ") + qs(unit));
  }
  ui.trialBanner->setVisible(trial);

  ui.power->setState(connected, connecting, !connecting);
  if (connected) {
    ui.title->setText(QStringLiteral("Защищено"));
    styleLabel(ui.title, theme::kPageTitle, theme::success());
    ui.subtitle->setText(_flow->isVerifying() ? QStringLiteral("Проверяем, что данные идут…")
                         : _flow->hasNoData()
                             ? QStringLiteral("Соединение есть, но данные не идут")
                             : QStringLiteral("Трафик идёт через защищённый сервер"));
  } else {
    ui.title->setText(connecting ? QStringLiteral("Подключение…") : QStringLiteral("Не защищено"));
    styleLabel(ui.title, theme::kPageTitle, connecting ? theme::accentLight() : theme::subtitle());
    ui.subtitle->setText(QStringLiteral("Нажмите кнопку, чтобы подключиться"));
  }

  ui.noDataCard->setVisible(connected && _flow->hasNoData());
  ui.connInfo->setVisible(connected);
  if (connected) {
    // Without a connection start time the shown duration is zero.
    const auto& connectedSince = _poll->connectedSince();
    std::chrono::milliseconds since{0};
    if (connectedSince) {
      since = std::chrono::milliseconds(connectedSince->msecsTo(TimeSource::current().now()));
    }
    ui.connTime->setText(qs(_fmtDuration(since)));
    ui.connRx->setText(qs(_fmtBytes(_poll->stats().rx)));
    ui.connTx->setText(qs(_fmtBytes(_poll->stats().tx)));
    // The row is hidden when the flow has no IP; the label text is still written.
    ui.connIpRow->setVisible(!_flow->ip().empty());
    ui.connIp->setText(QStringLiteral("Внутренний IP: ") + qs(_flow->ip()));
  }

  const auto& selected = _servers.selected;
  setFlag(ui.serverFlag, selected ? selected->flag : std::string());
  ui.serverName->setText(selected ? qs(selected->name) : QStringLiteral("Выбор сервера"));
  // With no selection, or no subtitle for it, the subtitle label is hidden.
  auto subtitle = selected ? serverSubtitle(*selected, _servers.pings) : std::nullopt;
  ui.serverSubtitle->setVisible(subtitle.has_value());
  ui.serverSubtitle->setText(subtitle.value_or(QString()));
  ui.autoTag->setVisible(_servers.automatic);

  // Without a subscription, usage shows as zero bytes.
  ui.usageBytes->setText(qs(_fmtBytes(_subscription ? _subscription->usedTraffic : 0)));
}

void VpnHomeScreen::renderSoon() {
  // Only an idle timer is started, so repeated calls never push the pending render back; the first
  // call sets the deadline.
  if (!_frameRender->isActive()) _frameRender->start();
}

void VpnHomeScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5) {
    // F5 counts as a user request, so an empty result shows an error toast.
    runLogged(_loadServers(true), "server list", "VPN");
    return;
  }
  QWidget::keyPressEvent(event);
}

void VpnHomeScreen::toast(const QString& text, bool error) { showMessage(this, text, error); }

void VpnHomeScreen::_openDiagnostics() {
  runLogged(pushPage(_ctx.navigator, new SupportTroubleshooterScreen(_ctx)), "diagnostics", "VPN");
}

// ---- servers and pings ----

QCoro::Task<void> VpnHomeScreen::_loadServers(bool userAsked) {
  // A load already running makes this return at once; callers that await it then go on with the
  // current list.
  if (_loadingServers) co_return;
  _loadingServers = true;
  QPointer<VpnHomeScreen> self(this);
  auto api = _ctx.container.read(apiServiceProvider);
  std::vector<AwgServer> list;
  try {
    // Any exception leaves the list empty, the same as a failed fetch.
    list = co_await api->awgServers();
  } catch (...) {
    // The operation reports failures as an empty list; anything else counts the same.
  }
  // If the screen was destroyed while waiting, no member may be touched.
  if (!self) co_return;
  _loadingServers = false;
  auto prefs = _ctx.container.read(sharedPrefsProvider);
  const std::optional<int64_t> saved = readSetting(*prefs, settings::selectedServer);
  _servers.list = std::move(list);
  _servers.automatic = readSetting(*prefs, settings::autoServer);
  // The selection falls back to the first server and is replaced by the saved id if that id is in
  // the list; an empty list leaves nothing selected.
  _servers.selected.reset();
  if (!_servers.list.empty()) {
    _servers.selected = _servers.list.front();
    for (const auto& server : _servers.list) {
      if (saved && server.id == *saved) _servers.selected = server;
    }
  }
  render();
  // Automatic loads fail quietly; only a load the user asked for reports an empty list.
  if (userAsked && _servers.list.empty())
    toast(QStringLiteral("Не удалось загрузить список серверов"), true);
  // Skipped by `_measurePings` itself if a ping round is already running.
  runLogged(_measurePings(), "pings", "VPN");
}

QCoro::Task<void> VpnHomeScreen::_measurePings() {
  // One run at a time: a run takes at most three attempt limits per server and worker.
  if (_pingsRunning) co_return;
  auto queue = std::make_shared<PingQueue>();
  for (const auto& server : _servers.list) {
    // Servers without an endpoint are never pinged and get no entry in `pings`.
    if (server.endpoint) queue->emplace_back(server.id, qs(*server.endpoint));
  }
  // With nothing to ping, the flag stays clear, so a later load can start a round.
  if (queue->empty()) co_return;
  _pingsRunning = true;
  // No more workers than queued servers; for example, three servers under a larger limit get three
  // workers.
  const int count = std::min(kPingsInFlight, static_cast<int>(queue->size()));
  // A shared count of live workers; the last one to finish clears `_pingsRunning`.
  auto workers = std::make_shared<int>(count);
  for (int i = 0; i < count; ++i) runLogged(_pingWorker(queue, workers), "ping", "VPN");
}

QCoro::Task<void> VpnHomeScreen::_pingWorker(std::shared_ptr<PingQueue> queue,
                                             std::shared_ptr<int> workers) {
  QPointer<VpnHomeScreen> self(this);
  // The workers take servers from one shared queue, so each server is pinged once per round.
  while (!queue->empty()) {
    // Plain locals: GCC 12 miscompiles structured bindings in coroutines.
    const int64_t id = queue->front().first;
    const QString host = queue->front().second;
    queue->pop_front();
    std::optional<int64_t> ms = co_await ServerPing::measure(host);
    // A destroyed screen ends the worker without touching `_servers`.
    if (!self) co_return;
    // A failed measurement is stored as an empty value, replacing any earlier result for that
    // server.
    _servers.pings[id] = ms;
    renderSoon();
  }
  if (--*workers == 0) _pingsRunning = false;
}

// ---- server picker and automatic choice ----

void VpnHomeScreen::onServerCardTapped() {
  // A list that failed to load is fetched again on a tap instead of staying empty.
  if (_servers.list.empty()) {
    // Loads the list as a user request, so a failure toasts, and does not open the picker.
    runLogged(_loadServers(true), "server list", "VPN");
    return;
  }
  runLogged(_pickServer(), "server picker", "VPN");
}

QCoro::Task<void> VpnHomeScreen::_pickServer() {
  // A second tap while the sheet is open, or an empty list, does nothing.
  if (_servers.list.empty() || _pickerOpen) co_return;
  _pickerOpen = true;
  QPointer<VpnHomeScreen> self(this);
  // Refreshes the list before showing it; if a load is already running, this returns at once and
  // the current list is used.
  co_await _loadServers();
  if (!self) co_return;
  // The flag is cleared here, because the sheet is never shown.
  if (_servers.list.empty()) {
    _pickerOpen = false;
    co_return;
  }
  auto* sheet =
      new ServerSheet(_servers.list, _servers.selected, _servers.pings, _servers.automatic);
  // Turning automatic choice on or off closes the sheet and hands the change to the flow.
  connect(sheet, &ServerSheet::autoChanged, this, [this, sheet](bool value) {
    sheet->finish();
    runLogged(_flow->setAutomatic(value), "automatic choice", "VPN");
  });
  std::optional<int64_t> picked =
      co_await _ctx.overlays.showFor<int64_t>(sheet, OverlayPlacement::bottomSheet);
  // If the screen was destroyed while the sheet was open, `_pickerOpen` and the flow are left
  // alone.
  if (!self) co_return;
  _pickerOpen = false;
  if (!picked) co_return;
  // The picked id is looked up in the current list; an id no longer in it is ignored.
  for (const auto& server : _servers.list) {
    if (server.id == *picked) {
      co_await _flow->choose(server);
      co_return;
    }
  }
}

}  // namespace kivo
