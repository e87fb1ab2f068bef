/*
 * Sorts a failed connect by rethrowing the captured exception into a chain of typed handlers, and
 * starts the tunnel with the split choices read from the container at call time.
 */
#include "app/core/vpn/connect_steps.h"

#include "app/core/api/api_exception.h"
#include "app/core/awg_vpn.h"
#include "app/core/platform_exception.h"
#include "app/core/providers.h"

namespace kivo {

// Handlers are tried in order, so the specific kinds must come before std::exception, which fills
// only text and leaves kind as other. A PlatformException's text is its "PlatformException(code,
// message)" form.
ConnectFailure classifyConnectFailure(const std::exception_ptr& error) {
  ConnectFailure failure;
  try {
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

QCoro::Task<void> startTunnel(Container& container, std::string conf) {
  // Routes and mode are both read before the first suspension, so a later change of the choices
  // does not affect this connect.
  auto routes = container.read(effectiveSplitRoutesProvider);
  auto mode = container.read(effectiveSplitModeProvider);
  co_await AwgVpn::connect(std::move(conf), mode, std::move(routes));
}

}  // namespace kivo
