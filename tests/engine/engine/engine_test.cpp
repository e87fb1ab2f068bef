/*
 * Exercises the engine through a ViewController built on a test data folder: loading the module,
 * registering plugins in order, and the window-control, tray and URL plugins acting on real Qt
 * widgets. A global test environment creates one QApplication for the whole run, and Pump turns
 * its event loop for a bounded number of rounds so work the engine posts can run. The EngineTest
 * fixture stores each message the module sends on the "test/module" channel in arrival order, so
 * tests can assert the sequence of entry, paint and frame events.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "engine/plugins.h"
#include "engine/qt/view_widget.h"
#include "engine/testing/desktop_fakes.h"
#include "engine/view_controller.h"

namespace engine {
namespace {

// Creates the process's QApplication before the first test, and only if none exists yet, since Qt
// allows just one.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // argc and argv are static because QApplication keeps references to them for its whole life,
    // so they must outlive SetUp.
    static int argc = 1;
    static char name[] = "engine_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) app = new QApplication(argc, argv);
  }
  QApplication* app = nullptr;
};
// The namespace-scope initializer hands the environment to gtest, which calls SetUp before any
// test runs; the returned pointer is not used afterwards.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs at most 50 rounds of Qt event processing and stops early once done returns true; a
// predicate that never holds, as in Pump([] { return false; }), turns the loop all 50 rounds.
void Pump(const std::function<bool()>& done) {
  for (int i = 0; i < 50 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

class EngineTest : public ::testing::Test {
 protected:
  // Installs the handler for the channel the test module reports on: each message body is kept as
  // a string in events, and a reply, when one is asked for, is answered at once with no bytes.
  void ListenToModule(Engine& engine) {
    engine.messenger().SetMessageHandler(
        "test/module", [this](const uint8_t* data, size_t size, BinaryReply reply) {
          events.emplace_back(reinterpret_cast<const char*>(data), size);
          if (reply) reply(nullptr, 0);
        });
  }
  std::vector<std::string> events;
};

TEST_F(EngineTest, LoadsTheModuleAndCallsItsEntryFromTheEventLoop) {
  ViewController controller(400, 720, EngineProject(KIVO_TEST_MODULE_DATA_DIR));
  ASSERT_NE(controller.engine(), nullptr) << controller.error();
  ASSERT_NE(qt::ViewWidget(controller), nullptr);
  Engine& engine = *controller.engine();
  ListenToModule(engine);
  // Registered after construction and still seen by the entry: it runs later, from the loop.
  RegisterWindowControlPlugin(engine.GetRegistrarForPlugin(kWindowControlPluginName));
  // Nothing is reported during construction; the module's entry has not run yet.
  EXPECT_TRUE(events.empty());

  int frames = 0;
  engine.SetNextFrameCallback([&] {
    ++frames;
    events.push_back("frame");
  });
  // The first pump runs until the frame callback fires; the second drains further events, so a
  // second frame, had one been scheduled, would be counted and fail the check below.
  Pump([&] { return frames > 0; });
  Pump([] { return false; });

  EXPECT_EQ(frames, 1);
  ASSERT_GE(events.size(), 3u);
  // The module reports how many plugin names are registered; 1 is the window control registered
  // above after the controller was built, which shows the entry ran later from the loop.
  EXPECT_EQ(events[0], "entry:1");
  // The module's widget was painted before the frame callback ran, though nothing is shown.
  EXPECT_EQ(events[1], "painted");
  EXPECT_EQ(events[2], "frame");
  EXPECT_FALSE(qt::ViewWidget(controller)->isVisible());
}

TEST_F(EngineTest, AMissingModuleIsAReportedFailureWithoutAnEngine) {
  // An empty data folder has no module file, so the controller ends up with no engine and no view
  // object, and its error text names app.so.
  ViewController controller(400, 720, EngineProject(KIVO_TEST_EMPTY_DATA_DIR));
  EXPECT_EQ(controller.engine(), nullptr);
  EXPECT_EQ(controller.viewObject(), nullptr);
  EXPECT_NE(controller.error().find("app.so"), std::string::npos) << controller.error();
  Pump([] { return false; });
}

TEST_F(EngineTest, RegistrarsKeepTheOrderOfFirstRegistration) {
  ViewController controller(400, 720, EngineProject(KIVO_TEST_MODULE_DATA_DIR));
  ASSERT_NE(controller.engine(), nullptr);
  Engine& engine = *controller.engine();
  // One registrar per name: asking again for B returns the same object, and names are listed in
  // order of first request, B before A, not sorted.
  PluginRegistrar& first = engine.GetRegistrarForPlugin("B");
  engine.GetRegistrarForPlugin("A");
  EXPECT_EQ(&engine.GetRegistrarForPlugin("B"), &first);
  // A registrar shares the engine's messenger rather than holding its own.
  EXPECT_EQ(&first.messenger(), &engine.messenger());
  EXPECT_EQ(engine.RegisteredPluginNames(), (std::vector<std::string>{"B", "A"}));
}

// A host's top-level window: it asks the engine before it closes, as the runners do.
class HostWindow : public QWidget {
 public:
  explicit HostWindow(ViewController& controller) : _controller(controller) {}

 protected:
  // Asks the controller first: when HandleTopLevelClose returns true the close is ignored and the
  // window stays, otherwise it closes as usual.
  void closeEvent(QCloseEvent* event) override {
    if (_controller.HandleTopLevelClose()) {
      event->ignore();
    } else {
      event->accept();
    }
  }

 private:
  ViewController& _controller;
};

TEST_F(EngineTest, WindowControlActsOnTheWindowHoldingTheView) {
  ViewController controller(400, 720, EngineProject(KIVO_TEST_MODULE_DATA_DIR));
  ASSERT_NE(controller.engine(), nullptr);
  Engine& engine = *controller.engine();
  EXPECT_FALSE(controller.HandleTopLevelClose());  // no window control yet
  HostWindow window(controller);
  window.setLayout(new QVBoxLayout);
  // The view widget goes into the host window's layout, which makes the host window the top-level
  // window the plugin's calls reach.
  window.layout()->addWidget(qt::ViewWidget(controller));
  RegisterWindowControlPlugin(engine.GetRegistrarForPlugin(kWindowControlPluginName));
  WindowControl& control = engine.desktop().windowControl();

  control.SetMinimumSize({400, 720});
  control.SetMaximumSize({500, 880});
  EXPECT_EQ(window.minimumSize(), QSize(400, 720));
  EXPECT_EQ(window.maximumSize(), QSize(500, 880));
  control.SetSize({450, 800});
  EXPECT_EQ(control.GetSize(), (WindowSize{450, 800}));
  control.SetResizable(false);
  // Turning resizing off pins the window to one size; turning it back on restores the limits set
  // before, 400x720 to 500x880.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  control.SetResizable(true);
  EXPECT_EQ(window.minimumSize(), QSize(400, 720));
  EXPECT_EQ(window.maximumSize(), QSize(500, 880));
  // A size outside the limits is brought within them.
  control.SetSize({300, 1000});
  // Width 300 is raised to the minimum 400 and height 1000 lowered to the maximum 880.
  EXPECT_EQ(control.GetSize(), (WindowSize{400, 880}));

  engine::testing::CloseCounter listener;
  control.AddListener(&listener);
  control.Show();
  EXPECT_TRUE(control.IsVisible());

  control.SetPreventClose(true);
  // With prevention on, close() reaches HostWindow::closeEvent, the controller refuses, so close()
  // returns false, the listener counts one close and the window stays visible.
  EXPECT_FALSE(window.close());
  EXPECT_EQ(listener.closes, 1);
  EXPECT_TRUE(window.isVisible());

  control.Hide();
  EXPECT_FALSE(control.IsVisible());
  control.Show();
  EXPECT_TRUE(control.IsVisible());

  // Destroy closes even while close prevention is on, and tells no listener.
  control.Destroy();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(listener.closes, 1);
  control.RemoveListener(&listener);
}

TEST_F(EngineTest, TrayRefusesAnIconItCannotRead) {
  ViewController controller(400, 720, EngineProject(KIVO_TEST_MODULE_DATA_DIR));
  ASSERT_NE(controller.engine(), nullptr);
  Engine& engine = *controller.engine();
  // systemTray() throws std::logic_error until the tray plugin is registered on this engine.
  EXPECT_THROW(engine.desktop().systemTray(), std::logic_error);
  RegisterSystemTrayPlugin(engine.GetRegistrarForPlugin(kSystemTrayPluginName));
  SystemTray& tray = engine.desktop().systemTray();
  EXPECT_THROW(tray.SetIcon("assets/icon/none.ico"), TrayError);
  tray.SetToolTip("Kivo");
  tray.SetContextMenu({TrayMenuItem::Item("show", "Открыть"), TrayMenuItem::Separator()});
  tray.Destroy();
}

#ifdef KIVO_BUILT_DATA_DIR
// Built only when a data folder with the shipped assets exists, and run on a FakeEngine instead of
// a loaded module.
TEST_F(EngineTest, TrayTakesTheShippedIcons) {
  testing::FakeEngine fake{EngineProject(KIVO_BUILT_DATA_DIR)};
  RegisterSystemTrayPlugin(fake.GetRegistrarForPlugin(kSystemTrayPluginName));
  SystemTray& tray = fake.desktop().systemTray();
  for (const char* key : {"assets/icon/tray_icon.ico", "assets/icon/tray_icon_active.ico"}) {
    // The outcome depends on the machine: with a system tray each shipped icon must be accepted,
    // otherwise SetIcon must throw TrayError naming the missing tray.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
      EXPECT_NO_THROW(tray.SetIcon(key));
      continue;
    }
    // Offscreen there is no tray: the icon is read, then refused for want of a tray.
    try {
      tray.SetIcon(key);
      ADD_FAILURE() << "no tray, yet the icon was set";
    } catch (const TrayError& e) {
      EXPECT_NE(std::string(e.what()).find("no system tray"), std::string::npos) << e.what();
    }
  }
  tray.Destroy();
}
#endif

TEST_F(EngineTest, UrlOpeningRefusesLocalFilesAndMalformedAddresses) {
  ViewController controller(400, 720, EngineProject(KIVO_TEST_MODULE_DATA_DIR));
  ASSERT_NE(controller.engine(), nullptr);
  Engine& engine = *controller.engine();
  RegisterUrlOpeningPlugin(engine.GetRegistrarForPlugin(kUrlOpeningPluginName));
  UrlLauncher& urls = engine.desktop().urlLauncher();
  // Each is refused: a local file URL, an empty string, text with no scheme and a host containing
  // a space; Launch reports refusal by returning false, not by throwing.
  for (const char* url : {"file:///etc/passwd", "", "no scheme", "http://exa mple.com"}) {
    EXPECT_FALSE(urls.Launch(url, UrlLaunchMode::kExternalApplication)) << url;
  }
  urls.CloseInAppView();
}

}  // namespace
}  // namespace engine
