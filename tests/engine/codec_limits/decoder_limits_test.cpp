#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "counting_allocator.h"
#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "engine/standard_codec.h"

namespace engine {
namespace {

using Bytes = std::vector<uint8_t>;
using standard_codec::DecodeMessage;
using standard_codec::EncodeMessage;

// The decoder accepts values nested this deep below the top-level value.
constexpr int kDepthLimit = 256;

void AppendSize4(Bytes& out, size_t n) {
  out.insert(out.end(), {255, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                         static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)});
}

// A key nested `depth` levels: one-element lists, or one-entry maps whose key is the next level
// (the shape that made the old comparison visit children four times per level), ending in the
// int32 `leaf`.
void AppendNestedKey(Bytes& out, int depth, bool maps, uint8_t leaf) {
  for (int i = 0; i < depth; ++i) out.insert(out.end(), {static_cast<uint8_t>(maps ? 13 : 12), 1});
  out.insert(out.end(), {3, leaf, 0, 0, 0});
  if (maps) out.insert(out.end(), depth, 0);  // each map entry's value: null
}

TEST(DecoderLimits, TwoKeysNestedToTheDepthLimitDecode) {
  for (bool maps : {false, true}) {
    for (int depth : {16, 20, kDepthLimit - 1}) {
      SCOPED_TRACE(::testing::Message() << (maps ? "maps " : "lists ") << depth);
      // Two keys equal down to their last level, so comparing them walks the whole nesting.
      Bytes message = {13, 2};
      AppendNestedKey(message, depth, maps, 1);
      message.push_back(0);
      AppendNestedKey(message, depth, maps, 2);
      message.push_back(0);
      EncodableValue value = DecodeMessage(message);
      const auto& map = std::get<EncodableMap>(value);
      ASSERT_EQ(map.size(), 2u);
      EXPECT_EQ(EncodeMessage(value), message);
    }
  }
}

TEST(DecoderLimits, ListsClaimingTheRestReserveNoMoreThanTheyHold) {
  // Each list claims as many elements as bytes remain, nested as deep as allowed; the last one
  // holds nulls up to the end. Every claim is plausible on its own, none is kept.
  for (size_t size : {size_t{4096}, size_t{64 * 1024}, size_t{1024 * 1024}}) {
    SCOPED_TRACE(size);
    for (bool valid : {false, true}) {
      // Sizes in their 4-byte form, so every header is 6 bytes and the claims are exact.
      Bytes message;
      for (int level = 0; level < kDepthLimit; ++level) {
        const bool last = level == kDepthLimit - 1;
        const size_t rest = size - message.size() - 6;
        message.push_back(12);
        AppendSize4(message, valid && !last ? 1 : rest);
      }
      message.resize(size, 0);
      testing::AllocationWindow window;
      if (valid) {
        EXPECT_NO_THROW(DecodeMessage(message));
      } else {
        EXPECT_THROW(DecodeMessage(message), CodecError);
      }
      // Every byte can become one value at most; growth doubles at most.
      EXPECT_LE(window.PeakAboveStart(), 4 * sizeof(EncodableValue) * size)
          << (valid ? "valid" : "truncated");
    }
  }
}

TEST(DecoderLimits, RunningOutOfMemoryIsACodecError) {
  Bytes message = {12};
  AppendSize4(message, 100000);
  message.resize(message.size() + 100000, 0);

  Bytes call = {7, 1, 'm'};
  call.insert(call.end(), message.begin(), message.end());
  Bytes envelope = {0};
  envelope.insert(envelope.end(), message.begin(), message.end());

  testing::AllocationWindow window;
  window.LimitTo(64 * 1024);
  EXPECT_THROW(DecodeMessage(message), CodecError);
  EXPECT_THROW(standard_codec::DecodeMethodCall(call.data(), call.size()), CodecError);
  EXPECT_THROW(standard_codec::DecodeEnvelope(envelope.data(), envelope.size()), CodecError);

  // The channel answers such a call as undecodable instead of letting the failure escape.
  window.LimitTo(std::numeric_limits<size_t>::max() / 2);
  LocalMessenger messenger;
  MethodChannel channel(&messenger, "test/limits");
  bool handled = false;
  channel.SetMethodCallHandler(
      [&handled](const MethodCall&, std::unique_ptr<MethodResult>) { handled = true; });
  Bytes answer;
  answer.reserve(256);
  window.LimitTo(64 * 1024);
  messenger.Send("test/limits", call.data(), call.size(),
                 [&answer](const uint8_t* data, size_t size) { answer.assign(data, data + size); });
  window.LimitTo(std::numeric_limits<size_t>::max() / 2);
  EXPECT_FALSE(handled);
  MethodEnvelope decoded = standard_codec::DecodeEnvelope(answer.data(), answer.size());
  EXPECT_FALSE(decoded.success);
  EXPECT_EQ(decoded.errorCode, "decode_error");
}

TEST(DecoderLimits, NanKeysKeepTheMapOrdered) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EncodableMap map;
  map[1.0] = "one";
  map[nan] = "nan";
  map[-1.0] = "minus one";
  map[std::vector<double>{nan}] = "nan list";
  map[std::vector<double>{0.5}] = "half list";
  map[std::vector<float>{std::nanf("")}] = "nan floats";
  map[nan] = "nan again";
  ASSERT_EQ(map.size(), 6u);
  EXPECT_EQ(std::get<std::string>(map.at(nan)), "nan again");
  EXPECT_EQ(std::get<std::string>(map.at(std::vector<double>{nan})), "nan list");
  EXPECT_EQ(std::get<std::string>(map.begin()->second), "minus one");

  // A message carrying NaN keys decodes to the same map and encodes back byte for byte.
  Bytes bytes = EncodeMessage(EncodableValue(map));
  EncodableValue decoded = DecodeMessage(bytes);
  EXPECT_EQ(std::get<EncodableMap>(decoded).size(), 6u);
  EXPECT_EQ(EncodeMessage(decoded), bytes);

  // The order is strict and weak across every pair of these keys.
  std::vector<EncodableValue> keys;
  for (const auto& [key, item] : map) keys.push_back(key);
  for (const auto& a : keys) {
    EXPECT_EQ(EncodableCompare(a, a), 0);
    for (const auto& b : keys) EXPECT_EQ(EncodableCompare(a, b), -EncodableCompare(b, a));
  }
}

}  // namespace
}  // namespace engine
