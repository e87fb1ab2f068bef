// The VPN home screen's connect flow: the power button, the server choice, the configuration and
// tunnel start, the data check with one failover, the prompts, and the disconnect.

#include <QPointer>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/net/reachability.h"
#include "app/core/providers.h"
#include "app/core/state/time_source.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/navigator.h"
#include "app/features/devices/devices_screen.h"
#include "app/features/support/support_troubleshooter_screen.h"
#include "app/core/vpn/connect_steps.h"
#include "app/features/vpn/vpn_home_screen.h"

namespace kivo {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Wraps the log-safe server name in double quotes, or a dash when there is no server.
std::string quotedName(const std::optional<AwgServer>& server) {
  return "\"" + (server ? logSafeName(server->name) : std::string("—")) + "\"";
}

void log(const std::string& message, const char* tag = "VPN") { LogStore::i().add(message, tag); }

// Builds a two-button dialog in which the dismiss button has id "dismiss" and the confirm button
// has id "confirm". The callers compare the answer with "confirm".
DialogSpec twoButtons(QString name, QString title, QString text, QString dismiss, QString confirm) {
  DialogSpec spec;
  spec.objectName = std::move(name);
  spec.title = std::move(title);
  spec.text = std::move(text);
  spec.buttons = {{"dismiss", std::move(dismiss), DialogButtonRole::dismiss},
                  {"confirm", std::move(confirm), DialogButtonRole::confirm}};
  return spec;
}

QCoro::Task<void> pushPage(Navigator& navigator, QWidget* page) { co_await navigator.push(page); }

}  // namespace

// A suspended step of an older flow compares its own number with `_flowGeneration` after each
// await. For example, when flow 3 is waiting and a disconnect calls this, the number becomes 4,
// and flowAlive(3) is false from then on.
uint64_t VpnHomeScreen::beginFlow() {
  _flowRunning = false;
  // Ends the data check on screen at once, because its own flow can no longer clear the flag.
  if (_verifying) {
    _verifying = false;
    render();
  }
  return ++_flowGeneration;
}

void VpnHomeScreen::_toggle() {
  // The handler is off while connecting; a tap then reaches nothing.
  if (busyCount() > 0 || status() == "connecting" || status() == "reasserting") return;
  // Any status other than "connected" at this point starts a connect, including "disconnected".
  if (status() == "connected") {
    launch(_disconnect(), "disconnect");
  } else {
    launch(_primeThenConnect(), "connect");
  }
}

// The explanation is shown only while the "vpn_primed_v1" preference is not true. A cancelled or
// dismissed dialog ends the tap without connecting and without storing the flag, so it is offered
// again next time.
QCoro::Task<void> VpnHomeScreen::_primeThenConnect() {
  QPointer<VpnHomeScreen> self(this);
  auto prefs = _ctx.container.read(sharedPrefsProvider);
  if (prefs->getBool("vpn_primed_v1") != true) {
    std::optional<bool> accepted = co_await _showVpnPrimingDialog();
    if (!self || accepted != true) co_return;
    co_await prefs->setBool("vpn_primed_v1", true);
    if (!self) co_return;
  }
  co_await _connectWithLoadCheck();
}

QCoro::Task<std::optional<bool>> VpnHomeScreen::_showVpnPrimingDialog() {
  auto answer = co_await showDecisionDialog(
      _ctx.overlays,
      twoButtons("primingDialog", QStringLiteral("Разрешите добавить VPN"),
                 QStringLiteral("Сейчас система попросит разрешить добавить конфигурацию VPN — "
                                "нажмите «Разрешить» (Allow) и подтвердите код-паролем или Face "
                                "ID. Это нужно, чтобы приложение могло защищать трафик. "
                                "Спрашивается один раз."),
                 QStringLiteral("Отмена"), QStringLiteral("Продолжить")));
  if (!answer) co_return std::nullopt;
  co_return *answer == "confirm";
}

