#pragma once

// The screen gallery: every tools/gallery/*.cpp may register scenes, and `kivo-gallery --out DIR`
// renders each one offscreen at 400x720 into DIR/<name>.png.
//
//   // tools/gallery/scenes_auth.cpp
//   KIVO_GALLERY_SCENE("auth_sign_in", [](kivo::gallery::Scene& scene) {
//     auto& frame = scene.frame();              // built on first use, fresh for every scene
//     frame.navigator().setRoot(new SignInScreen(frame.context()));
//     scene.waitUntil([&] { return frame.find("email") != nullptr; });
//   });
//
// A scene that talks to the backend asks for `scene.backendUrl()` before it first calls
// frame(): the address of the dev backend the gallery started (or the first address of
// KIVO_BACKEND_CANDIDATES), empty when there is none, so the scene can skip or draw offline.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/screen/screen_frame.h"
#include "tests/support/screen/screen_test_base.h"

namespace kivo::gallery {

class Scene {
 public:
  Scene(QString name, QString backendUrl);
  ~Scene();

  const QString& name() const { return _name; }
  // The backend's base address ("http://127.0.0.1:PORT"), or empty.
  const QString& backendUrl() const { return _backendUrl; }

  // The window with navigator, overlays, container and desktop fakes; `overrides` count only on
  // the first call, which builds it.
  test::ScreenFrame& frame(std::vector<Override> overrides = {});

  // Runs the real event loop for `duration` (network answers, queued calls), then settles the
  // frame (its animations ended).
  void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(50));
  // Runs the real event loop until `done` holds or `timeout` passes; false on time-out.
  bool waitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Moves the frame's virtual clock forward.
  void advance(std::chrono::milliseconds by);
  // Keeps `object` (a progress dialog's handle, a fixture) until the picture is taken.
  template <class T>
  T* keep(std::unique_ptr<T> object) {
    T* raw = object.get();
    _kept.push_back(std::shared_ptr<T>(std::move(object)));
    return raw;
  }
  // Runs `release` once the picture is taken, while the screens are still there: a scene that
  // holds a call open ends it here, so no task is left suspended when the process ends.
  void atEnd(std::function<void()> release) {
    keep(std::make_unique<EndAction>(std::move(release)));
  }
  // Keeps `object` (a screen's context) until the frame and its widgets are gone.
  template <class T>
  T* outlive(std::unique_ptr<T> object) {
    T* raw = object.get();
    _outliving.push_back(std::shared_ptr<T>(std::move(object)));
    return raw;
  }

 private:
  struct EndAction {
    explicit EndAction(std::function<void()> action) : run(std::move(action)) {}
    EndAction(const EndAction&) = delete;
    EndAction& operator=(const EndAction&) = delete;
    ~EndAction() {
      if (run) run();
    }
    std::function<void()> run;
  };
  QString _name;
  QString _backendUrl;
  std::vector<std::shared_ptr<void>> _outliving;  // released after the frame
  std::unique_ptr<test::ScreenFrame> _frame;
  std::vector<std::shared_ptr<void>> _kept;  // released before the frame
};

// A profile of the scene's own (preferences and token in a folder it keeps, never the user's),
// with `backendUrl` as the only candidate (empty: the settings' addresses) and the client's own
// probe timeout; `unwritablePrefs` makes every save of the preferences fail.
inline test::SignedInProfile& profileFor(Scene& scene, const std::string& backendUrl,
                                         bool unwritablePrefs = false) {
  test::ProfileOptions options;
  options.probeTimeout = std::nullopt;
  options.unwritablePrefs = unwritablePrefs;
  return scene.keep(std::make_unique<test::ScreenTestBase>())->useProfile(backendUrl, options);
}

using SceneFunction = std::function<void(Scene&)>;

// Registers a scene; names must be unique (a file name prefix per area keeps them so).
bool registerScene(const char* name, SceneFunction function);

// Starts a backend for the scenes and returns its base address; the first registered starter
// runs once, before the first scene, unless KIVO_BACKEND_CANDIDATES is already set.
using BackendStarter = std::function<QString()>;
bool registerBackendStarter(BackendStarter starter);

struct SceneEntry {
  QString name;
  SceneFunction function;
};
const std::vector<SceneEntry>& scenes();
const BackendStarter& backendStarter();

}  // namespace kivo::gallery

#define KIVO_GALLERY_CONCAT_INNER(a, b) a##b
#define KIVO_GALLERY_CONCAT(a, b) KIVO_GALLERY_CONCAT_INNER(a, b)

// KIVO_GALLERY_SCENE("area_name", [](kivo::gallery::Scene& scene) { ... });
#define KIVO_GALLERY_SCENE(name, ...)                                                     \
  static const bool KIVO_GALLERY_CONCAT(kivoGalleryScene, __COUNTER__) [[maybe_unused]] = \
      ::kivo::gallery::registerScene(name, __VA_ARGS__)

// KIVO_GALLERY_BACKEND([] { ...start...; return QString("http://127.0.0.1:%1").arg(port); });
#define KIVO_GALLERY_BACKEND(...)                                                           \
  static const bool KIVO_GALLERY_CONCAT(kivoGalleryBackend, __COUNTER__) [[maybe_unused]] = \
      ::kivo::gallery::registerBackendStarter(__VA_ARGS__)
