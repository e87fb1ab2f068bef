#pragma once

// Method channels over a BinaryMessenger with the standard method-call encoding. A result dropped
// unanswered answers "not implemented"; an undecodable call gets an error envelope with the code
// "decode_error", and an undecodable answer reaches the caller as that error too.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/standard_codec.h"

namespace engine {

// A one-shot answer: the first of Success, Error or NotImplemented is sent, later calls are
// ignored. A result dropped without an answer answers "not implemented".
class MethodResult {
 public:
  virtual ~MethodResult() = default;
  void Success(const EncodableValue& result = EncodableValue());
  void Error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
             const EncodableValue& details = EncodableValue());
  void NotImplemented();
  bool answered() const { return _answered; }

 protected:
  virtual void SuccessInternal(const EncodableValue& result) = 0;
  virtual void ErrorInternal(const std::string& code, const std::optional<std::string>& message,
                             const EncodableValue& details) = 0;
  virtual void NotImplementedInternal() = 0;

 private:
  bool _answered = false;
};

// A MethodResult made of three callbacks (any may be empty).
class MethodResultFunctions : public MethodResult {
 public:
  using SuccessFn = std::function<void(const EncodableValue&)>;
  using ErrorFn = std::function<void(const std::string&, const std::optional<std::string>&,
                                     const EncodableValue&)>;
  using NotImplementedFn = std::function<void()>;

  MethodResultFunctions(SuccessFn onSuccess, ErrorFn onError, NotImplementedFn onNotImplemented);

 protected:
  void SuccessInternal(const EncodableValue& result) override;
  void ErrorInternal(const std::string& code, const std::optional<std::string>& message,
                     const EncodableValue& details) override;
  void NotImplementedInternal() override;

 private:
  SuccessFn _onSuccess;
  ErrorFn _onError;
  NotImplementedFn _onNotImplemented;
};

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

class MethodChannel {
 public:
  MethodChannel(BinaryMessenger* messenger, std::string name);

  const std::string& name() const { return _name; }

  // Decodes each incoming call and hands it to the handler; a message that does not decode is
  // answered with an error envelope. An empty handler removes it.
  void SetMethodCallHandler(MethodCallHandler handler);

  // Encodes the call and decodes the answer into the result (an empty answer: NotImplemented;
  // an answer that does not decode: Error with code "decode_error").
  void InvokeMethod(const std::string& method, const EncodableValue& arguments,
                    std::unique_ptr<MethodResult> result = nullptr) const;

 private:
  BinaryMessenger* _messenger;
  std::string _name;
};

}  // namespace engine