QCoro::Task<void> VpnHomeScreen::_connectWithLoadCheck() {
  // A second tap while a flow runs does nothing; without this check a new generation would cut the
  // running flow short.
  if (_flowRunning) co_return;
  const uint64_t generation = beginFlow();
  _flowRunning = true;
  QPointer<VpnHomeScreen> self(this);
  try {
    // In automatic mode the best server replaces the selection before the connect, and only when
    // it differs from the current one. In manual mode the busy-server offer is made instead.
    if (_auto) {
      auto best = _bestServer(_servers, _pings);
      if (best && (!_selected || best->id != _selected->id)) {
        storeSelected(best->id);
        _selected = best;
        render();
        log("auto-picked " + quotedName(best) + " (score)");
      }
    } else if (_selected && kivo::isBusy(*_selected)) {
      if (auto alternative = _leastBusyAlternative(_servers, _selected)) {
        std::optional<bool> answer = co_await _promptBusyServer(*_selected, *alternative);
        if (!self || !flowAlive(generation)) co_return;
        // A dismissed dialog cancels the connect, so `_flowRunning` is cleared here, because the
        // flow still owns it.
        if (!answer) {
          _flowRunning = false;
          co_return;
        }
        // "Всё равно" (false) keeps the busy server and connects to it anyway.
        if (*answer) {
          storeSelected(alternative->id);
          _selected = alternative;
          render();
        }
      }
    }
    // The data check runs only when a tunnel was actually started and this flow is still the
    // current one.
    const bool started = co_await _connect(generation);
    if (started && self && flowAlive(generation)) co_await _verifyAndFailover(generation);
  } catch (const std::exception& error) {
    log(std::string("connect flow failed: ") + error.what());
  }
  // Only the flow that still owns the generation clears the flag; a newer flow's flag is left as
  // it is.
  if (self && flowAlive(generation)) _flowRunning = false;
}

