/*
 * Returns the service manager Pick chooses from the overrides' entry and the platform one.
 */
#include "host/os/service_manager.h"

namespace kivo::os {

ServiceManager& CurrentServiceManager() {
  return Pick(Overrides().services, &PlatformServiceManager);
}

}  // namespace kivo::os
