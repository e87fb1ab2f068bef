#pragma once

// The home screen's harness in a TV-sized window, with the backend's TV sign-in routes scripted.

#include <QKeyEvent>

#include <deque>
#include <map>
#include <thread>

#include "app/core/flows/auth_controller.h"
#include "app/kivo_app.h"
#include "tests/support/harness/home_harness.h"

namespace kivo::tvtest {

using namespace kivo::hometest;

// What the TV sign-in routes answer; read on the server's thread, so every access is locked.
struct TvScript {
  std::mutex mutex;
  int startStatus = 200;
  std::string startDetail;
  std::deque<std::string> nonces;  // handed out in order; "n<count>" when empty
  int starts = 0;
  // Per nonce: the poll's status (202 pending, 200 with "token", other: refused).
  std::map<std::string, int> pollStatus;
  std::vector<std::string> polled;
  int pollDelayMs = 0;  // the poll answers this late (real time)

  template <class F>
  auto with(F f) {
    std::lock_guard<std::mutex> lock(mutex);
    return f(*this);
  }
};

inline TvScript& tvScript() {
  static auto* script = new TvScript();
  return *script;
}

inline void routeTvSignIn() {
  TvScript& script = tvScript();
  backend().on("POST", "/api/auth/tv/start", [&script](const RecordedRequest&) {
    return script.with([](TvScript& t) {
      ++t.starts;
      if (t.startStatus != 200) return Route::json(t.startStatus, {{"detail", t.startDetail}});
      std::string nonce = "n" + std::to_string(t.starts);
      if (!t.nonces.empty()) {
        nonce = t.nonces.front();
        t.nonces.pop_front();
      }
      return Route::json(200, {{"nonce", nonce}});
    });
  });
  backend().on("GET", "/api/auth/tv/poll", [&script](const RecordedRequest& r) {
    const int delay = script.with([](TvScript& t) { return t.pollDelayMs; });
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return script.with([&](TvScript& t) {
      const std::string nonce = r.queryValue("nonce");
      t.polled.push_back(nonce);
      const auto found = t.pollStatus.find(nonce);
      const int status = found == t.pollStatus.end() ? 202 : found->second;
      if (status == 200) return Route::json(200, {{"token", "tv-token-" + nonce}});
      if (status == 202) return Route::json(202, {{"status", "pending"}});
      return Route::json(status, {{"detail", "Код устарел"}});
    });
  });
  backend().on("POST", "/api/auth/login", [](const RecordedRequest&) {
    return Route::json(200, {{"token", "password-token"}});
  });
}

class TvHarness : public ScreenHarness {
 protected:
  void SetUp() override {
    ScreenHarness::SetUp();
    tvScript().with([](TvScript& t) {
      t.startStatus = 200;
      t.startDetail.clear();
      t.nonces.clear();
      t.starts = 0;
      t.pollStatus.clear();
      t.polled.clear();
      t.pollDelayMs = 0;
      return 0;
    });
    routeTvSignIn();
  }

  void openTvWindow(std::vector<Override> extra = {}) {
    extra.push_back(isTvOverride());
    openWindow(std::move(extra));
    window->resize(1280, 720);
    navigator->setGeometry(0, 0, 1280, 720);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  static Override isTvOverride() { return isTvProvider.overrideWithValue(true); }

  int starts() {
    return tvScript().with([](TvScript& t) { return t.starts; });
  }
  std::vector<std::string> polled() {
    return tvScript().with([](TvScript& t) { return t.polled; });
  }
  // A key press on the widget that has the focus, as the remote sends it.
  void key(int k) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    QTest::keyClick(target, Qt::Key(k));
    QTest::qWait(5);
  }
  QString focused() const {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
  }
};

}  // namespace kivo::tvtest
