/*
 * Tests the Qt host on POSIX: MainWindow opening a project hidden and showing on the engine's
 * first frame, the window-control plugin acting on the real widget, a full RunHostEntry loop with
 * PosixEntryPlatform, and SingleInstance guards kept in a folder. A global gtest environment
 * creates one QApplication before any test, since widgets need it. Pump spins the event loop a
 * bounded number of times until a condition holds. Two build-time data folders give a project with
 * a module and one without.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "engine/application.h"
#include "engine/method_channel.h"
#include "engine/plugins.h"
#include "engine/qt/view_widget.h"
#include "engine/testing/desktop_fakes.h"
#include "host/runner/posix/main_window.h"
#include "host/runner/posix/posix_platform.h"
#include "host/runner/posix/single_instance.h"

namespace kivo {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static because QApplication requires argc and argv to stay valid for its whole lifetime.
    static int argc = 1;
    static char name[] = "host_runner_posix_tests";
    static char* argv[] = {name, nullptr};
    // Created once and never deleted, so it lasts for the whole test binary.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};
// Registered during static initialization, so gtest runs SetUp before the first test.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

void Pump(const std::function<bool()>& done) {
  // At most 50 passes, so a condition that never holds ends the wait instead of hanging; callers
  // check the condition again themselves.
  for (int i = 0; i < 50 && !done(); ++i) QCoreApplication::processEvents();
}

TEST(PosixMainWindow, OpensHiddenAndShowsOnTheEnginesFirstFrame) {
  MainWindow window;
  engine::EngineProject project(KIVO_TEST_MODULE_DATA_DIR);
  ASSERT_TRUE(window.Open(project, MainWindowPlacement()));
  // Open returns before any frame is drawn, so the window is still hidden.
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "kivo");
  EXPECT_EQ(window.geometry(), QRect(10, 10, 400, 720));
  QWidget* view = engine::qt::ViewWidget(*window.controller());
  ASSERT_NE(view, nullptr);
  // The engine's view is placed inside this window.
  EXPECT_EQ(view->window(), &window);

  engine::Engine& engine = *window.controller()->engine();
  EXPECT_EQ(engine.RegisteredPluginNames().size(), 8u);
  EXPECT_EQ(engine.RegisteredPluginNames().back(), engine::kWindowControlPluginName);
  // The tunnel channel answers once, whatever it answers.
  int answers = 0;
  // Any of the three callbacks counts, and the count is read right after InvokeMethod, so exactly
  // one reply must come within the call.
  engine::MethodChannel(&engine.messenger(), "kivo/awg_vpn")
      .InvokeMethod("isTv", engine::EncodableValue(),
                    std::make_unique<engine::MethodResultFunctions>(
                        [&](const engine::EncodableValue&) { ++answers; },
                        [&](const std::string&, const std::optional<std::string>&,
                            const engine::EncodableValue&) { ++answers; },
                        [&] { ++answers; }));
  EXPECT_EQ(answers, 1);

  // The first frame arrives through the event loop.
  Pump([&] { return window.isVisible(); });
  EXPECT_TRUE(window.isVisible());
}

TEST(PosixMainWindow, FailsToOpenWithoutTheModule) {
  MainWindow window;
  EXPECT_FALSE(window.Open(engine::EngineProject(KIVO_TEST_EMPTY_DATA_DIR), MainWindowPlacement()));
  // Pumping the full 50 passes shows that no later event shows the window either.
  Pump([] { return false; });
  EXPECT_FALSE(window.isVisible());
}

TEST(PosixMainWindow, WindowControlActsOnTheMainWindow) {
  MainWindow window;
  ASSERT_TRUE(window.Open(engine::EngineProject(KIVO_TEST_MODULE_DATA_DIR), MainWindowPlacement()));
  Pump([&] { return window.isVisible(); });
  auto& control = window.controller()->engine()->desktop().windowControl();
  control.SetMinimumSize({420, 700});
  control.SetMaximumSize({500, 880});
  EXPECT_EQ(window.minimumSize(), QSize(420, 700));
  EXPECT_EQ(window.maximumSize(), QSize(500, 880));
  // The new minimum widens 400 to 420; the height of 720 already lies within 700 to 880 and stays.
  EXPECT_EQ(window.size(), QSize(420, 720));

  engine::testing::CloseCounter listener;
  control.AddListener(&listener);
  control.SetPreventClose(true);
  // With closing prevented, close() fails, the window stays, and the listener hears one close
  // request.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(listener.closes, 1);
  control.Hide();
  EXPECT_FALSE(window.isVisible());
  control.Show();
  EXPECT_TRUE(window.isVisible());
  control.Destroy();
  EXPECT_FALSE(window.isVisible());
  // Destroy hides the window without a further close notice.
  EXPECT_EQ(listener.closes, 1);
  // The listener is local and must be removed before it goes out of scope.
  control.RemoveListener(&listener);
}

// The data folder of the test module instead of the one beside the test executable.
class TestModulePlatform : public PosixEntryPlatform {
 public:
  using PosixEntryPlatform::PosixEntryPlatform;
  std::string DataFolder() override { return KIVO_TEST_MODULE_DATA_DIR; }
};

TEST(PosixRunner, RunsTheEnginesLoopUntilTheModuleDestroysTheWindow) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  // The run uses a fresh XDG_RUNTIME_DIR; the old value, or its absence, is restored at the end.
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  // Static so they stay valid for as long as the platform they are given to.
  static int argc = 1;
  static char name[] = "host_runner_posix_tests";
  static char* argv[] = {name, nullptr};
  TestModulePlatform platform(argc, argv);

  // From inside the loop, once the window shows: a held-back close, then the module's exit.
  bool heldOpen = false;
  QTimer poll;
  // Polls every 5 ms until the window exists and shows, then stops itself, tries one held-back
  // close and destroys the window, which should end the loop with code 0.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    MainWindow* window = platform.window();
    if (window == nullptr || !window->isVisible()) return;
    poll.stop();
    auto& control = window->controller()->engine()->desktop().windowControl();
    control.SetPreventClose(true);
    heldOpen = !window->close() && window->isVisible();
    control.Destroy();
  });
  poll.start(5);
  // After 10 s the loop is quit with code 3, so a run that never ends fails the exit-code check
  // instead of hanging.
  QTimer::singleShot(10000, [] { engine::Application::Quit(3); });

  EXPECT_EQ(RunHostEntry(L"", {}, platform), 0);
  EXPECT_TRUE(heldOpen);
  EXPECT_EQ(platform.window(), nullptr);
  if (savedRuntime.isNull()) {
    qunsetenv("XDG_RUNTIME_DIR");
  } else {
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
  }
}

TEST(PosixSingleInstance, SecondInstanceAsksTheFirstToActivate) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  SingleInstance first(folder.path());
  int activations = 0;
  first.SetActivationHandler([&] { ++activations; });
  // The first must hold the guard before the second asks for it.
  ASSERT_EQ(first.Acquire(), InstanceGuard::kFirst);

  SingleInstance second(folder.path());
  EXPECT_EQ(second.Acquire(), InstanceGuard::kSecondInstance);
  EXPECT_TRUE(second.ActivateFirst());
  // The activation handler runs through the event loop, hence the pump.
  Pump([&] { return activations > 0; });
  EXPECT_EQ(activations, 1);
}

TEST(PosixSingleInstance, GuardIsFreeAgainOnceTheFirstIsGone) {
  QTemporaryDir folder;
  {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.Acquire(), InstanceGuard::kFirst);
  }
  SingleInstance next(folder.path());
  EXPECT_EQ(next.Acquire(), InstanceGuard::kFirst);
  // A folder that cannot exist leaves the run unguarded rather than failing.
  SingleInstance unguarded("/proc/no-such-folder");
  EXPECT_EQ(unguarded.Acquire(), InstanceGuard::kUnguarded);
}

}  // namespace
}  // namespace kivo
