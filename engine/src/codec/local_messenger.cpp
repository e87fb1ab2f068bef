#include "engine/local_messenger.h"

#include <utility>

namespace engine {

void LocalMessenger::Send(const std::string& channel, const uint8_t* message, size_t size,
                          BinaryReply reply) const {
  if (!reply) reply = [](const uint8_t*, size_t) {};
  auto it = _handlers.find(channel);
  if (it == _handlers.end()) {
    reply(nullptr, 0);
    return;
  }
  // A copy, so a handler that replaces or removes itself keeps running safely.
  BinaryMessageHandler handler = it->second;
  handler(message, size, std::move(reply));
}

void LocalMessenger::SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  if (handler) {
    _handlers[channel] = std::move(handler);
  } else {
    _handlers.erase(channel);
  }
}

}  // namespace engine
