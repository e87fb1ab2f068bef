#pragma once

// The family page in the screen frame, against a fresh dev backend over real HTTP, signed in as
// one of its sample accounts.

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/features/family/family_screen.h"
#include "app/features/subscription/plans_screen.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_harness.h"
#include "tests/support/screen/screen_test_base.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::familytest {

using namespace std::chrono_literals;
using devbackend::DevBackend;
using devbackend::Fault;
using View = FamilyScreen::View;

class FamilyTest : public ::testing::Test, protected test::ScreenTestBase {
 protected:
  void SetUp() override {
    test::ensureWidgetApplication();
    LogStore::i().clear();
    ApiService::_resetHeartbeat();
    useProfile(backend.baseUrl());
  }

  void TearDown() override {
    ctx.reset();
    frame.reset();
  }

  // Signs `login` in and shows the frame; the page is opened by open() or pushed by the test.
  void signIn(const std::string& login) {
    ApiService api(profile->discovery, profile->tokens);
    storeToken(test::runTask(api.login(login, login + "123")));
    frame = std::make_unique<test::ScreenHarness>(profileOverrides());
    ctx = std::make_unique<AppContext>(frame->context());
  }

  // The page as the bottom screen, once it shows `until`.
  FamilyScreen* open(const std::string& login, std::optional<View> until) {
    signIn(login);
    screen = new FamilyScreen(*ctx, openPlans);
    frame->navigator().setRoot(screen);
    if (until) {
      EXPECT_TRUE(waitFor([&] { return screen->view() == *until; })) << login;
    }
    return screen;
  }

  bool waitFor(const std::function<bool()>& done, int ms = 8000) {
    return frame->waitFor(done, ms);
  }
  bool advanceUntil(const std::function<bool()>& done, int steps = 300) {
    return frame->advanceUntil(done, steps);
  }

  QString message() const { return frame->navigator().messagesFor(screen).text(); }
  bool shown(const QString& name) const {
    QWidget* w = frame->find(name);
    return w != nullptr && w->isVisible();
  }
  int requestsTo(const std::string& path) const {
    return static_cast<int>(backend.requestsTo(path).size());
  }

  // The family of the account signed in, as the backend has it now.
  std::optional<FamilyInfo> familyNow() {
    ApiService api(profile->discovery, profile->tokens);
    return test::runTask(api.familyInfo());
  }

  DevBackend backend;
  std::unique_ptr<test::ScreenHarness> frame;
  std::unique_ptr<AppContext> ctx;
  FamilyScreen* screen = nullptr;
};

}  // namespace kivo::familytest
