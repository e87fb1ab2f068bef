#pragma once

// The account pages in the screen frame over real HTTP: against a fresh dev backend signed in as
// one of its sample accounts, or against the fixture server with any token.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_harness.h"
#include "tests/support/screen/screen_test_base.h"

namespace kivo::accounttest {

class AccountFrame : public test::ScreenTestBase {
 public:
  // `token` is stored as the sign-in; the backend at `baseUrl` is the only candidate.
  AccountFrame(const std::string& baseUrl, const std::string& token) {
    test::ensureWidgetApplication();
    LogStore::i().clear();
    ApiService::_resetHeartbeat();
    useProfile(baseUrl);
    storeToken(token);
    frame = std::make_unique<test::ScreenHarness>(profileOverrides());
    ctx = std::make_unique<AppContext>(frame->context());
  }
  ~AccountFrame() {
    ctx.reset();
    frame.reset();
  }

  bool waitFor(const std::function<bool()>& done, int ms = 8000) {
    return frame->waitFor(done, ms);
  }
  bool advanceUntil(const std::function<bool()>& done, int steps = 300) {
    return frame->advanceUntil(done, steps);
  }

  // Scrolls the page so that `name` is in view, then clicks it.
  bool tap(const QString& name) { return frame->clickInView(name); }

  bool shown(const QString& name) const {
    QWidget* w = frame->find(name);
    return w != nullptr && w->isVisible();
  }
  QString text(const QString& name) const {
    auto* label = frame->find<QLabel>(name);
    return label ? label->text() : QString();
  }
  QString buttonText(const QString& name) const {
    auto* button = frame->find<QAbstractButton>(name);
    return button ? button->text() : QString();
  }
  QString message() const { return frame->navigator().messages().text(); }
  static QString clipboard() { return QGuiApplication::clipboard()->text(); }

  std::unique_ptr<test::ScreenHarness> frame;
  std::unique_ptr<AppContext> ctx;
};

}  // namespace kivo::accounttest
