#pragma once

// The host end of the tunnel channel for tests that show the main shell: it answers the status
// with a fixed word and records every method it was asked for.

#include <string>
#include <vector>

#include "app/core/vpn/awg_vpn.h"
#include "engine/local_messenger.h"
#include "engine/standard_codec.h"

namespace kivo::settingstest {

class TunnelStandIn {
 public:
  std::string status = "disconnected";
  std::vector<std::string> calls;

  void install(engine::LocalMessenger& messenger) {
    messenger.SetMessageHandler(
        AwgVpn::kChannelName, [this](const uint8_t* data, size_t size, engine::BinaryReply reply) {
          const engine::MethodCall call = engine::standard_codec::DecodeMethodCall(data, size);
          calls.push_back(call.method);
          std::vector<uint8_t> answer;
          if (call.method == "status") {
            answer = engine::standard_codec::EncodeSuccessEnvelope(engine::EncodableValue(status));
          } else if (call.method == "disconnect") {
            status = "disconnected";
            answer = engine::standard_codec::EncodeSuccessEnvelope(engine::EncodableValue(true));
          } else if (call.method == "stats") {
            answer = engine::standard_codec::EncodeSuccessEnvelope(engine::EncodableValue(
                engine::EncodableMap{{engine::EncodableValue("rx"), engine::EncodableValue(0)},
                                     {engine::EncodableValue("tx"), engine::EncodableValue(0)}}));
          }
          reply(answer.data(), answer.size());
        });
    AwgVpn::useMessenger(&messenger);
  }
  ~TunnelStandIn() { AwgVpn::useMessenger(nullptr); }

  int count(const std::string& method) const {
    int n = 0;
    for (const auto& c : calls) n += c == method;
    return n;
  }
};

}  // namespace kivo::settingstest