QCoro::Task<std::optional<bool>> VpnHomeScreen::_promptBusyServer(AwgServer current,
                                                                  AwgServer alternative) {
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

QCoro::Task<bool> VpnHomeScreen::_connect(uint64_t generation) {
  QPointer<VpnHomeScreen> self(this);
  // The count per generation is raised before the first await, so an outstanding connect is
  // visible from the start. The entry is erased again when its count reaches zero.
  ++_connectsOut[generation];
  _noData = false;
  render();
  // Takes a copy of the selection before the request, so a later pick cannot change which server
  // this connect asked for.
  const std::optional<AwgServer> server = _selected;
  log("connect → " + quotedName(server) + " (id " +
      (server ? std::to_string(server->id) : std::string("null")) + ")");

  bool started = false;
  std::exception_ptr failure;
  try {
    auto api = _ctx.container.read(apiServiceProvider);
    AwgConfig config =
        co_await api->awgConfig(server ? std::optional<int64_t>(server->id) : std::nullopt);
    // A flow that ended meanwhile (disconnect, a new choice, sign-out) starts no tunnel.
    if (self && flowAlive(generation)) {
      // The tunnel is started only after the aliveness check. Once started, `started` stays true
      // even if the screen goes away meanwhile.
      co_await startTunnel(_ctx.container, config.conf);
      started = true;
      if (self) {
        _ip = config.ip;
        render();
      }
    } else {
      log("connect dropped: " + quotedName(server) + " superseded before its configuration arrived");
    }
  } catch (...) {
    failure = std::current_exception();
  }

  // The failure is sorted into one of four kinds. Each prompt or toast appears only while the
  // screen still exists, but the log line is written either way.
  if (failure) {
    ConnectFailure f = classifyConnectFailure(failure);
    switch (f.kind) {
      case ConnectFailure::subscription:
        log("connect blocked: subscription required");
        if (self) launch(_promptSubscribe(), "subscription prompt");
        break;
      case ConnectFailure::deviceLimit:
        log("connect blocked: device limit " + std::to_string(f.limit));
        if (self) launch(_promptDeviceLimit(f.devices, f.limit), "device limit prompt");
        break;
      case ConnectFailure::channel:
        log("connect error: " + f.code + " " + f.message.value_or(""));
        if (self) {
          // The "approval_required" channel code gets the macOS extension dialog instead of an
          // error toast.
          if (f.code == "approval_required") {
            launch(_promptExtensionApproval(), "approval prompt");
          } else {
            toast(QStringLiteral("Не удалось подключиться: ") + qs(f.message.value_or(f.code)),
                  true);
          }
        }
        break;
      case ConnectFailure::other:
        log("connect error: " + f.text);
        if (self) toast(QStringLiteral("Не удалось подключиться: ") + qs(f.text), true);
        break;
    }
  }
  // The outstanding count is lowered on every path, including failures and dropped connects, but
  // only while the screen exists.
  if (self) {
    if (--_connectsOut[generation] == 0) _connectsOut.erase(generation);
    render();
    _poll->refresh();
  }
  co_return started;
}

QCoro::Task<void> VpnHomeScreen::_verifyAndFailover(uint64_t generation) {
  QPointer<VpnHomeScreen> self(this);
  // The flag set here is cleared at the end by this flow, or earlier by beginFlow when another
  // flow takes over.
  _verifying = true;
  _noData = false;
  render();
  try {
    const bool flowing = co_await _waitForData(generation);
    if (!self || !flowAlive(generation)) co_return;
    if (flowing) {
      log("reachability ok — data flowing", "NET");
    } else {
      log("no data on " + quotedName(_selected) + " — failing over", "NET");
      bool recovered = false;
      // There is a single failover, and only when there is a selected server with a less busy
      // alternative. Otherwise `_noData` is set without any retry.
      auto alternative = _selected ? _leastBusyAlternative(_servers, _selected) : std::nullopt;
      if (alternative) {
        toast(QStringLiteral("Нет данных — пробуем «") + qs(alternative->name) +
              QStringLiteral("»…"));
        storeSelected(alternative->id);
        _selected = alternative;
        render();
        // Reuses the same generation, so a disconnect during the failover also stops it.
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
      // `_noData` is set both when no alternative exists and when the alternative also gets no
      // data.
      if (!recovered) {
        log("still no data after failover — surfaced to user", "NET");
        _noData = true;
      }
    }
  } catch (const std::exception& error) {
    log(std::string("data check failed: ") + error.what(), "NET");
  }
  // After a failover the `_verifying` flag is cleared only by the flow that owns the generation.
  if (self && flowAlive(generation)) {
    _verifying = false;
    render();
  }
}

QCoro::Task<bool> VpnHomeScreen::_waitForData(uint64_t generation) {
  QPointer<VpnHomeScreen> self(this);
  // With a 14000 ms length and a 2000 ms pause, and checks that return at once, the rounds fall at
  // 0, 2, …, 12 s, which is seven at most. Slower checks give fewer rounds.
  const QDateTime deadline =
      TimeSource::current().now().addMSecs(static_cast<qint64>(kDataCheckLength.count()));
  while (self && flowAlive(generation) && TimeSource::current().now() < deadline) {
    std::string status = "disconnected";
    try {
      // A status query that throws counts as "disconnected", so the loop waits and tries again
      // instead of failing.
      status = co_await AwgVpn::status();
    } catch (...) {
    }
    if (!self || !flowAlive(generation)) co_return false;
    // Reachability is asked only once the tunnel reports "connected". A status of connected while
    // offline just waits for the next round.
    if (status == "connected") {
      const bool online = co_await Reachability::online();
      if (!self || !flowAlive(generation)) co_return false;
      if (online) co_return true;
    }
    // The deadline is checked before each round, and the loop stops early only when the screen is
    // gone or the generation moved on.
    co_await TimeSource::current().sleepFor(kDataCheckPause);
  }
  co_return false;
}

// ---- subscription, free day, device limit, approval ----

QCoro::Task<void> VpnHomeScreen::_promptSubscribe() {
  QPointer<VpnHomeScreen> self(this);
  // When a free day is available, its offer replaces the subscription dialog entirely.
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
  // A dismissed dialog gives an empty answer, which never equals "confirm".
  if (self && answer == QStringLiteral("confirm") && _onOpenSubscription) _onOpenSubscription();
}

QCoro::Task<bool> VpnHomeScreen::_trialAvailable() {
  auto cached = _ctx.container.read(subscriptionProvider);
  // The cached subscription is used first, and the network is asked only when there is none.
  if (cached.hasValue()) co_return cached.value().trialAvailable;
  try {
    auto api = _ctx.container.read(apiServiceProvider);
    Subscription subscription = co_await api->subscription();
    co_return subscription.trialAvailable;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<void> VpnHomeScreen::_promptFreeTrial() {
  QPointer<VpnHomeScreen> self(this);
  auto answer = co_await showDecisionDialog(
      _ctx.overlays,
      twoButtons("freeTrialDialog", QStringLiteral("Первый день — бесплатно"),
                 QStringLiteral("Дарим 1 день, чтобы вы всё попробовали. Карта и оплата не нужны "
                                "— подключим прямо сейчас."),
                 QStringLiteral("Позже"), QStringLiteral("Начать бесплатно")));
  if (self && answer == QStringLiteral("confirm")) co_await _startFreeTrial();
}

QCoro::Task<void> VpnHomeScreen::_startFreeTrial() {
  QPointer<VpnHomeScreen> self(this);
  // Not a power-button flow, but a disconnect or a new choice still ends it.
  const uint64_t generation = _flowGeneration;
  // `_busyCount` rises during the activation, and each path that runs while the screen still
  // exists lowers it once.
  ++_busyCount;
  render();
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
  // The API's own message is shown when there is one; any other error gets the generic text.
  if (apiError || otherError) {
    log("free trial failed: " + apiError.value_or(otherError.value_or("")));
    if (self) {
      --_busyCount;
      render();
      toast(apiError ? qs(*apiError) : QStringLiteral("Не удалось активировать пробный период"),
            true);
    }
    co_return;
  }
  // Drops the cached subscription so the next read fetches the one with the free day.
  _ctx.container.invalidate(subscriptionProvider);
  log("free trial activated");
  if (!self) co_return;
  --_busyCount;
  render();
  toast(QStringLiteral("Пробный день активирован — подключаем"));
  // A disconnect or a new choice during the activation leaves the free day active but starts no
  // connect.
  if (!flowAlive(generation)) co_return;
  const bool connected = co_await _connect(generation);
  if (connected && self && flowAlive(generation)) {
    co_await _verifyAndFailover(generation);
  }
}

QCoro::Task<void> VpnHomeScreen::_promptDeviceLimit(std::vector<AwgDevice> devices, int64_t limit) {
  QPointer<VpnHomeScreen> self(this);
  // The count shown is the number of devices in the failure, set against the account's limit.
  const QString text = QStringLiteral("На аккаунте уже ") + QString::number(devices.size()) +
                       QStringLiteral(" из ") + QString::number(limit) +
                       QStringLiteral(
                           " устройств. Удалите одно в «Мои устройства», чтобы "
                           "подключить это.");
  auto answer = co_await showDecisionDialog(
      _ctx.overlays, twoButtons("deviceLimitDialog", QStringLiteral("Лимит устройств"), text,
                                QStringLiteral("Позже"), QStringLiteral("Мои устройства")));
  if (self && answer == QStringLiteral("confirm")) {
    co_await _ctx.navigator.push(new DevicesScreen(_ctx));
  }
}

QCoro::Task<void> VpnHomeScreen::_promptExtensionApproval() {
  DialogSpec spec;
  spec.objectName = "approvalDialog";
  spec.title = QStringLiteral("Разрешите расширение");
  spec.text = QStringLiteral(
      "При первом запуске macOS просит разрешить сетевое расширение Kivo.\n\n"
      "Откройте Системные настройки → Основные → Элементы входа и расширения, найдите Kivo и "
      "нажмите «Разрешить» (мы уже открыли это окно). Затем вернитесь и нажмите «Подключить» "
      "ещё раз.");
  spec.buttons = {{"confirm", QStringLiteral("Понятно"), DialogButtonRole::confirm}};
  co_await showDecisionDialog(_ctx.overlays, std::move(spec));
}

void VpnHomeScreen::_openDiagnostics() {
  launch(pushPage(_ctx.navigator, new SupportTroubleshooterScreen(_ctx)), "diagnostics");
}

QCoro::Task<void> VpnHomeScreen::_disconnect() {
  QPointer<VpnHomeScreen> self(this);
  // A disconnect ends the running flow: no failover or reconnect follows it.
  beginFlow();
  log("disconnect");
  // `_busyCount` blocks the power button until the host reports the disconnect done, and the poll
  // is refreshed afterwards.
  ++_busyCount;
  _noData = false;
  render();
  co_await TunnelStatusPoll::disconnect();
  if (!self) co_return;
  --_busyCount;
  render();
  _poll->refresh();
}

}  // namespace kivo
