#pragma once

// Shown once per device after the first sign-in (never on a TV): three introductory slides and a
// page that offers notifications. Every way out completes onboarding for good; the root view then
// shows the main shell.
//
// The push registration is awaited for at most kPushWait, since a kit may answer late or never. A
// failed save of the completion is logged and still leads on: the notifier changes its state before
// it saves.

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/core/frame/app_context.h"

#include <chrono>

class QGraphicsOpacityEffect;

namespace kivo {

class GradientButton;
class PageView;
class TextLink;

class OnboardingScreen final : public QWidget {
  Q_OBJECT

 public:
  // A push registration that hangs holds the completion this long at most.
  static constexpr std::chrono::seconds kPushWait{6};
  static constexpr int kPageCount = 4;

  explicit OnboardingScreen(const AppContext& ctx, QWidget* parent = nullptr);

  int page() const { return _page; }
  bool isBusy() const { return _busy; }

 private:
  void _next();
  QCoro::Task<void> _finish(bool askNotifications = false);
  void onPageChanged(int page);
  void render();
  QWidget* buildNotificationsPage();

  AppContext _ctx;
  PageView* _pages = nullptr;
  TextLink* _skip = nullptr;
  QGraphicsOpacityEffect* _skipFade = nullptr;
  GradientButton* _nextButton = nullptr;
  QGraphicsOpacityEffect* _nextFade = nullptr;
  GradientButton* _enable = nullptr;
  TextLink* _notNow = nullptr;
  int _page = 0;
  bool _busy = false;
};

}  // namespace kivo
