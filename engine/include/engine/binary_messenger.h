#pragma once

// Named channels of byte messages on the UI thread. A handler receives the bytes and a reply
// callback, which must be called exactly once; an empty reply means "not implemented".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

using BinaryReply = std::function<void(const uint8_t* data, size_t size)>;
using BinaryMessageHandler =
    std::function<void(const uint8_t* message, size_t size, BinaryReply reply)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Sends to the handler registered under the channel name. With no handler the reply receives
  // an empty answer.
  virtual void Send(const std::string& channel, const uint8_t* message, size_t size,
                    BinaryReply reply) const = 0;

  // Installs (or, with an empty handler, removes) the handler of a channel.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace engine
