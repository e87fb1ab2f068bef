/*
 * Checks the behaviour of the desktop test fakes. It covers close prevention on the fake window,
 * press and menu delivery on the fake tray, a next-frame callback that runs once, and plugin
 * registrars listed in first-request order. The listeners are added through the engine's desktop()
 * interface but triggered through the fake objects the engine exposes, so the test also shows that
 * both reach the same window.
 */
#include "engine/testing/desktop_fakes.h"

#include <gtest/gtest.h>

namespace engine::testing {
namespace {

TEST(DesktopFakes, CloseRequestReachesListenersOnlyWhilePrevented) {
  FakeEngine engine;
  auto& window = *engine.windowControl;
  struct Listener : WindowListener {
    int closes = 0;
    void OnWindowClose() override { ++closes; }
  } listener;
  engine.desktop().windowControl().AddListener(&listener);
  // While closing is prevented, RequestClose notifies the listener and keeps the window. Once
  // prevention is off, the window is destroyed without a further notification.
  window.SetPreventClose(true);
  window.RequestClose();
  EXPECT_EQ(listener.closes, 1);
  EXPECT_FALSE(window.destroyed);
  window.SetPreventClose(false);
  window.RequestClose();
  EXPECT_EQ(listener.closes, 1);
  EXPECT_TRUE(window.destroyed);
}

TEST(DesktopFakes, TrayDeliversPressesAndMenuClicksByKey) {
  FakeEngine engine;
  auto& tray = *engine.systemTray;
  struct Listener : TrayListener {
    std::vector<std::string> seen;
    void OnTrayIconMouseDown() override { seen.push_back("primary"); }
    void OnTrayIconRightMouseDown() override { seen.push_back("secondary"); }
    void OnTrayMenuItemClick(const TrayMenuItem& item) override { seen.push_back(item.key); }
  } listener;
  tray.AddListener(&listener);
  // Menu items are found by key; the separator has no key of its own.
  tray.SetContextMenu({TrayMenuItem::Item("show", "Открыть"), TrayMenuItem::Separator(),
                       TrayMenuItem::Item("exit", "Выход")});
  tray.PressPrimary();
  tray.PressSecondary();
  EXPECT_TRUE(tray.ClickItem("exit"));
  // An unknown key returns false and delivers nothing to the listener.
  EXPECT_FALSE(tray.ClickItem("connect"));
  EXPECT_EQ(listener.seen, (std::vector<std::string>{"primary", "secondary", "exit"}));
  // Listing a path as unreadable makes SetIcon throw TrayError for that path.
  tray.unreadableIcons = {"assets/icon/bad.ico"};
  EXPECT_THROW(tray.SetIcon("assets/icon/bad.ico"), TrayError);
}

TEST(DesktopFakes, EngineRunsFrameCallbacksOnceAndKeepsRegistrarOrder) {
  FakeEngine engine;
  int frames = 0;
  engine.SetNextFrameCallback([&] { ++frames; });
  // The callback runs on the first RenderFrame only; the second frame finds it already used.
  engine.RenderFrame();
  engine.RenderFrame();
  EXPECT_EQ(frames, 1);
  engine.GetRegistrarForPlugin("x");
  engine.GetRegistrarForPlugin("y");
  // Asking again for "x" adds no second entry, so the names stay in first-request order.
  engine.GetRegistrarForPlugin("x");
  EXPECT_EQ(engine.RegisteredPluginNames(), (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace engine::testing
