/*
 * Checks that a MethodChannel over a LocalMessenger answers each call exactly once, answers "not
 * implemented" when no handler is set or the handler drops its result, and turns undecodable calls
 * and answers into "decode_error" envelopes. Each test reads the log of Answers right after
 * InvokeMethod or Send returns, so these tests expect calls and answers to be delivered before
 * those calls return. A last test checks that a LocalMessenger handler can unregister itself while
 * it runs.
 */
#include "engine/method_channel.h"

#include <gtest/gtest.h>

#include "engine/local_messenger.h"

namespace engine {
namespace {

// Each Result() builds a fresh MethodResultFunctions whose three callbacks all append to the same
// log, so the log shows the answers of every call in the order they arrived.
struct Answers {
  std::vector<std::string> log;

  std::unique_ptr<MethodResult> Result() {
    return std::make_unique<MethodResultFunctions>(
        [this](const EncodableValue& v) {
          // A success that is not a string is logged as "success:?", so only string payloads are
          // checked by value.
          log.push_back("success:" + (std::holds_alternative<std::string>(v)
                                          ? std::get<std::string>(v)
                                          : std::string("?")));
        },
        [this](const std::string& code, const std::optional<std::string>& message,
               const EncodableValue&) {
          // A missing message is logged as an empty string, so "error:bad:" would mean a code
          // without a message.
          log.push_back("error:" + code + ":" + message.value_or(""));
        },
        [this] { log.push_back("notimplemented"); });
  }
};

class MethodChannelTest : public ::testing::Test {
 protected:
  LocalMessenger messenger;
  // Declared after messenger because the channel is built with messenger's address; member order
  // is construction order.
  MethodChannel channel{&messenger, "test/channel"};
  Answers answers;
};

TEST_F(MethodChannelTest, EachCallGetsExactlyOneAnswer) {
  channel.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    // "echo" and "fail" try to answer again after their first answer; the expected log holds one
    // entry for each, so only the first answer counts.
    if (call.method == "echo") {
      result->Success(call.arguments);
      result->Error("late", "ignored");
      result->Success(EncodableValue("ignored"));
    } else if (call.method == "fail") {
      result->Error("bad", "it failed");
      result->Success(EncodableValue("ignored"));
    } else if (call.method == "later") {
      // Kept past the handler's return and answered afterwards.
      static std::unique_ptr<MethodResult> kept;
      // The result is moved into a static owner and answered through it, then reset; the answer
      // still counts once.
      kept = std::move(result);
      kept->Success(EncodableValue("later"));
      kept.reset();
    }
    // Any other method drops the result unanswered.
  });
  channel.InvokeMethod("echo", EncodableValue("hi"), answers.Result());
  channel.InvokeMethod("fail", EncodableValue(), answers.Result());
  channel.InvokeMethod("later", EncodableValue(), answers.Result());
  // "dropped" reaches the handler, which lets its result be destroyed unanswered; the expected log
  // shows that this is reported as "notimplemented".
  channel.InvokeMethod("dropped", EncodableValue(), answers.Result());
  EXPECT_EQ(answers.log, (std::vector<std::string>{"success:hi", "error:bad:it failed",
                                                   "success:later", "notimplemented"}));
}

TEST_F(MethodChannelTest, NoHandlerAnswersNotImplemented) {
  channel.InvokeMethod("x", EncodableValue(), answers.Result());
  channel.SetMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->Success(); });
  // Clearing the handler also removes the messenger's registration for the channel name, so the
  // next call is answered "not implemented" without any handler. The short-lived success handler
  // never sees a call.
  channel.SetMethodCallHandler(nullptr);
  EXPECT_FALSE(messenger.HasHandler("test/channel"));
  channel.InvokeMethod("x", EncodableValue(), answers.Result());
  EXPECT_EQ(answers.log, (std::vector<std::string>{"notimplemented", "notimplemented"}));
}

TEST_F(MethodChannelTest, MalformedCallIsAnsweredWithAnErrorEnvelope) {
  bool called = false;
  channel.SetMethodCallHandler(
      [&called](const MethodCall&, std::unique_ptr<MethodResult>) { called = true; });
  // Type byte 3 is an int32 in this codec, but a method call must begin with its name as a string.
  const uint8_t garbage[] = {3, 1, 0, 0, 0, 0};  // an int32 where the method name belongs
  std::vector<uint8_t> reply;
  int replies = 0;
  // Raw bytes sent straight through the messenger, bypassing InvokeMethod, so the test sees the
  // exact reply bytes the channel writes.
  messenger.Send("test/channel", garbage, sizeof garbage, [&](const uint8_t* data, size_t size) {
    ++replies;
    reply.assign(data, data + size);
  });
  EXPECT_FALSE(called);
  // Exactly one reply, even though the handler was never called.
  ASSERT_EQ(replies, 1);
  MethodEnvelope envelope = standard_codec::DecodeEnvelope(reply.data(), reply.size());
  EXPECT_FALSE(envelope.success);
  EXPECT_EQ(envelope.errorCode, "decode_error");
}

TEST_F(MethodChannelTest, UndecodableAnswerBecomesADecodeError) {
  // This raw handler replaces the channel's and answers with bytes that do not form an envelope.
  messenger.SetMessageHandler("test/channel", [](const uint8_t*, size_t, BinaryReply reply) {
    const uint8_t bad[] = {9, 9};
    reply(bad, sizeof bad);
  });
  channel.InvokeMethod("x", EncodableValue(), answers.Result());
  ASSERT_EQ(answers.log.size(), 1u);
  // rfind from position 0 only matches at the start, so this checks that the log entry begins with
  // the prefix.
  EXPECT_EQ(answers.log[0].rfind("error:decode_error:", 0), 0u);
}

// The handler unregisters itself during its first run; the second Send finds no handler, so calls
// stays 1. Both sends pass no reply callback.
TEST(LocalMessenger, HandlerMayRemoveItselfWhileRunning) {
  LocalMessenger messenger;
  int calls = 0;
  messenger.SetMessageHandler("c", [&](const uint8_t*, size_t, BinaryReply reply) {
    ++calls;
    messenger.SetMessageHandler("c", nullptr);
    reply(nullptr, 0);
  });
  messenger.Send("c", nullptr, 0, nullptr);
  messenger.Send("c", nullptr, 0, nullptr);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace engine
