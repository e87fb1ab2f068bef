// The standard codec on arbitrary bytes: values, method calls and answer envelopes. Whatever
// decodes must encode again, decode to the same bytes' value, and encode byte for byte alike.
#include <cstdlib>

#include "engine/standard_codec.h"

using namespace engine;

namespace {

// Aborts so the fuzzer records the input as a crash; an assert would vanish in builds with NDEBUG.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Encodes an already decoded value, decodes that, and requires the second encoding to equal the
// first byte for byte and the two values to compare equal.
void RoundTrip(const EncodableValue& value) {
  const std::vector<uint8_t> once = standard_codec::EncodeMessage(value);
  const EncodableValue again = standard_codec::DecodeMessage(once);
  Check(standard_codec::EncodeMessage(again) == once);
  Check(EncodableCompare(value, again) == 0);
}

}  // namespace

// Reads the same bytes three ways, each in its own try block so a CodecError in one reading does
// not skip the others; any other exception escapes to the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    RoundTrip(standard_codec::DecodeMessage(data, size));
  } catch (const CodecError&) {
  }
  try {
    MethodCall call = standard_codec::DecodeMethodCall(data, size);
    const auto bytes = standard_codec::EncodeMethodCall(call);
    MethodCall again = standard_codec::DecodeMethodCall(bytes.data(), bytes.size());
    Check(again.method == call.method);
    Check(standard_codec::EncodeMethodCall(again) == bytes);
  } catch (const CodecError&) {
  }
  try {
    MethodEnvelope envelope = standard_codec::DecodeEnvelope(data, size);
    // The envelope is rebuilt from its decoded fields, taking the success or error encoding by its
    // flag.
    const auto bytes = envelope.success
                           ? standard_codec::EncodeSuccessEnvelope(envelope.result)
                           : standard_codec::EncodeErrorEnvelope(
                                 envelope.errorCode, envelope.errorMessage, envelope.errorDetails);
    MethodEnvelope again = standard_codec::DecodeEnvelope(bytes.data(), bytes.size());
    Check(again.success == envelope.success && again.errorCode == envelope.errorCode &&
          again.errorMessage == envelope.errorMessage);
  } catch (const CodecError&) {
  }
  return 0;
}
