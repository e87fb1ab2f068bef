#pragma once

// Shows a screen in a scene: `show<Screen>(scene, options)` makes the scene's frame, with its
// preferences and token in a folder of the scene, signs in as `options.login` (none: signed out)
// and sets a new `Screen` as the root. The backend's calls can be held for ever (busy states) or
// refused (`HeldApi`); waits that must stay on screen are held by a call that never answers.

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/providers/providers.h"
#include "app/core/state/time_source.h"
#include "tools/gallery/gallery.h"

namespace kivo::gallery {

// The backend the scenes talk to, with calls that wait for ever (busy states) or fail.
class HeldApi : public ApiService {
 public:
  enum class Mode { hold, holdLoads, refuse };
  HeldApi(std::shared_ptr<EndpointDiscovery> discovery, std::shared_ptr<TokenStore> tokens,
          Mode mode)
      : ApiService(std::move(discovery), std::move(tokens)), _mode(mode) {}

  QCoro::Task<AwgDeviceList> awgDevices() override {
    if (_mode != Mode::holdLoads) co_return co_await ApiService::awgDevices();
    co_await never();
    co_return AwgDeviceList{};
  }
  QCoro::Task<void> awgRemoveDevice(std::string) override { co_await never(); }
  QCoro::Task<SupportMessage> sendSupportMessage(std::string, std::optional<int64_t>,
                                                 std::optional<int64_t>) override {
    if (_mode == Mode::refuse) throw ApiException("Поддержка временно недоступна");
    co_await never();
    co_return SupportMessage{};
  }

 private:
  // Answers only long after the picture is taken: the scene's clock never gets there before its
  // frame runs it out.
  QCoro::Task<void> never() {
    co_await TimeSource::current().sleepFor(std::chrono::minutes(5));
    throw ApiException("Сервер недоступен");
  }
  Mode _mode;
};

struct FrameOptions {
  std::string login;  // empty: signed out
  std::string password;
  std::string deviceId;  // this installation's id, when given
  bool unwritablePrefs = false;
  std::optional<HeldApi::Mode> held;
};

// A frame whose preferences and token live in a folder of the scene, never in the user's own.
inline test::ScreenFrame& frameFor(Scene& scene, const FrameOptions& options) {
  auto& profile = gallery::profileFor(scene, {}, options.unwritablePrefs);
  auto prefs = profile.prefs;
  auto tokens = profile.tokens;
  std::vector<Override> overrides = profile.overrides();
  if (options.held) {
    overrides.push_back(apiServiceProvider.overrideWithValue(std::shared_ptr<ApiService>(
        std::make_shared<HeldApi>(profile.discovery, tokens, *options.held))));
  }
  auto& frame = scene.frame(std::move(overrides));
  if (!options.deviceId.empty()) (void)prefs->setString("device_id", options.deviceId);
  if (!options.login.empty() && !scene.backendUrl().isEmpty()) {
    auto done = std::make_shared<bool>(false);
    [](std::shared_ptr<ApiService> api, std::shared_ptr<TokenStore> store, FrameOptions o,
       std::shared_ptr<bool> finished) -> QCoro::Task<void> {
      try {
        std::string token = co_await api->login(o.login, o.password);
        co_await store->set(token);
      } catch (...) {
      }
      *finished = true;
    }(frame.container().read(apiServiceProvider), tokens, options, done);
    scene.waitUntil([done] { return *done; });
  }
  return frame;
}

template <class Screen>
Screen* show(Scene& scene, const FrameOptions& options) {
  auto& frame = frameFor(scene, options);
  auto ctx = frame.context();
  auto* screen = new Screen(ctx);
  frame.navigator().setRoot(screen);
  frame.flush();
  return screen;
}

inline const FrameOptions kActive{"active", "active123", {}, false, {}};

}  // namespace kivo::gallery
