#pragma once

// A signed-out client on a fixture backend, for the sign-in, root view and onboarding tests:
// the profile fixture (preferences and token in a temporary folder), virtual time, the engine's
// desktop fakes and a container whose services point at the fixture server.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/base/child_lookup.h"
#include "app/core/flows/auth_controller.h"
#include "app/core/frame/app_context.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/state/preferences_store.h"
#include "app/core/state/time_source.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/kivo_app.h"
#include "engine/testing/desktop_fakes.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_frame.h"
#include "tests/support/screen/screen_test_base.h"
#include "tests/support/screen/settle.h"
#include "tests/support/wait.h"

namespace kivo::signintest {

using namespace std::chrono_literals;
using test::FixtureServer;
using test::RecordedRequest;
using test::Route;

// The process's QApplication with the module's theme.
inline void widgetApplication() { test::ensureWidgetApplication(); }

// Runs the event loop in real time until `done` holds or `limit` has passed.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  return test::waitUntil(done, limit);
}

// Moves virtual time on in small steps, letting real requests finish in between, until `done`
// holds or `limit` of virtual time has passed. The first steps wait longer for the real answers
// (discovery, the start call, the first poll), so a loaded machine does not run the virtual
// clock past them.
// A poll answered late must not be counted as never made, so each step has its own patience.
inline bool advanceUntil(VirtualTimeSource& time, const std::function<bool()>& done,
                         std::chrono::milliseconds limit, std::chrono::milliseconds step = 250ms) {
  return test::stepClockUntil([&time](std::chrono::milliseconds by) { time.advance(by); }, done,
                              limit,
                              {.step = step,
                               .pause = 3ms,
                               .slowSteps = 40,
                               .slowPause = 40ms,
                               .patienceEachStep = true});
}

template <class T = QWidget>
T* findIn(const QWidget* root, const char* name) {
  return childOf<T>(root, QString::fromLatin1(name));
}

class SignInFixture : public ::testing::Test, protected test::ScreenTestBase {
 protected:
  SignInFixture() {
    widgetApplication();
    TimeSource::setCurrent(&time);
    server.serveHealthy();
    useProfile({});
  }
  ~SignInFixture() override {
    app.reset();
    container.reset();
    test::finishLeftovers(time);
    TimeSource::setCurrent(nullptr);
  }

  // A fresh profile (signed out) on the fixture server, before the first start.
  void useProfile(test::ProfileOptions options) {
    ScreenTestBase::useProfile(server.baseUrl(), options);
    prefs = profile->prefs;
    storage = profile->storage;
  }

  // A container as the module entry makes one, with the backend and the token store redirected.
  std::unique_ptr<Container> makeContainer(bool tv = false) {
    std::vector<Override> overrides = profileOverrides();
    overrides.push_back(isTvProvider.overrideWithValue(tv));
    overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
    return std::make_unique<Container>(std::move(overrides));
  }

  // The root view in a 400 × 720 window, as the module shows it.
  KivoApp& start(bool tv = false) {
    app.reset();
    container = makeContainer(tv);
    app = std::make_unique<KivoApp>(*container, engine.desktop());
    app->resize(400, 720);
    app->show();
    app->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(app.get()));
    QCoreApplication::processEvents();
    return *app;
  }

  // Lets queued calls (screen swaps, pops, overlay results) run and the animations they start
  // end.
  void settle() {
    for (int round = 0; round < 5; ++round) {
      for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
      if (test::finishAnimations() == 0) return;
    }
  }

  QWidget* screen() const { return app ? app->navigator().root() : nullptr; }

  QWidget* find(const char* name) const { return findIn(app.get(), name); }
  QLineEdit* input(const char* fieldName) const {
    auto* field = findIn<AppTextField>(app.get(), fieldName);
    return field ? field->input() : nullptr;
  }
  void type(const char* fieldName, const QString& text) {
    QLineEdit* edit = input(fieldName);
    ASSERT_NE(edit, nullptr) << fieldName;
    edit->setText(text);
  }
  // Clicks a visible, enabled button.
  void click(const char* name) {
    auto* button = findIn<QAbstractButton>(app.get(), name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isVisible()) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QString labelText(const char* name) const {
    auto* label = findIn<QLabel>(app.get(), name);
    return label && label->isVisible() ? label->text() : QString();
  }
  bool signedIn() const { return container->read(authProvider); }

  VirtualTimeSource time{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
  FixtureServer server;
  std::shared_ptr<PreferencesStore> prefs;    // the profile's
  std::shared_ptr<ProtectedStorage> storage;  // the profile's token file
  engine::testing::FakeEngine engine;
  std::unique_ptr<Container> container;
  std::unique_ptr<KivoApp> app;
  // Added to every container the fixture makes (a test's own services).
  std::vector<Override> extraOverrides;
};

}  // namespace kivo::signintest
