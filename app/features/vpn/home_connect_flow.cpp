/*
 * Runs the home screen's connect and disconnect logic on a TunnelConnector that shares the
 * screen's status poll and server state. toggle() starts either a disconnect or a flow: an
 * optional VPN priming dialog, then an automatic best-server pick or a busy-server prompt, then
 * the connect, then a data check that fails over to the least busy alternative at most once. Each
 * flow takes a generation from beginFlow(). A new choice, a disconnect or a new flow raises it,
 * and the awaits are followed by flowAlive checks, so an ended flow neither reports its failure
 * nor fails over. _busyCount and the connector's running count together make isBusy(); changed()
 * is emitted whenever the screen should redraw.
 */
#include "app/features/vpn/home_connect_flow.h"

#include <QPointer>

#include <stdexcept>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/flows/tunnel_connector.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/navigator.h"
#include "app/core/net/reachability.h"
#include "app/core/providers/providers.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/state/time_source.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/vpn/awg_vpn.h"
#include "app/core/vpn/tunnel_status_poll.h"
#include "app/core/widgets/qs.h"
#include "app/features/devices/devices_screen.h"

namespace kivo {

namespace {

// Wraps the log-safe name in quotes, or "—" when there is no server.
std::string quotedName(const std::optional<AwgServer>& server) {
  return "\"" + (server ? logSafeName(server->name) : std::string("—")) + "\"";
}

// The default tag is "VPN"; the data check passes "NET".
void log(const std::string& message, const char* tag = "VPN") { LogStore::i().add(message, tag); }

// A connect failure in the words its log line would use.
std::string failureText(const ConnectFailure& f) {
  // The result is used only in the log line of a connect dropped after its flow ended.
  switch (f.kind) {
    case ConnectFailure::subscription:
      return "subscription required";
    case ConnectFailure::deviceLimit:
      return "device limit " + std::to_string(f.limit);
    case ConnectFailure::channel:
      // Code and message are joined by a space; with no message the text ends in that space.
      return f.code + " " + f.message.value_or("");
    case ConnectFailure::other:
      break;
  }
  return f.text;
}

// The button keys are "dismiss" and "confirm"; callers compare the answer against "confirm".
DialogSpec twoButtons(QString name, QString title, QString text, QString dismiss, QString confirm) {
  DialogSpec spec;
  spec.objectName = std::move(name);
  spec.title = std::move(title);
  spec.text = std::move(text);
  spec.buttons = {{"dismiss", std::move(dismiss), DialogButtonRole::dismiss},
                  {"confirm", std::move(confirm), DialogButtonRole::confirm}};
  return spec;
}

QCoro::Task<void> storeServer(std::shared_ptr<PreferencesStore> store, int64_t id) {
  // Awaited into a local: GCC 12 mishandles a co_await inside an if condition.
  const bool saved = co_await writeSetting(*store, settings::selectedServer, id);
  // A failed save becomes an exception in the task that runLogged runs.
  if (!saved) throw std::runtime_error("the preferences were not saved");
}

}  // namespace

HomeConnectFlow::HomeConnectFlow(AppContext& ctx, HomeServers& servers, TunnelStatusPoll& poll,
                                 QWidget* screen, std::function<void()> onOpenSubscription)
    : _ctx(ctx),
      _servers(servers),
      _poll(poll),
      _screen(screen),
      _onOpenSubscription(std::move(onOpenSubscription)),
      _connector(new TunnelConnector(ctx.container, &poll, this)) {
  // The connector's running changes are forwarded as changed(), so the screen redraws when a
  // connect starts or ends.
  connect(_connector, &TunnelConnector::runningChanged, this, &HomeConnectFlow::changed);
}

HomeConnectFlow::~HomeConnectFlow() = default;

bool HomeConnectFlow::isBusy() const { return _busyCount > 0 || _connector->running() > 0; }

const std::string& HomeConnectFlow::status() const { return _poll.status(); }

bool HomeConnectFlow::connecting() const {
  // This counts only the connector, not _busyCount, so a running disconnect or trial activation
  // does not by itself read as connecting here.
  return _connector->running() > 0 || status() == "connecting" || status() == "reasserting";
}

// The save runs on its own; the in-memory choice and the changed() signal happen at once, without
// waiting for storage.
void HomeConnectFlow::select(const AwgServer& server) {
  runLogged(storeServer(_ctx.container.read(sharedPrefsProvider), server.id), "store server",
            "VPN");
  _servers.selected = server;
  emit changed();
}

void HomeConnectFlow::toast(const QString& text, bool error) { showMessage(_screen, text, error); }

// Ends the current flow: it clears _flowRunning and _verifying and returns the incremented
// _flowGeneration. Coroutines still holding an earlier number test it with flowAlive.
uint64_t HomeConnectFlow::beginFlow() {
  _flowRunning = false;
  if (_verifying) {
    _verifying = false;
    emit changed();
  }
  return ++_flowGeneration;
}

void HomeConnectFlow::toggle() {
  // The handler is off while connecting; a tap then reaches nothing.
  if (isBusy() || status() == "connecting" || status() == "reasserting") return;
  if (status() == "connected") {
    runLogged(_disconnect(), "disconnect", "VPN");
  } else {
    // A flow starts only from "disconnected" or any status other than the connected and connecting
    // ones.
    runLogged(_primeThenConnect(), "connect", "VPN");
  }
}

QCoro::Task<void> HomeConnectFlow::_primeThenConnect() {
  QPointer<HomeConnectFlow> self(this);
  auto prefs = _ctx.container.read(sharedPrefsProvider);
  // The priming dialog appears only while the setting is false, so it is asked once per install of
  // that setting.
  if (!readSetting(*prefs, settings::vpnPrimed)) {
    std::optional<bool> accepted = co_await _showVpnPrimingDialog();
    // Cancelling or closing the dialog stops without connecting and without marking primed, so the
    // dialog comes back next time.
    if (!self || accepted != true) co_return;
    co_await writeSetting(*prefs, settings::vpnPrimed, true);
    if (!self) co_return;
  }
  co_await _connectWithLoadCheck();
}

QCoro::Task<std::optional<bool>> HomeConnectFlow::_showVpnPrimingDialog() {
  auto answer = co_await showDecisionDialog(
      _ctx.overlays,
      twoButtons("primingDialog", QStringLiteral("Разрешите добавить VPN"),
                 QStringLiteral("Сейчас система попросит разрешить добавить конфигурацию VPN — "
                                "нажмите «Разрешить» (Allow) и подтвердите код-паролем или Face "
                                "ID. Это нужно, чтобы приложение могло защищать трафик. "
                                "Спрашивается один раз."),
                 QStringLiteral("Отмена"), QStringLiteral("Продолжить")));
  // nullopt means the dialog closed without a button; "Отмена" gives false.
  if (!answer) co_return std::nullopt;
  co_return *answer == "confirm";
}

QCoro::Task<void> HomeConnectFlow::_connectWithLoadCheck() {
  // Only one flow runs at a time; a second call while one is running returns at once.
  if (_flowRunning) co_return;
  const uint64_t generation = beginFlow();
  // beginFlow just cleared the flag, so it is set again for this flow.
  _flowRunning = true;
  QPointer<HomeConnectFlow> self(this);
  try {
    if (_servers.automatic) {
      auto best = _bestServer(_servers.list, _servers.pings);
      // The best server is selected only when it differs from the current one, so an unchanged
      // pick writes nothing and logs nothing.
      if (best && (!_servers.selected || best->id != _servers.selected->id)) {
        select(*best);
        log("auto-picked " + quotedName(best) + " (score)");
      }
    } else if (_servers.selected && kivo::isBusy(*_servers.selected)) {
      if (auto alternative = _leastBusyAlternative(_servers.list, _servers.selected)) {
        std::optional<bool> answer = co_await _promptBusyServer(*_servers.selected, *alternative);
        if (!self || !flowAlive(generation)) co_return;
        // Closing the dialog cancels the connect; "Всё равно" (false) keeps the current server;
        // "Переключиться" (true) selects the alternative.
        if (!answer) {
          _flowRunning = false;
          co_return;
        }
        if (*answer) select(*alternative);
      }
    }
    const bool started = co_await _connect(generation);
    // The data check runs only for a tunnel that started while the flow is still current.
    if (started && self && flowAlive(generation)) co_await _verifyAndFailover(generation);
  } catch (const std::exception& error) {
    log(std::string("connect flow failed: ") + error.what());
  }
  // Only the flow that is still current clears _flowRunning; a newer flow has set it again after
  // its own beginFlow.
  if (self && flowAlive(generation)) _flowRunning = false;
}

QCoro::Task<std::optional<bool>> HomeConnectFlow::_promptBusyServer(AwgServer current,
                                                                    AwgServer alternative) {
  // Unknown online counts show as 0.
  const QString text = QStringLiteral("На «") + qs(current.name) + QStringLiteral("» сейчас ") +
                       QString::number(current.online.value_or(0)) +
                       QStringLiteral(" онлайн — возможны замедления. Рекомендуем «") +
                       qs(alternative.name) + QStringLiteral("» (") +
                       QString::number(alternative.online.value_or(0)) +
                       QStringLiteral(" онлайн).");
  auto answer = co_await showDecisionDialog(
      _ctx.overlays, twoButtons("busyServerDialog", QStringLiteral("Сервер загружен"), text,
                                QStringLiteral("Всё равно"), QStringLiteral("Переключиться")));
  if (!answer) co_return std::nullopt;
  co_return *answer == "confirm";
}

QCoro::Task<bool> HomeConnectFlow::_connect(uint64_t generation) {
  QPointer<HomeConnectFlow> self(this);
  // Each connect clears the no-data flag left by an earlier check.
  _noData = false;
  const std::optional<AwgServer> server = _servers.selected;
  log("connect → " + quotedName(server) + " (id " +
      (server ? std::to_string(server->id) : std::string("null")) + ")");
  // A flow that ended meanwhile (disconnect, a new choice, sign-out) starts no tunnel; its
  // connect still counts as busy until its answer is in. The check is a local, not a temporary
  // of the awaited call: GCC 12 destroys such a temporary twice.
  std::function<bool()> stillWanted = [this, self, generation] {
    return self && flowAlive(generation);
  };
  const std::optional<int64_t> id = server ? std::optional<int64_t>(server->id) : std::nullopt;
  const ConnectOutcome outcome = co_await _connector->connect(id, std::move(stillWanted));
  switch (outcome.kind) {
    case ConnectOutcome::started:
      if (self) {
        // The tunnel address is kept for the screen; the flow still returns true when the object
        // is gone, and callers check self themselves.
        _ip = outcome.config.ip;
        emit changed();
      }
      co_return true;
    case ConnectOutcome::superseded:
      log("connect dropped: " + quotedName(server) +
          " superseded before its configuration arrived");
      co_return false;
    case ConnectOutcome::failed:
      break;
  }
  const ConnectFailure& f = outcome.failure;
  // When the object itself is gone, the failure is still logged below, but no prompt or toast is
  // shown.
  if (self && !flowAlive(generation)) {
    // A new choice or a disconnect came while this connect was out: the user no longer waits
    // for it, so its failure is neither shown nor followed; the newer connect speaks for itself.
    log("connect dropped: " + quotedName(server) + " superseded, then failed: " + failureText(f));
    co_return false;
  }
  switch (f.kind) {
    case ConnectFailure::subscription:
      log("connect blocked: subscription required");
      if (self) runLogged(_promptSubscribe(), "subscription prompt", "VPN");
      break;
    case ConnectFailure::deviceLimit:
      log("connect blocked: device limit " + std::to_string(f.limit));
      if (self) runLogged(_promptDeviceLimit(f.devices, f.limit), "device limit prompt", "VPN");
      break;
    case ConnectFailure::channel:
      log("connect error: " + f.code + " " + f.message.value_or(""));
      if (self) {
        // This one channel code opens the extension approval dialog instead of a toast.
        if (f.code == "approval_required") {
          runLogged(_promptExtensionApproval(), "approval prompt", "VPN");
        } else {
          // The channel message is shown, or the code when there is no message.
          toast(QStringLiteral("Не удалось подключиться: ") + qs(f.message.value_or(f.code)), true);
        }
      }
      break;
    case ConnectFailure::other:
      log("connect error: " + f.text);
      if (self) toast(QStringLiteral("Не удалось подключиться: ") + qs(f.text), true);
      break;
  }
  co_return false;
}

QCoro::Task<void> HomeConnectFlow::_verifyAndFailover(uint64_t generation) {
  QPointer<HomeConnectFlow> self(this);
  // _verifying tells the screen that the data check is running.
  _verifying = true;
  _noData = false;
  emit changed();
  try {
    const bool flowing = co_await _waitForData(generation);
    if (!self || !flowAlive(generation)) co_return;
    if (flowing) {
      log("reachability ok — data flowing", "NET");
    } else {
      log("no data on " + quotedName(_servers.selected) + " — failing over", "NET");
      bool recovered = false;
      // There is a single failover attempt, to the least busy alternative; without a selected
      // server there is none.
      auto alternative = _servers.selected ? _leastBusyAlternative(_servers.list, _servers.selected)
                                           : std::nullopt;
      if (alternative) {
        toast(QStringLiteral("Нет данных — пробуем «") + qs(alternative->name) +
              QStringLiteral("»…"));
        // select saves the alternative, so the next connect and later launches use it.
        select(*alternative);
        // The same generation is passed, because the failover belongs to the same flow.
        const bool started = co_await _connect(generation);
        if (!self || !flowAlive(generation)) co_return;
        if (started) {
          recovered = co_await _waitForData(generation);
          if (!self || !flowAlive(generation)) co_return;
          if (recovered) {
            log("reachability ok after failover to " + quotedName(alternative), "NET");
          }
        }
      }
      if (!recovered) {
        log("still no data after failover — surfaced to user", "NET");
        // _noData stays set until the next connect or disconnect clears it.
        _noData = true;
      }
    }
  } catch (const std::exception& error) {
    log(std::string("data check failed: ") + error.what(), "NET");
  }
  // A flow that has ended leaves _verifying to whatever ended it; beginFlow already cleared it.
  if (self && flowAlive(generation)) {
    _verifying = false;
    emit changed();
  }
}

QCoro::Task<bool> HomeConnectFlow::_waitForData(uint64_t generation) {
  QPointer<HomeConnectFlow> self(this);
  // The deadline and the pauses go through TimeSource, the same clock the rest of the loop reads.
  const QDateTime deadline =
      TimeSource::current().now().addMSecs(static_cast<qint64>(kDataCheckLength.count()));
  while (self && flowAlive(generation) && TimeSource::current().now() < deadline) {
    std::string status = "disconnected";
    // A status call that throws counts as "disconnected", so the loop keeps trying until the
    // deadline.
    try {
      status = co_await AwgVpn::status();
    } catch (...) {
    }
    if (!self || !flowAlive(generation)) co_return false;
    if (status == "connected") {
      // Reachability is asked only once the tunnel reports connected.
      const bool online = co_await Reachability::online();
      if (!self || !flowAlive(generation)) co_return false;
      if (online) co_return true;
    }
    co_await TimeSource::current().sleepFor(kDataCheckPause);
  }
  // Reaching the deadline, or an ended flow, gives false.
  co_return false;
}

// ---- a new choice ----

QCoro::Task<void> HomeConnectFlow::choose(AwgServer server) {
  QPointer<HomeConnectFlow> self(this);
  // A new choice ends a running connect flow: no failover may override it.
  const uint64_t generation = beginFlow();
  if (_servers.automatic) {
    // setAutomatic(false) only saves the setting and redraws; it returns before any server pick.
    co_await setAutomatic(false);
    if (!self) co_return;
  }
  // A tunnel that is up, or on its way up, moves to the new server; a connect still out for
  // the old one starts nothing once its answer comes.
  const bool reconnect = status() == "connected" || connecting();
  select(server);
  if (reconnect && flowAlive(generation)) co_await _connect(generation);
}

QCoro::Task<void> HomeConnectFlow::setAutomatic(bool value) {
  QPointer<HomeConnectFlow> self(this);
  auto prefs = _ctx.container.read(sharedPrefsProvider);
  co_await writeSetting(*prefs, settings::autoServer, value);
  if (!self) co_return;
  _servers.automatic = value;
  emit changed();
  // Turning automatic off, or turning it on while not connected, only changes the setting.
  if (!value || status() != "connected") co_return;
  auto best = _bestServer(_servers.list, _servers.pings);
  if (!best || (_servers.selected && best->id == _servers.selected->id)) co_return;
  // A new generation ends any running flow before the tunnel moves to the best server.
  const uint64_t generation = beginFlow();
  select(*best);
  co_await _connect(generation);
}

// ---- subscription, free day, device limit, approval ----

QCoro::Task<void> HomeConnectFlow::_promptSubscribe() {
  QPointer<HomeConnectFlow> self(this);
  // When a free day is available, it is offered instead of the subscription dialog.
  const bool trial = co_await _trialAvailable();
  if (!self) co_return;
  if (trial) {
    co_await _promptFreeTrial();
    co_return;
  }
  auto answer = co_await showDecisionDialog(
      _ctx.overlays,
      twoButtons("subscribeDialog", QStringLiteral("Нужна подписка"),
                 QStringLiteral("Чтобы подключиться, оформите подписку. Это займёт минуту."),
                 QStringLiteral("Позже"), QStringLiteral("Оформить")));
  // "Оформить" calls the callback only when one was given to the constructor.
  if (self && answer == QStringLiteral("confirm") && _onOpenSubscription) _onOpenSubscription();
}

QCoro::Task<bool> HomeConnectFlow::_trialAvailable() {
  auto cached = _ctx.container.read(subscriptionProvider);
  // The cached subscription is used when it has a value; otherwise it is fetched, and any error
  // counts as no trial.
  if (cached.hasValue()) co_return cached.value().trialAvailable;
  try {
    auto api = _ctx.container.read(apiServiceProvider);
    Subscription subscription = co_await api->subscription();
    co_return subscription.trialAvailable;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<void> HomeConnectFlow::_promptFreeTrial() {
  QPointer<HomeConnectFlow> self(this);
  auto answer = co_await showDecisionDialog(
      _ctx.overlays,
      twoButtons("freeTrialDialog", QStringLiteral("Первый день — бесплатно"),
                 QStringLiteral("Дарим 1 день, чтобы вы всё попробовали. Карта и оплата не нужны "
                                "— подключим прямо сейчас."),
                 QStringLiteral("Позже"), QStringLiteral("Начать бесплатно")));
  if (self && answer == QStringLiteral("confirm")) co_await _startFreeTrial();
}

QCoro::Task<void> HomeConnectFlow::_startFreeTrial() {
  QPointer<HomeConnectFlow> self(this);
  // _busyCount makes the flow busy during the activation, so toggle() ignores taps.
  ++_busyCount;
  emit changed();
  std::optional<std::string> apiError;
  std::optional<std::string> otherError;
  try {
    auto api = _ctx.container.read(apiServiceProvider);
    co_await api->activateTrial();
  } catch (const ApiException& e) {
    apiError = e.what();
  } catch (const std::exception& e) {
    otherError = e.what();
  }
  // An API error's own message is shown to the user; any other error gets a generic text.
  if (apiError || otherError) {
    log("free trial failed: " + apiError.value_or(otherError.value_or("")));
    if (self) {
      --_busyCount;
      emit changed();
      toast(apiError ? qs(*apiError) : QStringLiteral("Не удалось активировать пробный период"),
            true);
    }
    co_return;
  }
  // The subscription is invalidated even if the flow object is gone, so its readers load it again.
  _ctx.container.invalidate(subscriptionProvider);
  log("free trial activated");
  if (!self) co_return;
  --_busyCount;
  emit changed();
  toast(QStringLiteral("Пробный день активирован — подключаем"));
  // Not a power-button flow: it connects to the server chosen now, also when the user picked
  // another one while the day was being activated.
  const uint64_t generation = _flowGeneration;
  // The current generation is used without beginFlow, so a flow already running is not ended by
  // this connect.
  const bool connected = co_await _connect(generation);
  if (connected && self && flowAlive(generation)) {
    co_await _verifyAndFailover(generation);
  }
}

QCoro::Task<void> HomeConnectFlow::_promptDeviceLimit(std::vector<AwgDevice> devices,
                                                      int64_t limit) {
  QPointer<HomeConnectFlow> self(this);
  // For example, 3 devices with a limit of 3 gives "уже 3 из 3".
  const QString text = QStringLiteral("На аккаунте уже ") + QString::number(devices.size()) +
                       QStringLiteral(" из ") + QString::number(limit) +
                       QStringLiteral(
                           " устройств. Удалите одно в «Мои устройства», чтобы "
                           "подключить это.");
  auto answer = co_await showDecisionDialog(
      _ctx.overlays, twoButtons("deviceLimitDialog", QStringLiteral("Лимит устройств"), text,
                                QStringLiteral("Позже"), QStringLiteral("Мои устройства")));
  if (self && answer == QStringLiteral("confirm")) {
    // The devices screen is pushed only if the flow still exists and the user chose "Мои
    // устройства".
    co_await _ctx.navigator.push(new DevicesScreen(_ctx));
  }
}

QCoro::Task<void> HomeConnectFlow::_promptExtensionApproval() {
  DialogSpec spec;
  spec.objectName = "approvalDialog";
  spec.title = QStringLiteral("Разрешите расширение");
  spec.text = QStringLiteral(
      "При первом запуске macOS просит разрешить сетевое расширение Kivo.\n\n"
      "Откройте Системные настройки → Основные → Элементы входа и расширения, найдите Kivo и "
      "нажмите «Разрешить» (мы уже открыли это окно). Затем вернитесь и нажмите «Подключить» "
      "ещё раз.");
  spec.buttons = {{"confirm", QStringLiteral("Понятно"), DialogButtonRole::confirm}};
  // The answer is ignored: the dialog has only one button.
  co_await showDecisionDialog(_ctx.overlays, std::move(spec));
}

QCoro::Task<void> HomeConnectFlow::_disconnect() {
  QPointer<HomeConnectFlow> self(this);
  // A disconnect ends the running flow: no failover or reconnect follows it.
  beginFlow();
  log("disconnect");
  // The busy count rises before the await, so toggle() ignores taps while the tunnel goes down.
  ++_busyCount;
  _noData = false;
  emit changed();
  co_await TunnelStatusPoll::disconnect();
  if (!self) co_return;
  --_busyCount;
  emit changed();
  // After the disconnect, the poll is asked to refresh its status.
  _poll.refresh();
}

}  // namespace kivo
