#include "host/tunnel/tunnel_connect.h"

#include <cstdint>

#include "host/diag/data_directory.h"
#include "host/diag/diag_log.h"
#include "host/netconfig/background.h"
#include "host/netconfig/bypass_route.h"
#include "host/netconfig/tunnel_dns.h"
#include "host/os/private_file.h"
#include "host/os/service_manager.h"
#include "host/tunnel/conf_policy.h"
#include "host/tunnel/conf_text.h"
#include "host/tunnel/host_error.h"
#include "host/tunnel/install_folder.h"

namespace kivo {
namespace {

constexpr int kStopPolls = 50;
constexpr std::uint32_t kStopPollMs = 100;
// The service manager answers "database locked" while it still starts its own services after
// boot; the start asks again for up to 10 s.
constexpr int kLockedStartTries = 40;
constexpr std::uint32_t kLockedStartPauseMs = 250;

void WaitUntilStopped(os::ServiceManager& scm, os::ScHandle service) {
  for (int poll = 0; poll < kStopPolls; ++poll) {
    os::ServiceState state;
    os::SystemError error = 0;
    if (!scm.QueryState(service, &state, &error) || state == os::ServiceState::kStopped) return;
    PauseMs(kStopPollMs);
  }
}

// Opens the service and brings it to the new configuration, or creates it. Sets `failure` and
// returns 0 when neither works.
os::ScHandle PrepareService(os::ServiceManager& scm, os::ScHandle manager,
                            const os::ServiceConfig& config, std::string* failure) {
  os::SystemError openError = 0;
  os::ScHandle service =
      scm.OpenNamedService(manager, kTunnelServiceName, os::ServiceAccess::kAll, &openError);
  if (service != 0) {
    os::SystemError ignored = 0;
    scm.SendStop(service, &ignored);
    WaitUntilStopped(scm, service);
    os::SystemError error = 0;
    if (!scm.Reconfigure(service, config, &error)) {
      scm.Close(service);
      *failure = FormatHostError("reconfigure_failed", error);
      return 0;
    }
    return service;
  }
  os::SystemError createError = 0;
  service = scm.CreateNamedService(manager, kTunnelServiceName, config, &createError);
  if (service == 0) {
    *failure = FormatHostError("create_service_failed", createError) +
               "/open:" + std::to_string(openError);
  }
  return service;
}

bool StartService(os::ServiceManager& scm, os::ScHandle service, os::SystemError* error) {
  for (int attempt = 1;; ++attempt) {
    if (scm.Start(service, error)) return true;
    if (*error != os::kErrorServiceDatabaseLocked || attempt == kLockedStartTries) return false;
    PauseMs(kLockedStartPauseMs);
  }
}

}  // namespace

std::wstring TunnelServiceCommandLine(const std::wstring& executable,
                                      const std::wstring& confPath) {
  return L"\"" + executable + L"\" /tunnelservice \"" + confPath + L"\" kivo";
}

std::string ConnectTunnel(const std::string& conf) {
  // The service runs this text as SYSTEM: nothing beyond the settings a tunnel needs.
  const std::string refusal = ConfRefusal(conf);
  if (!refusal.empty()) {
    WriteDiagLog("[mgr] connect: conf refused: " + refusal);
    return "conf_refused";
  }
  bool dropped = false;
  std::string text = InsertMtuIfMissing(StripIpv6FromConf(conf, &dropped));
  // What is written is what the service runs, so the rewritten text is held to the same rules.
  if (const std::string rewritten = ConfRefusal(text); !rewritten.empty()) {
    WriteDiagLog("[mgr] connect: conf refused: " + rewritten);
    return "conf_refused";
  }
  if (dropped) WriteDiagLog("[mgr] connect: stripped IPv6 from conf (Windows IPv4-only)");

  // The service runs this executable and the library beside it as SYSTEM: from a folder that
  // someone else may change, or by a path that may lead elsewhere by the time the service
  // manager starts it, nothing is registered or started.
  const ServiceExecutable executable = CheckServiceExecutable();
  if (!executable.refusal.empty()) {
    WriteDiagLog("[mgr] connect: install folder refused: " + executable.refusal);
    return "install_folder_writable";
  }

  // A data folder that could not be made private is never written to.
  const std::optional<std::wstring> confPath = WritableDataFilePath(L"kivo.conf");
  if (!confPath || os::WritePrivateFile(*confPath, text) != 0) return "conf_write_failed";

  os::ServiceManager& scm = os::CurrentServiceManager();
  os::SystemError error = 0;
  os::ScHandle manager = scm.OpenManager(os::ManagerAccess::kAll, &error);
  if (manager == 0) return FormatHostError("scm_open_failed", error);

  os::ServiceConfig config;
  config.displayName = kTunnelServiceDisplayName;
  config.commandLine = TunnelServiceCommandLine(executable.path, *confPath);

  std::string failure;
  os::ScHandle service = PrepareService(scm, manager, config, &failure);
  if (service == 0) {
    scm.Close(manager);
    return failure;
  }
  scm.SetSidTypeUnrestricted(service, &error);

  const std::string endpoint = EndpointHostFromConf(text);
  if (!endpoint.empty()) AddEndpointBypassRoute(endpoint);

  std::string result;
  if (!StartService(scm, service, &error) && error != os::kErrorServiceAlreadyRunning) {
    result = FormatHostError("start_service_failed", error);
  } else {
    ScheduleTunnelDns(DnsValueFromConf(text));
  }
  scm.Close(service);
  scm.Close(manager);
  WriteDiagLog("[mgr] connect: " + (result.empty() ? std::string("service started ok") : result));
  return result;
}

}  // namespace kivo
