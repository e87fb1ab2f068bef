#pragma once

// The screen of a signed-in desktop user: four tabs kept alive side by side (home, instructions,
// subscription, support), a top bar with the account, the subscription state, the news bell and the
// settings button, and a floating bottom navigation with the unread-replies badge. After its first
// frame it sends the heartbeat and wires push, the update offer and the recovery e-mail nudge once;
// while it lives it refreshes the unread count every 25 s and signs out when the backend says the
// sign-in has expired (-1).
//
// The home tab is made with the shell, the others when first shown, and the home screen's polls run
// behind other tabs. The navigation floats over the tabs and is named as the shell's bottom bar, so
// message bars stand above it. The heartbeat goes first, so an open dialog cannot hold it back; the
// unread count is fetched anew at start, since a count of the previous session must not sign the
// new one out. Coming back to the foreground refreshes news and unread and sends the heartbeat.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>

#include "app/core/frame/app_context.h"

class QStackedWidget;

namespace kivo {

class PeriodicTimer;
class ViewWatcher;
class AppBackground;
class ShellTopBar;
class ShellBottomNav;

class MainShell final : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kUnreadInterval{25000};

  explicit MainShell(AppContext& ctx, QWidget* parent = nullptr);
  ~MainShell() override;

  int currentTab() const;
  QWidget* tab(int index) const;
  bool isUnreadPollRunning() const { return _unreadTimer != nullptr; }
  bool isWired() const { return _wired; }

  // Where the push handlers lead.
  void _goTo(int index);
  void _openNews();
  void _openSupportChat();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab walks the top bar, the shown tab's page, then the navigation, as the eye reads them.
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> _wireAfterFirstFrame();
  QCoro::Task<void> _maybePromptUpdate();
  QCoro::Task<void> _maybePromptRecoveryEmail();
  // Puts the tab at `index` in place of its placeholder the first time it is wanted.
  void _makeTab(int index);
  void onUnread();
  void onApplicationState(Qt::ApplicationState state);
  void signOutExpired();

  AppContext& _ctx;
  ViewWatcher* _watcher;
  AppBackground* _background;
  static constexpr int kTabCount = 4;  // home, instructions, subscription, support
  QStackedWidget* _tabs;
  std::array<bool, kTabCount> _tabsMade{true, false, false, false};
  ShellTopBar* _topBar;
  ShellBottomNav* _nav;
  std::unique_ptr<PeriodicTimer> _unreadTimer;
  bool _framed = false;
  bool _wired = false;
  bool _signedOut = false;
  Qt::ApplicationState _appState = Qt::ApplicationActive;
  bool _wasActive = true;
};

}  // namespace kivo
