#include "app/features/shell/main_shell.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStackedWidget>

#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/flows/auth_controller.h"
#include "app/core/flows/update_flow.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/push/push_service.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/state/time_source.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/update/update_service.h"
#include "app/core/widgets/app_background.h"
#include "app/core/widgets/widget_util.h"
#include "app/features/instructions/instructions_tab.h"
#include "app/features/news/news_screen.h"
#include "app/features/settings/recovery_email_sheet.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/shell/shell_bars.h"
#include "app/features/subscription/subscription_tab.h"
#include "app/features/support/support_chat_screen.h"
#include "app/features/support/support_tab.h"
#include "app/features/vpn/vpn_home_screen.h"

namespace kivo {

namespace {

QCoro::Task<void> pushPage(Navigator& navigator, QWidget* page) { co_await navigator.push(page); }

}  // namespace

MainShell::MainShell(AppContext& ctx, QWidget* parent)
    : QWidget(parent), _ctx(ctx), _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("mainShell");
  _background = new AppBackground(this);
  _background->installEventFilter(this);
  _tabs = new QStackedWidget(this);
  _tabs->setObjectName("shellTabs");
  QPointer<MainShell> self(this);
  _tabs->addWidget(new VpnHomeScreen(
      ctx,
      [self] {
        if (self) self->_goTo(2);
      },
      _tabs));
  // The other tabs are made when first shown: the first frame and an idle shell need only the
  // home screen, and each tab loads what it shows as it is made.
  for (int index = 1; index < kTabCount; ++index) _tabs->addWidget(new QWidget(_tabs));
  _topBar = new ShellTopBar(ctx.container, this);
  _nav = new ShellBottomNav(this);
  // Messages raised on the shell stand above the navigation, not over it.
  MessageBar::setBottomBar(this, _nav);
  connect(_nav, &ShellBottomNav::tabPressed, this, &MainShell::_goTo);
  connect(_topBar, &ShellTopBar::settingsPressed, this, [this] {
    runLogged(pushPage(_ctx.navigator, new SettingsScreen(_ctx)), "settings", "APP");
  });
  connect(_topBar, &ShellTopBar::newsPressed, this,
          [this] { runLogged(pushPage(_ctx.navigator, new NewsScreen(_ctx)), "news", "APP"); });

  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    _appState = app->applicationState();
    _wasActive = _appState == Qt::ApplicationActive;
    connect(app, &QGuiApplication::applicationStateChanged, this, &MainShell::onApplicationState);
  }

  // The count of an earlier session must not show (or sign out) in this one.
  _ctx.container.invalidate(supportUnreadProvider);
  _watcher->listen(supportUnreadProvider, [this](const AsyncValue<int64_t>&) { onUnread(); });
  onUnread();
  _unreadTimer = TimeSource::current().every(kUnreadInterval, [self] {
    if (!self) return;
    // A tick while the previous fetch still runs is skipped.
    if (self->_ctx.container.read(supportUnreadProvider).isLoading()) return;
    self->_ctx.container.invalidate(supportUnreadProvider);
  });
}

MainShell::~MainShell() = default;

int MainShell::currentTab() const { return _tabs->currentIndex(); }
QWidget* MainShell::tab(int index) const { return _tabs->widget(index); }

void MainShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _background->setGeometry(rect());
  _tabs->setGeometry(rect());
  _topBar->setGeometry(0, 0, width(), _topBar->sizeHint().height());
  _nav->setGeometry(theme::kFloatingNavMargin,
                    height() - theme::kFloatingNavMargin - _nav->height(),
                    width() - 2 * theme::kFloatingNavMargin, _nav->height());
  _topBar->raise();
  _nav->raise();
}

bool MainShell::eventFilter(QObject* watched, QEvent* event) {
  // The backdrop is drawn first and covers the whole shell: its first paint is the first frame.
  if (watched == _background && event->type() == QEvent::Paint && !_framed) {
    // The wiring runs once, after the first frame was drawn, from the event loop.
    _framed = true;
    QPointer<MainShell> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self) runLogged(self->_wireAfterFirstFrame(), "start-up wiring", "APP");
        },
        Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

bool MainShell::focusNextPrevChild(bool next) {
  // The parts in reading order; within each, the focus chain's order. The widgets' own chain
  // follows the order they were made in: the navigation before tabs made later.
  QList<QWidget*> chain = widget_util::tabStops(_topBar);
  if (QWidget* page = _tabs->currentWidget()) chain += widget_util::tabStops(page);
  chain += widget_util::tabStops(_nav);
  if (chain.isEmpty()) return QWidget::focusNextPrevChild(next);
  widget_util::stepFocus(chain, window()->focusWidget(), next);
  return true;
}

