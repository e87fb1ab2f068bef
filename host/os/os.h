#pragma once

// The OS seam. Every facility is a narrow interface; the host reaches it through
// `CurrentXxx()` (declared in the facility's header), which answers the replacement a test
// installed with ScopedOsOverride, or else the platform's own object (win32/ or posix/).
//
// Replacements are installed before the code under test starts threads and removed after they
// end; the override table itself is not synchronised.

namespace kivo::os {

class Env;
class Clock;
class Files;
class Pipes;
class Libraries;
class Processes;
class ServiceManager;
class Routing;
class Commands;
class Security;

// A null member leaves that facility as it was.
struct Os {
  Env* env = nullptr;
  Clock* clock = nullptr;
  Files* files = nullptr;
  Pipes* pipes = nullptr;
  Libraries* libraries = nullptr;
  Processes* processes = nullptr;
  ServiceManager* services = nullptr;
  Routing* routing = nullptr;
  Commands* commands = nullptr;
  Security* security = nullptr;
};

// The replacements in force (all null in the product).
const Os& Overrides();

// Installs the non-null members of `replacement` for its lifetime; overrides nest.
class ScopedOsOverride {
 public:
  explicit ScopedOsOverride(const Os& replacement);
  ~ScopedOsOverride();
  ScopedOsOverride(const ScopedOsOverride&) = delete;
  ScopedOsOverride& operator=(const ScopedOsOverride&) = delete;

 private:
  Os previous_;
};

// Picks the replacement when one is installed, else the platform's object.
template <class Facility>
Facility& Pick(Facility* replacement, Facility& (*platform)()) {
  return replacement != nullptr ? *replacement : platform();
}

}  // namespace kivo::os
