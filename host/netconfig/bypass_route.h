#pragma once

// The host route that keeps the tunnel's server endpoint outside the tunnel. One saved route per
// GUI process, touched only on the UI thread.

#include <string>

#include "host/os/routing.h"

namespace kivo {

struct SavedBypassRoute {
  os::ForwardRow row;
  bool installed = false;
};

const SavedBypassRoute& CurrentBypassRoute();

// Adds `host`/32 through the next hop of the current best route to it.
void AddEndpointBypassRoute(const std::string& host);

// Deletes the saved route when it is marked installed and clears the mark.
void RemoveEndpointBypassRoute();

}  // namespace kivo