void MainShell::_makeTab(int index) {
  if (index <= 0 || index >= kTabCount || _tabsMade[static_cast<size_t>(index)]) return;
  _tabsMade[static_cast<size_t>(index)] = true;
  QWidget* made = index == 1   ? static_cast<QWidget*>(new InstructionsTab(_ctx, _tabs))
                  : index == 2 ? static_cast<QWidget*>(new SubscriptionTab(_ctx, _tabs))
                               : static_cast<QWidget*>(new SupportTab(_ctx, _tabs));
  QWidget* placeholder = _tabs->widget(index);
  _tabs->insertWidget(index, made);
  _tabs->removeWidget(placeholder);
  placeholder->deleteLater();
}

void MainShell::_goTo(int index) {
  if (index < 0 || index >= _tabs->count()) return;
  _makeTab(index);
  _tabs->setCurrentIndex(index);
  _nav->setIndex(index);
}

void MainShell::_openNews() {
  _ctx.container.invalidate(newsProvider);
  runLogged(pushPage(_ctx.navigator, new NewsScreen(_ctx)), "news", "APP");
}

void MainShell::_openSupportChat() {
  _goTo(3);
  runLogged(pushPage(_ctx.navigator, new SupportChatScreen(_ctx)), "support chat", "APP");
}

void MainShell::onUnread() {
  if (_signedOut) return;
  const AsyncValue<int64_t> value = _ctx.container.read(supportUnreadProvider);
  // Only a settled -1 signs out; a refresh keeps the badge that is shown.
  if (value.isLoading()) return;
  const int64_t count = value.hasValue() ? value.value() : 0;
  if (count < 0) {
    signOutExpired();
    return;
  }
  _nav->setUnread(count);
}

void MainShell::signOutExpired() {
  // The timer goes first, so no poll follows the sign-out.
  _signedOut = true;
  _unreadTimer.reset();
  _nav->setUnread(0);
  _ctx.overlays.closeAll();
  _ctx.navigator.popToFirst();
  auto& auth = _ctx.container.notifier(authProvider);
  runLogged(auth.logout(), "sign-out", "APP");
}

void MainShell::onApplicationState(Qt::ApplicationState state) {
  const Qt::ApplicationState previous = std::exchange(_appState, state);
  // A desktop window's first activation is the start, not a return to the foreground.
  const bool resumed = state == Qt::ApplicationActive && previous != Qt::ApplicationActive &&
                       std::exchange(_wasActive, true);
  if (state == Qt::ApplicationActive) _wasActive = true;
  if (!resumed || _signedOut) return;
  _ctx.container.invalidate(newsProvider);
  _ctx.container.invalidate(supportUnreadProvider);
  auto api = _ctx.container.read(apiServiceProvider);
  runLogged(api->awgHeartbeat(), "heartbeat", "APP");
}

QCoro::Task<void> MainShell::_wireAfterFirstFrame() {
  QPointer<MainShell> self(this);
  _wired = true;
  // The heartbeat goes first: a dialog below may stay open for a long time.
  auto api = _ctx.container.read(apiServiceProvider);
  runLogged(api->awgHeartbeat(), "heartbeat", "APP");

  auto prefs = _ctx.container.read(sharedPrefsProvider);
  const bool notifications = readSetting(*prefs, settings::notificationsEnabled);
  auto push = _ctx.container.read(pushServiceProvider);
  runLogged(push->syncRegistration(notifications), "push registration", "APP");
  push->attachMessageHandlers(
      [self] {
        if (!self) return;
        self->_ctx.container.invalidate(newsProvider);
        self->_ctx.container.invalidate(supportUnreadProvider);
      },
      [self] {
        if (self) self->_openNews();
      },
      [self] {
        if (self) self->_openSupportChat();
      },
      [self] {
        if (self) runLogged(self->_maybePromptUpdate(), "update offer", "APP");
      });

  co_await _maybePromptUpdate();
  if (!self) co_return;
  co_await _maybePromptRecoveryEmail();
}

QCoro::Task<void> MainShell::_maybePromptUpdate() {
  QPointer<MainShell> self(this);
  try {
    auto updates = _ctx.container.read(updateServiceProvider);
    std::optional<UpdateCheck> check = co_await updates->check();
    if (!self || !check) co_return;
    co_await UpdateFlow::prompt(_ctx, QPointer<QWidget>(this), *check);
  } catch (...) {
    // An update check that fails leaves nothing to offer.
  }
}

QCoro::Task<void> MainShell::_maybePromptRecoveryEmail() {
  QPointer<MainShell> self(this);
  try {
    Account account = co_await _ctx.container.future(accountProvider);
    if (!self || !shouldNudgeRecoveryEmail(_ctx.container, account)) co_return;
    co_await showRecoveryEmailSheet(_ctx, true);
  } catch (...) {
    // Without the account there is nothing to nudge about.
  }
}

}  // namespace kivo
