#pragma once

// The screen of a signed-in desktop user: four tabs kept alive side by side (home, instructions,
// subscription, support), a top bar with the account, the subscription state, the news bell and
// the settings button, and a floating bottom navigation with the unread-replies badge. After its
// first frame it sends the heartbeat and wires push, the update offer and the recovery e-mail
// nudge once; while it lives it refreshes the unread count every 25 s and signs out when the
// backend says the sign-in has expired (-1).

#include <QCoro/QCoroTask>
#include <QWidget>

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
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> _wireAfterFirstFrame();
  QCoro::Task<void> _maybePromptUpdate();
  QCoro::Task<void> _maybePromptRecoveryEmail();
  void onUnread();
  void onApplicationState(Qt::ApplicationState state);
  void signOutExpired();
  void launch(QCoro::Task<void> task, const char* what);

  AppContext& _ctx;
  ViewWatcher* _watcher;
  AppBackground* _background;
  QStackedWidget* _tabs;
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
