#pragma once

// The standard message and method-call encoding, byte for byte the same on both sides of a channel.
// Decoding never reads past the buffer: malformed input throws CodecError.
//
// An int64 alternative is always written as int64 and an int32 as int32; alignment is counted from
// the start of the whole message. Decoding rejects truncation, unknown type bytes, sizes past the
// end, nesting deeper than 256 and trailing bytes; a list reserves nothing from its claimed count,
// so what decoding holds stays a small multiple of what it read, and running out of memory is a
// CodecError too (the channel then answers "decode_error").

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/encodable_value.h"

namespace engine {

class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MethodCall {
  std::string method;
  EncodableValue arguments;  // null when the call has no argument
};

// The decoded form of a method-call answer.
struct MethodEnvelope {
  bool success = false;
  EncodableValue result;  // success
  std::string errorCode;  // error
  std::optional<std::string> errorMessage;
  EncodableValue errorDetails;
};

namespace standard_codec {

// A whole message holding one value. Integers that fit 32 bits are written as int32.
std::vector<uint8_t> EncodeMessage(const EncodableValue& value);
EncodableValue DecodeMessage(const uint8_t* data, size_t size);
inline EncodableValue DecodeMessage(const std::vector<uint8_t>& bytes) {
  return DecodeMessage(bytes.data(), bytes.size());
}

std::vector<uint8_t> EncodeMethodCall(const MethodCall& call);
MethodCall DecodeMethodCall(const uint8_t* data, size_t size);

std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue& result);
std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code,
                                         const std::optional<std::string>& message,
                                         const EncodableValue& details);
MethodEnvelope DecodeEnvelope(const uint8_t* data, size_t size);

}  // namespace standard_codec
}  // namespace engine
