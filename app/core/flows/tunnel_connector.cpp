/*
 * Maps connect errors to ConnectFailure kinds and runs one connect. It fetches the server's tunnel
 * configuration, checks that the connector and the caller still want it, starts the tunnel with
 * the split settings read at that moment, then asks the poll for a status refresh. The running
 * counter and its signal bracket each connect.
 */
#include "app/core/flows/tunnel_connector.h"

#include <QPointer>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/providers/providers.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/vpn/awg_vpn.h"
#include "app/core/vpn/platform_exception.h"

namespace kivo {

ConnectFailure classifyConnectFailure(const std::exception_ptr& error) {
  ConnectFailure failure;
  try {
    // Catch clauses are tried in order, so the named exception types are matched before the
    // generic std::exception handler, and anything outside std::exception gets a fixed text.
    std::rethrow_exception(error);
  } catch (const SubscriptionRequiredException&) {
    failure.kind = ConnectFailure::subscription;
  } catch (const DeviceLimitException& e) {
    failure.kind = ConnectFailure::deviceLimit;
    failure.devices = e.devices();
    failure.limit = e.limit();
  } catch (const PlatformException& e) {
    failure.kind = ConnectFailure::channel;
    failure.code = e.code();
    failure.message = e.message();
    failure.text = e.what();
  } catch (const std::exception& e) {
    failure.text = e.what();
  } catch (...) {
    failure.text = "unknown error";
  }
  return failure;
}

TunnelConnector::TunnelConnector(Container& container, TunnelStatusPoll* poll, QObject* parent)
    : QObject(parent), _container(container), _poll(poll) {}

std::optional<int64_t> TunnelConnector::savedServer(Container& container) {
  return readSetting(*container.read(sharedPrefsProvider), settings::selectedServer);
}

QCoro::Task<ConnectOutcome> TunnelConnector::connect(std::optional<int64_t> server) {
  // Not a coroutine: the empty check is made here, not as a temporary of an awaited call.
  return connect(server, std::function<bool()>());
}

QCoro::Task<ConnectOutcome> TunnelConnector::connect(std::optional<int64_t> server,
                                                     std::function<bool()> stillWanted) {
  QPointer<TunnelConnector> self(this);
  // Raised before the first suspension, so running() counts the connect from its start, superseded
  // and failed ones included.
  ++_running;
  emit runningChanged();
  ConnectOutcome outcome;
  try {
    auto api = _container.read(apiServiceProvider);
    outcome.config = co_await api->awgConfig(server);
    // The QPointer turns null when the connector is destroyed during the request; the outcome is
    // then superseded and no tunnel is started.
    if (!self || (stillWanted && !stillWanted())) {
      outcome.kind = ConnectOutcome::superseded;
    } else {
      // The split choices as they are now, not as they were when the connect began.
      auto routes = _container.read(effectiveSplitRoutesProvider);
      auto mode = _container.read(effectiveSplitModeProvider);
      co_await AwgVpn::connect(outcome.config.conf, mode, std::move(routes));
      outcome.kind = ConnectOutcome::started;
    }
  } catch (...) {
    // Every exception, from the backend or from the tunnel start, ends here, so connect never
    // throws; a configuration already received stays in the outcome.
    outcome.kind = ConnectOutcome::failed;
    outcome.failure = classifyConnectFailure(std::current_exception());
  }
  // A destroyed connector is not touched: the counter, the signal and the refresh are skipped, but
  // the outcome is still returned.
  if (self) {
    --_running;
    emit runningChanged();
    if (self && _poll) _poll->refresh();
  }
  co_return outcome;
}

}  // namespace kivo
