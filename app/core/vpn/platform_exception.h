#pragma once

// A failure answered over a method channel by the host (or the channel layer itself): the
// error code, the optional message and the details, as the host sent them.

#include <optional>
#include <stdexcept>
#include <string>

#include "engine/encodable_value.h"

namespace kivo {

class PlatformException : public std::runtime_error {
 public:
  // The code of a call that no handler implements (no handler, or an empty answer).
  static constexpr const char* kNotImplemented = "not_implemented";

  PlatformException(std::string code, std::optional<std::string> message,
                    engine::EncodableValue details = {})
      : std::runtime_error(describe(code, message)),
        _code(std::move(code)),
        _message(std::move(message)),
        _details(std::move(details)) {}

  const std::string& code() const { return _code; }
  const std::optional<std::string>& message() const { return _message; }
  const engine::EncodableValue& details() const { return _details; }

 private:
  // The text form: "PlatformException(<code>, <message>)", so a screen that shows the error
  // names the host's error string as well.
  static std::string describe(const std::string& code, const std::optional<std::string>& message) {
    return "PlatformException(" + code + ", " + message.value_or("null") + ")";
  }

  std::string _code;
  std::optional<std::string> _message;
  engine::EncodableValue _details;
};

}  // namespace kivo
