#pragma once

// An in-process BinaryMessenger: Send runs the channel's handler at once on the calling thread.
// Used where both ends of a channel live in one process (tests, the Windows host-only build).

#include <map>
#include <string>

#include "engine/binary_messenger.h"

namespace engine {

class LocalMessenger : public BinaryMessenger {
 public:
  // With no handler the reply receives an empty answer ("not implemented"). An empty reply
  // callback is allowed: the handler's answer is then dropped.
  void Send(const std::string& channel, const uint8_t* message, size_t size,
            BinaryReply reply) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

  bool HasHandler(const std::string& channel) const { return _handlers.count(channel) != 0; }

 private:
  std::map<std::string, BinaryMessageHandler> _handlers;
};

}  // namespace engine
