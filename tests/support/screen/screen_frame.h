#pragma once

// The frame a screen runs in, for tests and the screen gallery: a top-level window of a fixed
// size (400x720) holding a Navigator and an OverlayHost, the engine's desktop fakes, a provider
// container whose preferences live in a temporary folder, and a virtual time source installed
// for the frame's lifetime. No GoogleTest here (the gallery uses it too); see screen_harness.h
// for the asserting helpers tests use.
//
//   kivo::test::ScreenFrame frame;                       // or ScreenFrame({overrides...})
//   frame.navigator().setRoot(new MyScreen(frame.context()));
//   frame.flush();                                       // queued calls, deleteLater
//   frame.advance(std::chrono::seconds(4));              // virtual time
//   auto* button = frame.find<QPushButton>("retry");

#include <QDateTime>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/base/child_lookup.h"
#include "app/core/state/provider_container.h"
#include "app/core/frame/app_context.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "engine/testing/desktop_fakes.h"
#include "tests/support/screen/screen_test_base.h"

namespace kivo {
class PreferencesStore;
class TimeSource;
class VirtualTimeSource;
}  // namespace kivo

namespace kivo::test {

// The QApplication of the process (offscreen unless QT_QPA_PLATFORM says otherwise), created on
// first use. Call it before anything else creates a QCoreApplication.
void ensureWidgetApplication();

// A call a window left running keeps its network thread busy: lets such calls answer for a
// moment and aborts the rest, so that neither the next test nor the exit finds one running.
void endRequestsInFlight();

// Once a test's window and container are gone: runs `clock` out and ends the requests left, in
// turns, so that every coroutine the test started finishes (each finds its owner gone) rather
// than staying suspended for ever.
void finishLeftovers(VirtualTimeSource& clock);

struct ScreenFrameOptions {
  // Added to the container; a sharedPrefsProvider override here replaces the frame's own.
  std::vector<Override> overrides;
  QSize size{400, 720};
  QDateTime start{QDate(2026, 3, 14), QTime(12, 0)};  // the virtual clock's start
};

class ScreenFrame {
 public:
  ScreenFrame();
  explicit ScreenFrame(std::vector<Override> overrides);
  explicit ScreenFrame(ScreenFrameOptions options);
  virtual ~ScreenFrame();
  ScreenFrame(const ScreenFrame&) = delete;
  ScreenFrame& operator=(const ScreenFrame&) = delete;

  QWidget& window() const { return *_window; }
  Navigator& navigator() const { return *_navigator; }
  OverlayHost& overlays() const { return *_overlays; }
  Container& container() const { return *_container; }
  engine::testing::FakeEngine& engine() { return _engine; }
  engine::DesktopFacilities& desktop() { return _engine.desktop(); }
  engine::testing::FakeUrlLauncher& urls() { return *_engine.urlLauncher; }
  VirtualTimeSource& time() const { return *_time; }
  // The container's preferences: the frame's own, or those an override brought.
  const std::shared_ptr<PreferencesStore>& prefs() const { return _prefs; }
  // The frame's temporary folder (its own prefs.json lives here).
  QString dataDir() const { return _dir.path(); }
  // What screens receive.
  AppContext context() { return AppContext{*_container, *_navigator, *_overlays, desktop()}; }

  // Runs queued calls, deferred deletes and posted events until none are left (bounded).
  // Animations keep running (in real time), as after a user's action.
  void flush();
  // flush(), with every running animation brought to its end (test::finishAnimations), until
  // no more start (bounded): the frame as it stands once the motion is over.
  void settle();
  // Moves virtual time forward (firing sleeps and timers on the way), then flushes.
  void advance(std::chrono::milliseconds by);

  // What a user does, for tests (screen_harness.h fails the test on a refusal) and the gallery's
  // scenes alike. Why a user could not use `widget` now: missing, hidden, disabled, scrolled or
  // clipped out of view, or under an overlay it does not belong to; empty when they could.
  QString unusableReason(const QWidget* widget) const;
  // Clicks the centre of `widget` with the left button, then flushes; nothing when a user could
  // not, and the reason is returned.
  QString clickWidget(QWidget* widget);
  // Scrolls each scroll area around the widget named `objectName` (the innermost first) until the
  // widget is in view, as a user does before using it, then flushes. No such widget: nothing.
  void scrollIntoView(const QString& objectName);
  // Scrolls the innermost scroll area around the widget named `objectName` so that the widget
  // stands `above` px under its top (a picture's framing), then flushes.
  void scrollToTop(const QString& objectName, int above = 0);
  // Presses the button named `objectName` as a program does (QAbstractButton::click: wherever
  // it stands, scrolled out of view or covered), then flushes; false when there is none. The
  // gallery's scenes set a screen up this way, keeping the framing they show.
  bool pressButton(const QString& objectName);

  // The widget named `objectName` (a visible one first) anywhere in the window, overlays
  // included; nullptr when none.
  template <class T = QWidget>
  T* find(const QString& objectName) const {
    T* hidden = nullptr;
    for (T* w : childrenOf<T>(_window.get(), objectName)) {
      if (w->isVisible()) return w;
      if (hidden == nullptr) hidden = w;
    }
    return hidden;
  }
  // Texts of every visible label (elided ones whole) in reading order (top to bottom, then left
  // to right).
  QStringList texts() const;
  // Texts of every visible button, in the same order.
  QStringList buttonTexts() const;
  // Settles the window and saves it as a PNG; false when the file cannot be written.
  bool grabPng(const QString& path) const;

 private:
  QTemporaryDir _dir;
  std::unique_ptr<VirtualTimeSource> _time;
  TimeSource* _previousTime = nullptr;  // put back when the frame goes
  engine::testing::FakeEngine _engine;
  std::shared_ptr<PreferencesStore> _prefs;
  std::unique_ptr<Container> _container;
  std::unique_ptr<QWidget> _window;
  Navigator* _navigator = nullptr;
  OverlayHost* _overlays = nullptr;
};

}  // namespace kivo::test
