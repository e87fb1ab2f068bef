/*
 * Scenes and the backend starter are collected in function-local statics that the KIVO_GALLERY
 * macros fill during static initialization, before main. Scene builds its ScreenFrame lazily, lets
 * the real event loop run for settle and waitUntil, and hands the virtual clock to the frame.
 */
#include "tools/gallery/gallery.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "tests/support/wait.h"

namespace kivo::gallery {

namespace {

// A function-local static is built on first use, so registrations from other files' static
// initializers always find it ready.
std::vector<SceneEntry>& registry() {
  static std::vector<SceneEntry> entries;
  return entries;
}

BackendStarter& starter() {
  static BackendStarter function;
  return function;
}

}  // namespace

bool registerScene(const char* name, SceneFunction function) {
  registry().push_back({QString::fromUtf8(name), std::move(function)});
  return true;
}

bool registerBackendStarter(BackendStarter function) {
  // Only the first starter registered is kept; later ones are ignored.
  if (!starter()) starter() = std::move(function);
  return true;
}

const std::vector<SceneEntry>& scenes() { return registry(); }

const BackendStarter& backendStarter() { return starter(); }

Scene::Scene(QString name, QString backendUrl)
    : _name(std::move(name)), _backendUrl(std::move(backendUrl)) {}

Scene::~Scene() = default;

test::ScreenFrame& Scene::frame(std::vector<Override> overrides) {
  if (!_frame) _frame = std::make_unique<test::ScreenFrame>(std::move(overrides));
  return *_frame;
}

void Scene::settle(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
  if (_frame) _frame->settle();
}

bool Scene::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return test::waitUntil(
      [&] {
        // The frame is flushed before each check, so the condition sees the current widget state.
        if (_frame) _frame->flush();
        return done();
      },
      timeout);
}

void Scene::advance(std::chrono::milliseconds by) { frame().advance(by); }

}  // namespace kivo::gallery
