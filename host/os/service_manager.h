#pragma once

// The service manager facility: the calls the tunnel manager makes on the system's service control
// manager. Failures return false (or a null handle) and set the Windows error number.
//
// The POSIX stand-in never touches the machine: a service is a record under `<data
// dir>/services/<name>/`, started as a detached child running its command line with
// `KIVO_SERVICE_STATE_FILE` in its environment; the stand-in tunnel library writes its state word
// there, SIGTERM is the stop control, and a service whose process is gone reads as stopped.

#include <cstdint>
#include <string>

#include "host/os/os.h"
#include "host/os/system_error.h"

namespace kivo::os {

inline constexpr SystemError kErrorServiceDatabaseLocked = 1055;
inline constexpr SystemError kErrorServiceAlreadyRunning = 1056;
inline constexpr SystemError kErrorServiceDoesNotExist = 1060;
inline constexpr SystemError kErrorServiceNotActive = 1062;
inline constexpr SystemError kErrorServiceMarkedForDelete = 1072;
inline constexpr SystemError kErrorServiceExists = 1073;

// Opaque; 0 is no handle.
using ScHandle = std::uintptr_t;

enum class ManagerAccess { kConnect, kAll };
enum class ServiceAccess { kQueryStatus, kAll };

enum class ServiceState {
  kStopped,
  kStartPending,
  kStopPending,
  kRunning,
  kContinuePending,
  kPausePending,
  kPaused,
};

// An own-process, demand-start service with normal error control under the local system
// account; reconfiguring an existing one also sets that account and the owner and access list
// a new service gets (Windows).
struct ServiceConfig {
  std::wstring displayName;
  std::wstring commandLine;
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  virtual ScHandle OpenManager(ManagerAccess access, SystemError* error) = 0;
  virtual ScHandle OpenNamedService(ScHandle manager, const std::wstring& name,
                                    ServiceAccess access, SystemError* error) = 0;
  virtual ScHandle CreateNamedService(ScHandle manager, const std::wstring& name,
                                      const ServiceConfig& config, SystemError* error) = 0;
  virtual bool Reconfigure(ScHandle service, const ServiceConfig& config, SystemError* error) = 0;
  virtual bool SetSidTypeUnrestricted(ScHandle service, SystemError* error) = 0;
  virtual bool Start(ScHandle service, SystemError* error) = 0;
  virtual bool SendStop(ScHandle service, SystemError* error) = 0;
  virtual bool QueryState(ScHandle service, ServiceState* state, SystemError* error) = 0;
  virtual bool MarkForDeletion(ScHandle service, SystemError* error) = 0;
  virtual void Close(ScHandle handle) = 0;
};

ServiceManager& CurrentServiceManager();
ServiceManager& PlatformServiceManager();

}  // namespace kivo::os
