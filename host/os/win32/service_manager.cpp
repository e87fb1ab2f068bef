/*
 * Wraps the Windows service control manager behind the host's ServiceManager interface and passes
 * handles through as opaque ScHandle values. Every call that can fail stores the system error
 * through the caller's pointer and reports failure with a null handle or false. On success the
 * error is left untouched. A caller opens the manager, then opens or creates a service by name,
 * reconfigures, starts, stops, queries or marks it, and closes each handle.
 */
#include "host/os/service_manager.h"

#include <windows.h>

#include <sddl.h>

namespace kivo::os {
namespace {

// ScHandle carries the native handle unchanged, so a failed open gives the null value that Close
// skips.
SC_HANDLE AsSc(ScHandle handle) { return reinterpret_cast<SC_HANDLE>(handle); }
ScHandle FromSc(SC_HANDLE handle) { return reinterpret_cast<ScHandle>(handle); }

// What the service manager gives a service it creates: the system runs, stops and changes it, the
// Administrators have it whole, interactive and service logons may read and ask it; owned by the
// Administrators.
constexpr wchar_t kNewServiceSddl[] =
    L"O:BAD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
    L"(A;;CCLCSWLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)";

bool Check(BOOL ok, SystemError* error) {
  // The error is read only on failure, before any other call can replace it.
  if (!ok) *error = GetLastError();
  return ok != FALSE;
}

ServiceState StateOf(DWORD state) {
  switch (state) {
    case SERVICE_START_PENDING:
      return ServiceState::kStartPending;
    case SERVICE_STOP_PENDING:
      return ServiceState::kStopPending;
    case SERVICE_RUNNING:
      return ServiceState::kRunning;
    case SERVICE_CONTINUE_PENDING:
      return ServiceState::kContinuePending;
    case SERVICE_PAUSE_PENDING:
      return ServiceState::kPausePending;
    case SERVICE_PAUSED:
      return ServiceState::kPaused;
    // Stopped, and any state not listed above, map to kStopped.
    default:
      return ServiceState::kStopped;
  }
}

class Win32ServiceManager final : public ServiceManager {
 public:
  ScHandle OpenManager(ManagerAccess access, SystemError* error) override {
    SC_HANDLE handle =
        OpenSCManagerW(nullptr, nullptr,
                       access == ManagerAccess::kAll ? SC_MANAGER_ALL_ACCESS : SC_MANAGER_CONNECT);
    if (handle == nullptr) *error = GetLastError();
    return FromSc(handle);
  }

  ScHandle OpenNamedService(ScHandle manager, const std::wstring& name, ServiceAccess access,
                            SystemError* error) override {
    SC_HANDLE handle =
        OpenServiceW(AsSc(manager), name.c_str(),
                     access == ServiceAccess::kAll ? SERVICE_ALL_ACCESS : SERVICE_QUERY_STATUS);
    if (handle == nullptr) *error = GetLastError();
    return FromSc(handle);
  }

  ScHandle CreateNamedService(ScHandle manager, const std::wstring& name,
                              const ServiceConfig& config, SystemError* error) override {
    SC_HANDLE handle =
        CreateServiceW(AsSc(manager), name.c_str(), config.displayName.c_str(), SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       config.commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (handle == nullptr) *error = GetLastError();
    return FromSc(handle);
  }

  bool Reconfigure(ScHandle service, const ServiceConfig& config, SystemError* error) override {
    // A service of that name made earlier, by whomever, may run under another account or let
    // others change it: it gets the account and the owner and list that a new one gets.
    if (!Check(
            ChangeServiceConfigW(AsSc(service), SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                 SERVICE_ERROR_NORMAL, config.commandLine.c_str(), nullptr, nullptr,
                                 nullptr, L"LocalSystem", L"", config.displayName.c_str()),
            error)) {
      return false;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // If this conversion or the security change fails, the configuration above has already been
    // applied, and the caller sees only the error.
    if (!Check(ConvertStringSecurityDescriptorToSecurityDescriptorW(
                   kNewServiceSddl, SDDL_REVISION_1, &descriptor, nullptr),
               error)) {
      return false;
    }
    const bool set = Check(
        SetServiceObjectSecurity(
            AsSc(service), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor),
        error);
    LocalFree(descriptor);
    return set;
  }

  bool SetSidTypeUnrestricted(ScHandle service, SystemError* error) override {
    // An unrestricted service SID adds the service's own SID to its token, so lists can grant
    // rights to this service alone.
    SERVICE_SID_INFO info{SERVICE_SID_TYPE_UNRESTRICTED};
    return Check(ChangeServiceConfig2W(AsSc(service), SERVICE_CONFIG_SERVICE_SID_INFO, &info),
                 error);
  }

  bool Start(ScHandle service, SystemError* error) override {
    return Check(StartServiceW(AsSc(service), 0, nullptr), error);
  }

  bool SendStop(ScHandle service, SystemError* error) override {
    SERVICE_STATUS status{};
    return Check(ControlService(AsSc(service), SERVICE_CONTROL_STOP, &status), error);
  }

  bool QueryState(ScHandle service, ServiceState* state, SystemError* error) override {
    SERVICE_STATUS status{};
    if (!Check(QueryServiceStatus(AsSc(service), &status), error)) return false;
    *state = StateOf(status.dwCurrentState);
    return true;
  }

  bool MarkForDeletion(ScHandle service, SystemError* error) override {
    // The service is only marked here; the manager removes it once every handle to it is closed.
    return Check(DeleteService(AsSc(service)), error);
  }

  void Close(ScHandle handle) override {
    if (handle != 0) CloseServiceHandle(AsSc(handle));
  }
};

}  // namespace

ServiceManager& PlatformServiceManager() {
  static Win32ServiceManager manager;
  return manager;
}

}  // namespace kivo::os
