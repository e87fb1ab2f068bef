#pragma once

// A signed-in window over the dev backend (real HTTP on 127.0.0.1) with virtual time, for the
// plan picker, checkout sheet, payment page and news page. A fixture server stands in where a
// test needs answers the dev backend does not give (its own tariffs or news).

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/state/preferences_store.h"
#include "app/core/state/time_source.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_harness.h"
#include "tests/support/screen/screen_test_base.h"
#include "tests/support/until_tests_end.h"
#include "tests/support/wait.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::commercetest {

using namespace std::chrono_literals;
using devbackend::DevBackend;
using nlohmann::json;
using test::FixtureServer;
using test::RecordedRequest;
using test::Route;

// One dev backend for the program; every test starts from its sample data.
inline DevBackend& dev() {
  static DevBackend& backend = test::untilTestsEnd(std::make_unique<DevBackend>());
  return backend;
}

class Commerce : public ::testing::Test, protected test::ScreenTestBase {
 protected:
  void SetUp() override {
    test::ensureWidgetApplication();
    dev().reset();
    dev().clearRequests();
  }
  void TearDown() override { h.reset(); }

  // The window signed in as `login` on `baseUrl` (the dev backend's by default), with a plain
  // first page named "home".
  test::ScreenHarness& open(const std::string& login, std::string baseUrl = {},
                            std::vector<Override> extra = {}) {
    if (baseUrl.empty()) baseUrl = dev().baseUrl();
    h.reset();
    // Every window starts with preferences of its own.
    useProfile(baseUrl);
    storeToken(login.empty() ? std::string("t") : dev().signIn(login));
    std::vector<Override> overrides = std::move(extra);
    for (Override& o : profileOverrides()) overrides.push_back(std::move(o));
    h = std::make_unique<test::ScreenHarness>(std::move(overrides));
    auto* home = new QWidget;
    home->setObjectName("home");
    h->navigator().setRoot(home);
    h->flush();
    return *h;
  }

  AppContext ctx() { return h->context(); }

  // Runs the real event loop (network answers), settling, until `done` holds.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return test::waitUntil(
        [&] {
          h->settle();
          return done();
        },
        limit);
  }

  // Moves virtual time in steps, letting real answers arrive between them.
  bool advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                    std::chrono::milliseconds step = 250ms) {
    return test::stepClockUntil([this](std::chrono::milliseconds by) { h->advance(by); }, done,
                                limit, {.step = step});
  }

  template <class T = QWidget>
  T* find(const QString& name) const {
    return h->find<T>(name);
  }
  bool visible(const QString& name) const {
    QWidget* w = h->find(name);
    return w != nullptr && w->isVisible();
  }
  // The text of a label or of any text widget with a `text` property (a paragraph).
  QString text(const QString& name) const {
    QWidget* widget = h->find(name);
    return widget != nullptr ? widget->property("text").toString() : QString();
  }
  QString buttonText(const QString& name) const {
    auto* button = h->find<QAbstractButton>(name);
    return button != nullptr ? button->text() : QString();
  }
  // The message bar of the top page.
  QString message() const { return h->navigator().messages().text(); }

  size_t requestsTo(const std::string& path) const { return dev().requestsTo(path).size(); }

  std::unique_ptr<test::ScreenHarness> h;
};

}  // namespace kivo::commercetest
