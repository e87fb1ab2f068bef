#pragma once

// The steps of a connect that the home screen and the TV shell share: starting the tunnel with a
// configuration under the effective split-tunnel choices, and sorting a failed connect into what
// the screens tell the user.

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/records.h"

namespace kivo {

class Container;

struct ConnectFailure {
  enum Kind { subscription, deviceLimit, channel, other } kind = other;
  std::string text;  // the failure's own text (other)
  std::string code;  // the host's error code (channel)
  std::optional<std::string> message;
  std::vector<AwgDevice> devices;
  int64_t limit = 0;
};

ConnectFailure classifyConnectFailure(const std::exception_ptr& error);

// Brings the tunnel up with `conf`, the effective split routes and mode read at this moment.
QCoro::Task<void> startTunnel(Container& container, std::string conf);

}  // namespace kivo
