#include "app/kivo_app.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QVBoxLayout>

#include "app/core/flows/auth_controller.h"
#include "app/core/frame/app_context.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/state/view_watcher.h"
#include "app/core/widgets/page_scroll.h"
#include "app/features/auth/login_screen.h"
#include "app/features/onboarding/onboarding_screen.h"
#include "app/features/shell/main_shell.h"
#include "app/features/tv/tv_login_screen.h"
#include "app/features/tv/tv_shell.h"

namespace kivo {

RootScreen rootScreenFor(bool signedIn, bool tv, bool onboardingDone) {
  if (!signedIn) return tv ? RootScreen::tvLogin : RootScreen::login;
  if (tv) return RootScreen::tvShell;
  return onboardingDone ? RootScreen::mainShell : RootScreen::onboarding;
}

KivoApp::KivoApp(Container& container, engine::DesktopFacilities& desktop, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName("KivoApp");
  setWindowTitle("kivo");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _navigator = new Navigator(this);
  _navigator->setObjectName("navigator");
  layout->addWidget(_navigator);
  _overlays = new OverlayHost(this);
  _overlays->setObjectName("overlays");
  _context = std::make_unique<AppContext>(AppContext{container, *_navigator, *_overlays, desktop});

  _watcher = new ViewWatcher(container, this);
  _watcher->watch(authProvider, [this] {
    _sessionChanged = true;
    scheduleSwap();
  });
  _watcher->watch(isTvProvider, [this] { scheduleSwap(); });
  _watcher->watch(onboardingDoneProvider, [this] { scheduleSwap(); });
  applyState();
}

KivoApp::~KivoApp() {
  // The subscriptions go first, so no change reaches a half-destroyed frame.
  delete _watcher;
  _watcher = nullptr;
}

void KivoApp::keyPressEvent(QKeyEvent* event) {
  // Here come the keys no control took, also with no control focused (a list of news): the
  // scroll areas take no focus, so the page keys would scroll nothing otherwise.
  QWidget* front = _overlays->top() != nullptr ? static_cast<QWidget*>(_overlays->top())
                                               : _navigator->currentWidget();
  if (scrollByPageKey(front, *event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Provider notifications arrive while a notifier is still changing its state (often inside a
// click handler of the screen that is about to go), so the swap waits for the event loop.
void KivoApp::scheduleSwap() {
  if (_swapQueued) return;
  _swapQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        _swapQueued = false;
        applyState();
      },
      Qt::QueuedConnection);
}

void KivoApp::applyState() {
  const bool signedIn = _container.read(authProvider);
  const bool tv = _container.read(isTvProvider);
  const bool onboardingDone = _container.read(onboardingDoneProvider);
  if (_sessionChanged) {
    // Nothing of the old session stays above the new screen, and none of its pages keeps polling.
    _sessionChanged = false;
    _navigator->popToFirst();
    _overlays->closeAll();
  }
  const RootScreen next = rootScreenFor(signedIn, tv, onboardingDone);
  if (_shown == next) return;
  _shown = next;
  _navigator->setRoot(createScreen(next));
}

QWidget* KivoApp::createScreen(RootScreen screen) {
  switch (screen) {
    case RootScreen::login:
      return new LoginScreen(*_context);
    case RootScreen::tvLogin:
      return new TvLoginScreen(*_context);
    case RootScreen::tvShell:
      return new TvShell(*_context);
    case RootScreen::onboarding:
      return new OnboardingScreen(*_context);
    case RootScreen::mainShell:
      return new MainShell(*_context);
  }
  return nullptr;
}

}  // namespace kivo
