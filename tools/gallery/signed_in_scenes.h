#pragma once

// What the scenes signed in to the gallery's backend share: the signed-in frame, a scripted host
// on the tunnel channel, and a press that lets the page settle.

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/api/api_service.h"
#include "app/core/frame/app_context.h"
#include "app/core/providers/providers.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/vpn/awg_vpn.h"
#include "engine/standard_codec.h"
#include "tools/gallery/gallery.h"

namespace kivo::gallery {

struct ScriptedHost {
  std::string status = "disconnected";
  TrafficStats stats{48'613'376, 6'291'456};
  std::optional<std::pair<std::string, std::string>> connectError;
};

// Uninstalls the scene's messenger when the scene ends.
struct MessengerGuard {
  ~MessengerGuard() { AwgVpn::useMessenger(nullptr); }
};

// The frame, signed in as `login` (password login + "123") at the scene's backend, with the
// host answering from `host`. Returns false when there is no backend.
inline bool signedInFrame(Scene& scene, const std::string& login, ScriptedHost* host,
                          std::vector<Override> extra = {}) {
  if (scene.backendUrl().isEmpty()) return false;
  if (qEnvironmentVariableIsEmpty("KIVO_CONNECTIVITY_CHECK_URLS")) {
    qputenv("KIVO_CONNECTIVITY_CHECK_URLS", (scene.backendUrl() + "/generate_204").toUtf8());
  }
  auto& profile = profileFor(scene, scene.backendUrl().toStdString());
  ApiService api(profile.discovery, profile.tokens);
  try {
    std::string token = QCoro::waitFor(api.login(login, login + "123"));
    QCoro::waitFor(profile.tokens->set(token));
  } catch (...) {
    return false;
  }
  QCoro::waitFor(writeSetting(*profile.prefs, settings::vpnPrimed, true));
  // One device for every scene, so the account's device limit is not used up.
  QCoro::waitFor(writeSetting(*profile.prefs, settings::deviceId, "gallery-device"));
  std::vector<Override> overrides = profile.overrides();
  for (auto& o : extra) overrides.push_back(std::move(o));
  auto& frame = scene.frame(std::move(overrides));
  frame.engine().localMessenger.SetMessageHandler(
      AwgVpn::kChannelName, [host](const uint8_t* data, size_t size, engine::BinaryReply reply) {
        using engine::EncodableMap;
        using engine::EncodableValue;
        namespace codec = engine::standard_codec;
        engine::MethodCall call = codec::DecodeMethodCall(data, size);
        std::vector<uint8_t> answer;
        if (call.method == "connect" && host->connectError) {
          answer =
              codec::EncodeErrorEnvelope(host->connectError->first, host->connectError->second, {});
        } else if (call.method == "connect") {
          host->status = "connected";
          answer = codec::EncodeSuccessEnvelope(EncodableValue(true));
        } else if (call.method == "disconnect") {
          host->status = "disconnected";
          answer = codec::EncodeSuccessEnvelope(EncodableValue(true));
        } else if (call.method == "status") {
          answer = codec::EncodeSuccessEnvelope(EncodableValue(host->status));
        } else if (call.method == "stats") {
          answer = codec::EncodeSuccessEnvelope(
              EncodableValue(EncodableMap{{EncodableValue("rx"), EncodableValue(host->stats.rx)},
                                          {EncodableValue("tx"), EncodableValue(host->stats.tx)}}));
        }
        reply(answer.data(), answer.size());
      });
  AwgVpn::useMessenger(&frame.engine().localMessenger);
  scene.keep(std::make_unique<MessengerGuard>());
  return true;
}

// The frame signed in as `login` with a scripted host, and a context that outlives its screens;
// null when there is no backend.
inline AppContext* signedInContext(Scene& scene, const std::string& login) {
  auto* host = scene.keep(std::make_unique<ScriptedHost>());
  if (!signedInFrame(scene, login, host)) return nullptr;
  return scene.outlive(std::make_unique<AppContext>(scene.frame().context()));
}

// Presses the button `name` and lets the page settle.
inline bool tap(Scene& scene, const char* name) {
  using namespace std::chrono_literals;
  if (!scene.frame().pressButton(name)) return false;
  scene.settle(150ms);
  return true;
}

}  // namespace kivo::gallery
