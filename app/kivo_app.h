#pragma once

// The module's root view: the window frame (page stack and overlay host) and the choice of the
// screen at its bottom, which follows three watched values: signed in, TV, onboarding done. No
// screen navigates to another top-level screen; this view swaps them.
//
// Any change queues one swap, never inside the notification. A change of the signed-in state pops
// every pushed page and closes every overlay before the new screen shows, so nothing of the old
// session survives; other changes replace only the bottom screen, and only when the table gives
// another one. Page keys that no control took scroll the page in front.

#include <QWidget>

#include <memory>
#include <optional>

#include "app/core/providers/providers.h"
#include "app/core/state/provider_container.h"

namespace engine {
class DesktopFacilities;
}

namespace kivo {

class Navigator;
class OverlayHost;
class ViewWatcher;
struct AppContext;

enum class RootScreen { login, tvLogin, tvShell, onboarding, mainShell };

// The screen for the three watched values.
RootScreen rootScreenFor(bool signedIn, bool tv, bool onboardingDone);

class KivoApp final : public QWidget {
  Q_OBJECT

 public:
  KivoApp(Container& container, engine::DesktopFacilities& desktop, QWidget* parent = nullptr);
  ~KivoApp() override;

  Navigator& navigator() const { return *_navigator; }
  OverlayHost& overlays() const { return *_overlays; }
  AppContext& context() const { return *_context; }
  // The screen at the bottom of the stack, none before the first one is shown.
  std::optional<RootScreen> shownScreen() const { return _shown; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void scheduleSwap();
  void applyState();
  QWidget* createScreen(RootScreen screen);

  Container& _container;
  Navigator* _navigator = nullptr;
  OverlayHost* _overlays = nullptr;
  std::unique_ptr<AppContext> _context;
  ViewWatcher* _watcher = nullptr;
  std::optional<RootScreen> _shown;
  bool _swapQueued = false;
  // The signed-in state changed since the frame was last cleared.
  bool _sessionChanged = false;
};

}  // namespace kivo
