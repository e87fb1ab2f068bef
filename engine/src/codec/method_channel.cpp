/*
 * Carries method calls over a BinaryMessenger. On the calling side, MethodChannel encodes a call
 * with the standard codec and decodes the answer into the caller's MethodResult. On the receiving
 * side, it decodes each incoming call and hands the handler a ReplyResult that encodes the answer
 * back. MethodResult lets the first answer through and drops any later one. An empty reply stands
 * for "not implemented" in both directions.
 */
#include "engine/method_channel.h"

#include <utility>

namespace engine {

void MethodResult::Success(const EncodableValue& result) {
  // _answered lets only the first of Success, Error or NotImplemented reach the Internal hooks;
  // later calls return silently.
  if (_answered) return;
  _answered = true;
  SuccessInternal(result);
}

void MethodResult::Error(const std::string& code, const std::optional<std::string>& message,
                         const EncodableValue& details) {
  if (_answered) return;
  _answered = true;
  ErrorInternal(code, message, details);
}

void MethodResult::NotImplemented() {
  if (_answered) return;
  _answered = true;
  NotImplementedInternal();
}

MethodResultFunctions::MethodResultFunctions(SuccessFn onSuccess, ErrorFn onError,
                                             NotImplementedFn onNotImplemented)
    : _onSuccess(std::move(onSuccess)),
      _onError(std::move(onError)),
      _onNotImplemented(std::move(onNotImplemented)) {}

// Each hook is optional; a missing one drops that kind of answer.
void MethodResultFunctions::SuccessInternal(const EncodableValue& result) {
  if (_onSuccess) _onSuccess(result);
}

void MethodResultFunctions::ErrorInternal(const std::string& code,
                                          const std::optional<std::string>& message,
                                          const EncodableValue& details) {
  if (_onError) _onError(code, message, details);
}

void MethodResultFunctions::NotImplementedInternal() {
  if (_onNotImplemented) _onNotImplemented();
}

namespace {

// Answers a call through the messenger's reply; a caller that drops it unanswered has
// answered "not implemented", so the peer never waits forever.
class ReplyResult : public MethodResult {
 public:
  explicit ReplyResult(BinaryReply reply) : _reply(std::move(reply)) {}
  // A result that was never answered answers "not implemented" when destroyed. After an answer,
  // _answered makes this a no-op.
  ~ReplyResult() override { NotImplemented(); }

 protected:
  void SuccessInternal(const EncodableValue& result) override {
    Send(standard_codec::EncodeSuccessEnvelope(result));
  }
  void ErrorInternal(const std::string& code, const std::optional<std::string>& message,
                     const EncodableValue& details) override {
    Send(standard_codec::EncodeErrorEnvelope(code, message, details));
  }
  // An empty message is the "not implemented" answer; InvokeMethod reads a zero-size reply the
  // same way.
  void NotImplementedInternal() override { Send({}); }

 private:
  void Send(const std::vector<uint8_t>& bytes) {
    if (_reply) _reply(bytes.data(), bytes.size());
  }

  BinaryReply _reply;
};

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name)
    : _messenger(messenger), _name(std::move(name)) {}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) {
  // A null handler removes the channel's handler from the messenger.
  if (!handler) {
    _messenger->SetMessageHandler(_name, nullptr);
    return;
  }
  _messenger->SetMessageHandler(_name, [handler = std::move(handler)](
                                           const uint8_t* message, size_t size, BinaryReply reply) {
    MethodCall call;
    try {
      call = standard_codec::DecodeMethodCall(message, size);
    } catch (const CodecError& e) {
      auto bytes = standard_codec::EncodeErrorEnvelope("decode_error", std::string(e.what()),
                                                       EncodableValue());
      if (reply) reply(bytes.data(), bytes.size());
      return;
    }
    handler(call, std::make_unique<ReplyResult>(std::move(reply)));
  });
}

void MethodChannel::InvokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::unique_ptr<MethodResult> result) const {
  auto bytes = standard_codec::EncodeMethodCall(MethodCall{method, arguments});
  // The result moves into a shared_ptr so the reply lambda can capture it by copy.
  std::shared_ptr<MethodResult> shared(std::move(result));
  _messenger->Send(_name, bytes.data(), bytes.size(), [shared](const uint8_t* data, size_t size) {
    // A null result still sends the call, and its answer is ignored.
    if (!shared) return;
    // Zero bytes come from a handler's "not implemented" answer or, with LocalMessenger, from a
    // channel that has no handler.
    if (size == 0) {
      shared->NotImplemented();
      return;
    }
    MethodEnvelope envelope;
    try {
      envelope = standard_codec::DecodeEnvelope(data, size);
    } catch (const CodecError& e) {
      shared->Error("decode_error", std::string(e.what()));
      return;
    }
    if (envelope.success) {
      shared->Success(envelope.result);
    } else {
      shared->Error(envelope.errorCode, envelope.errorMessage, envelope.errorDetails);
    }
  });
}

}  // namespace engine
