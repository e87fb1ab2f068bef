/*
 * Checks standard_codec byte for byte: one type byte per value, little-endian numbers, sizes in
 * one, three or five bytes, and 8- or 4-byte values padded to an offset counted from the start of
 * the message. The tests also check method calls and both envelope kinds, and that malformed,
 * truncated or too deeply nested input is refused with CodecError. A seeded random test decodes
 * short buffers and checks that whatever decodes survives a further encode and decode. Repeat and
 * Concat build the expected byte strings.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>

namespace engine {
namespace {

using Bytes = std::vector<uint8_t>;
using standard_codec::DecodeMessage;
using standard_codec::EncodeMessage;

// A run of n copies of b, used for padding.
Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }

// Joins the parts in order into one byte string.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A named value with its exact encoding; the name is shown in SCOPED_TRACE when a case fails.
struct ScalarCase {
  const char* name;
  EncodableValue value;
  Bytes bytes;
};

// Worked layouts from the table: int32 -2 is 3 then FE FF FF FF. A top-level float64 has its type
// byte at offset 0, then 7 zero bytes to reach offset 8, then 8 data bytes, 16 bytes in all. The
// int64 list is type 10, count 1, then 6 zero bytes to reach offset 8 before its element. The
// empty one still pads: 10, 0 and six zeros. Maps write the count, then key and value in turn.
TEST(StandardCodec, EncodesEveryTypeByteForByte) {
  const ScalarCase cases[] = {
      {"null", EncodableValue(), {0}},
      {"true", EncodableValue(true), {1}},
      {"false", EncodableValue(false), {2}},
      {"int32", EncodableValue(int32_t{-2}), {3, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"int64 small stays int64", EncodableValue(int64_t{1}), {4, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"int64 large", EncodableValue(int64_t{0x0102030405060708}), {4, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"float64 padded to 8",
       EncodableValue(1.0),
       {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"string", EncodableValue("h\xC3\xA9"), {7, 3, 'h', 0xC3, 0xA9}},
      {"empty string", EncodableValue(""), {7, 0}},
      {"bytes", EncodableValue(Bytes{9, 8}), {8, 2, 9, 8}},
      {"int32 list",
       EncodableValue(std::vector<int32_t>{1, -1}),
       {9, 2, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"int64 list",
       EncodableValue(std::vector<int64_t>{2}),
       {10, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"float64 list",
       EncodableValue(std::vector<double>{2.0}),
       {11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}},
      {"float32 list", EncodableValue(std::vector<float>{1.0f}), {14, 1, 0, 0, 0, 0, 0x80, 0x3F}},
      {"empty int64 list pads anyway",
       EncodableValue(std::vector<int64_t>{}),
       {10, 0, 0, 0, 0, 0, 0, 0}},
      {"list", EncodableValue(EncodableList{true, "a"}), {12, 2, 1, 7, 1, 'a'}},
      {"map", EncodableValue(EncodableMap{{"k", int32_t{5}}}), {13, 1, 7, 1, 'k', 3, 5, 0, 0, 0}},
      {"nested",
       EncodableValue(
           EncodableMap{{"l", EncodableList{EncodableMap{{int32_t{1}, EncodableValue()}}}}}),
       {13, 1, 7, 1, 'l', 12, 1, 13, 1, 3, 1, 0, 0, 0, 0}},
  };
  // Each case is checked both ways: the encoding must equal the bytes, and decoding the bytes must
  // give the value back.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeMessage(c.value), c.bytes);
    EXPECT_EQ(DecodeMessage(c.bytes), c.value);
  }
}

TEST(StandardCodec, AlignmentIsRelativeToTheStartOfTheMessage) {
  // Inside a list the float64 starts at offset 3, so it needs 5 bytes of padding, not 7.
  EncodableValue value(EncodableList{1.5});
  // Layout: 12, 1, type 6 at offset 2, then 5 zero bytes from offset 3 up to offset 8, then 8 data
  // bytes, 16 bytes in all.
  Bytes expected = Concat({{12, 1, 6}, Repeat(0, 5), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}});
  EXPECT_EQ(EncodeMessage(value), expected);
  EXPECT_EQ(DecodeMessage(expected), value);

  // A float32 list after a string: elements begin at a multiple of 4.
  EncodableValue mixed(EncodableList{"ab", std::vector<float>{0.0f}});
  // Offsets: 12, 2 fill 0–1, the string fills 2–5, the type byte 14 sits at 6 and the count at 7.
  // Offset 8 is already a multiple of 4, so the float follows with no padding.
  Bytes mixedBytes = {12, 2, 7, 2, 'a', 'b', 14, 1, 0, 0, 0, 0};
  EXPECT_EQ(EncodeMessage(mixed), mixedBytes);
  EXPECT_EQ(DecodeMessage(mixedBytes), mixed);
}

// Sizes below 254 take one byte. From 254 to 65535 the marker 254 is followed by 2 little-endian
// bytes, so 254 becomes 254, 254, 0. From 65536 on, the marker 255 is followed by 4 bytes, so
// 65536 becomes 255, 0, 0, 1, 0.
TEST(StandardCodec, SizesSwitchWidthAt254And65536) {
  struct SizeCase {
    size_t n;
    Bytes header;
  };
  const SizeCase cases[] = {
      {253, {7, 253}},
      {254, {7, 254, 254, 0}},
      {65535, {7, 254, 0xFF, 0xFF}},
      {65536, {7, 255, 0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    std::string text(c.n, 'x');
    Bytes encoded = EncodeMessage(EncodableValue(text));
    // The encoding is exactly header plus text, so strings get no padding.
    ASSERT_EQ(encoded.size(), c.header.size() + c.n);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + c.header.size()), c.header);
    EXPECT_EQ(std::get<std::string>(DecodeMessage(encoded)), text);
  }
}

// The type byte keeps the width, so an int64 holding 7 does not shrink to int32 on decode;
// LongValue reads it as 7.
TEST(StandardCodec, Int32AndInt64StayApartThroughARoundTrip) {
  EncodableValue small(int32_t{7});
  EncodableValue forced(int64_t{7});
  EXPECT_TRUE(std::holds_alternative<int32_t>(DecodeMessage(EncodeMessage(small))));
  EXPECT_TRUE(std::holds_alternative<int64_t>(DecodeMessage(EncodeMessage(forced))));
  EXPECT_EQ(DecodeMessage(EncodeMessage(forced)).LongValue(), 7);
}

// A call is the method name as a string followed by the arguments as one value, with no leading
// type byte. A success envelope is 0 and then the result. An error envelope is 1, the code, then
// the message or null, then the details.
TEST(StandardCodec, MethodCallAndBothAnswerEnvelopes) {
  MethodCall call{"go", EncodableMap{{"a", int32_t{1}}}};
  Bytes callBytes = {7, 2, 'g', 'o', 13, 1, 7, 1, 'a', 3, 1, 0, 0, 0};
  EXPECT_EQ(standard_codec::EncodeMethodCall(call), callBytes);
  MethodCall decoded = standard_codec::DecodeMethodCall(callBytes.data(), callBytes.size());
  EXPECT_EQ(decoded.method, "go");
  EXPECT_EQ(decoded.arguments, call.arguments);

  Bytes success = standard_codec::EncodeSuccessEnvelope(EncodableValue("ok"));
  EXPECT_EQ(success, (Bytes{0, 7, 2, 'o', 'k'}));
  MethodEnvelope s = standard_codec::DecodeEnvelope(success.data(), success.size());
  EXPECT_TRUE(s.success);
  EXPECT_EQ(s.result, EncodableValue("ok"));

  Bytes error = standard_codec::EncodeErrorEnvelope("E", std::string("m"), EncodableValue(true));
  EXPECT_EQ(error, (Bytes{1, 7, 1, 'E', 7, 1, 'm', 1}));
  MethodEnvelope e = standard_codec::DecodeEnvelope(error.data(), error.size());
  EXPECT_FALSE(e.success);
  EXPECT_EQ(e.errorCode, "E");
  EXPECT_EQ(e.errorMessage, "m");
  EXPECT_EQ(e.errorDetails, EncodableValue(true));

  Bytes noMessage = standard_codec::EncodeErrorEnvelope("E", std::nullopt, EncodableValue());
  // A missing message is written as the null type byte 0 and decodes back to an empty optional.
  EXPECT_EQ(noMessage, (Bytes{1, 7, 1, 'E', 0, 0}));
  EXPECT_FALSE(standard_codec::DecodeEnvelope(noMessage.data(), noMessage.size()).errorMessage);
}

// Refused cases include an unused type byte, sizes claiming more bytes than remain, and a complete
// value followed by an extra byte ("trailing bytes").
TEST(StandardCodec, RejectsMalformedInput) {
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"unknown type 5", {5}},
      {"unknown type 15", {15}},
      {"truncated int32", {3, 1, 2}},
      {"truncated float64 padding", {6, 0, 0}},
      {"string size past end", {7, 5, 'a'}},
      {"wide size truncated", {7, 254, 1}},
      {"huge 4-byte size", {8, 255, 0xFF, 0xFF, 0xFF, 0xFF, 1}},
      {"int64 list past end", {10, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"list count past end", {12, 200, 0}},
      {"map missing value", {13, 1, 0}},
      {"trailing bytes", {0, 0}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(DecodeMessage(bytes.data(), bytes.size()), CodecError);
  }
  // Bad calls: an int32 where the name belongs, a name with no arguments after it, and an empty
  // buffer.
  const Bytes badCalls[] = {{3, 1, 0, 0, 0, 0}, {7, 1, 'm'}, {}};
  for (const auto& bytes : badCalls) {
    EXPECT_THROW(standard_codec::DecodeMethodCall(bytes.data(), bytes.size()), CodecError);
  }
  // Bad envelopes: leading byte 2, a success with no value, an error whose message is an int32,
  // and an error without details.
  const Bytes badEnvelopes[] = {{2, 0}, {0}, {1, 7, 1, 'E', 3, 0, 0, 0, 0, 0}, {1, 7, 1, 'E', 0}};
  for (const auto& bytes : badEnvelopes) {
    EXPECT_THROW(standard_codec::DecodeEnvelope(bytes.data(), bytes.size()), CodecError);
  }
}

// 100000 levels of one-element lists ending in a null, 200001 bytes in all. The decoder must throw
// CodecError rather than recurse that deep.
TEST(StandardCodec, DeepNestingIsRefusedNotOverflowed) {
  Bytes deep;
  for (int i = 0; i < 100000; ++i) {
    deep.push_back(12);
    deep.push_back(1);
  }
  deep.push_back(0);
  EXPECT_THROW(DecodeMessage(deep), CodecError);
}

// The sample has padded doubles, typed lists, a 300-byte string with a 3-byte size, and an int32
// key. Every strict prefix of its encoding, from 0 bytes up to one byte short, must be refused.
TEST(StandardCodec, TruncationsNeverReadPastTheEnd) {
  EncodableValue sample(EncodableMap{
      {"d", 3.25},
      {"l", EncodableList{int64_t{9}, std::vector<double>{1, 2}, std::vector<float>{3}}},
      {"s", std::string(300, 'z')},
      {int32_t{4}, Bytes{1, 2, 3}}});
  Bytes full = EncodeMessage(sample);
  ASSERT_EQ(DecodeMessage(full), sample);
  for (size_t n = 0; n < full.size(); ++n) {
    // A heap copy of exactly n bytes lets sanitizers and valgrind see any over-read.
    auto cut = std::make_unique<uint8_t[]>(n == 0 ? 1 : n);
    std::copy(full.begin(), full.begin() + n, cut.get());
    EXPECT_THROW(DecodeMessage(cut.get(), n), CodecError) << "length " << n;
  }
}

// The decoded form of `decode()`, or none when it refused the buffer with CodecError; any other
// exception escapes and fails the test.
template <class Decode>
auto DecodedOrRefused(Decode decode) -> std::optional<decltype(decode())> {
  // Only CodecError becomes an empty optional; a successful decode is wrapped in the optional.
  try {
    return decode();
  } catch (const CodecError&) {
    return std::nullopt;
  }
}

// Compares each field separately, so a failure names the field that differs.
void ExpectSameEnvelope(const MethodEnvelope& got, const MethodEnvelope& wanted) {
  EXPECT_EQ(got.success, wanted.success);
  EXPECT_EQ(got.result, wanted.result);
  EXPECT_EQ(got.errorCode, wanted.errorCode);
  EXPECT_EQ(got.errorMessage, wanted.errorMessage);
  EXPECT_EQ(got.errorDetails, wanted.errorDetails);
}

// Every random buffer is either refused with CodecError, or decodes to something whose own
// encoding decodes back to an equal thing: the decoder never makes up what the encoder would not
// write the same way. Bytes below 16 keep type bytes and sizes in range, and never form a NaN.
TEST(StandardCodec, RandomBuffersDecodeToWhatTheirEncodingGivesBackOrAreRefused) {
  // A fixed seed makes every round reproducible; SCOPED_TRACE reports which round failed.
  std::mt19937 rng(1234);
  int decoded[3] = {0, 0, 0};
  int refused[3] = {0, 0, 0};
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Buffers of 0 to 39 bytes.
    size_t n = rng() % 40;
    // A heap copy of exactly n bytes lets sanitizers and valgrind see any over-read.
    auto buf = std::make_unique<uint8_t[]>(n == 0 ? 1 : n);
    for (size_t i = 0; i < n; ++i) buf[i] = static_cast<uint8_t>(rng() % 16);

    if (auto value = DecodedOrRefused([&] { return DecodeMessage(buf.get(), n); })) {
      ++decoded[0];
      // The re-encoded value is compared with the decoded value, not with the random buffer.
      EXPECT_EQ(DecodeMessage(EncodeMessage(*value)), *value);
    } else {
      ++refused[0];
    }

    if (auto call =
            DecodedOrRefused([&] { return standard_codec::DecodeMethodCall(buf.get(), n); })) {
      ++decoded[1];
      Bytes again = standard_codec::EncodeMethodCall(*call);
      MethodCall back = standard_codec::DecodeMethodCall(again.data(), again.size());
      EXPECT_EQ(back.method, call->method);
      EXPECT_EQ(back.arguments, call->arguments);
    } else {
      ++refused[1];
    }

    if (auto envelope =
            DecodedOrRefused([&] { return standard_codec::DecodeEnvelope(buf.get(), n); })) {
      ++decoded[2];
      // The envelope is re-encoded in its own kind, success or error, and each field must survive
      // the trip.
      Bytes again = envelope->success
                        ? standard_codec::EncodeSuccessEnvelope(envelope->result)
                        : standard_codec::EncodeErrorEnvelope(
                              envelope->errorCode, envelope->errorMessage, envelope->errorDetails);
      ExpectSameEnvelope(standard_codec::DecodeEnvelope(again.data(), again.size()), *envelope);
    } else {
      ++refused[2];
    }
  }
  // The buffers reach both outcomes of each decoder.
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind == 0 ? "message" : kind == 1 ? "method call" : "envelope");
    // Both counts must be above zero, so the 2000 rounds reach both acceptance and refusal in
    // every decoder.
    EXPECT_GT(decoded[kind], 0);
    EXPECT_GT(refused[kind], 0);
  }
}

}  // namespace
}  // namespace engine
