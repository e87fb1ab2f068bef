#pragma once

// A signed-in client on the dev backend for the settings page, the recovery e-mail sheet and the
// update flow: the screen harness (400 × 720 window, navigator, overlays, virtual time) over the
// signed-in profile fixture, the sample account "active", and an update service whose process
// start, exit, version and temporary folder the test controls. Installers are served over HTTPS
// by a fixture server whose certificate only this process trusts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/dialogs.h"
#include "app/core/providers/providers.h"
#include "app/core/theme/app_theme.h"
#include "app/core/update/update_service.h"
#include "app/core/widgets/app_text_field.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_harness.h"
#include "tests/support/screen/screen_test_base.h"
#include "tests/support/until_tests_end.h"
#include "tests/support/wait.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::settingstest {

using namespace std::chrono_literals;
using devbackend::DevBackend;
using test::FixtureServer;
using test::Route;

// What the update service was asked to do.
struct InstallRecord {
  std::vector<std::pair<QString, QStringList>> started;
  std::vector<int> exits;
};

struct UpdateSetup {
  std::string productVersion = "1.2.8+61";
  std::optional<std::vector<std::string>> trustedKeys;  // default: the dev backend's key
  // Starts the installer; none records the call and reports success without a process.
  std::function<bool(const QString&, const QStringList&)> start;
};

class SettingsFixture : public ::testing::Test, protected test::ScreenTestBase {
 protected:
  static void SetUpTestSuite() {
    test::ensureWidgetApplication();
    if (!https) {
      https = &test::untilTestsEnd(std::make_unique<FixtureServer>(FixtureServer::Scheme::https));
      test::trustCertificate(https->certificatePem());
    }
  }

  SettingsFixture() {
    https->clearRequests();
    https->on("GET", "/kivo-setup.exe",
              Route::text(200, DevBackend::updateInstaller(), "application/octet-stream"));
    LogStore::i().clear();
  }
  ~SettingsFixture() override {
    harness.reset();
    profile.reset();
    backend.stop();
  }

  // The window with the services pointed at the dev backend, signed in as `login`.
  test::ScreenHarness& open(const std::string& login = "active", UpdateSetup setup = {},
                            std::vector<Override> extra = {}) {
    harness.reset();  // an earlier window goes before its profile
    useProfile(backend.baseUrl());
    std::vector<Override> overrides = profileOverrides();
    UpdateService::Options options;
    options.trustedKeys =
        setup.trustedKeys.value_or(std::vector<std::string>{DevBackend::updatePublicKey()});
    options.tempDir = dir.path();
    options.readVersion = [version = setup.productVersion]() -> std::optional<AppVersionInfo> {
      return AppVersionInfo{version, "com.kivo", "kivo"};
    };
    auto record = installs;
    auto start = setup.start;
    options.startDetached = [record, start](const UpdateService::InstallerStart& s) {
      record->started.emplace_back(s.program, s.arguments);
      return start ? start(s.program, s.arguments) : true;
    };
    options.exitProcess = [record](int code) { record->exits.push_back(code); };
    overrides.push_back(updateServiceProvider.overrideWith([options](Ref ref) {
      return std::make_shared<UpdateService>(ref.watch(apiServiceProvider), options);
    }));
    for (auto& o : extra) overrides.push_back(std::move(o));
    harness = std::make_unique<test::ScreenHarness>(std::move(overrides));
    harness->window().show();
    if (!login.empty()) {
      token = backend.signIn(login);
      storeToken(token);
    }
    return *harness;
  }

  // The dev backend publishes its newer build (1.2.9, code 70) at `path` of the HTTPS fixture
  // (empty: its own plain-HTTP address).
  void publishUpdate(const std::string& path = "/kivo-setup.exe") {
    backend.setUpdateAvailable(true);
    if (!path.empty()) backend.setUpdateUrl(https->baseUrl() + path);
  }

  static bool waitUntil(const std::function<bool()>& done, int ms = 8000) {
    return test::waitUntil(done, std::chrono::milliseconds(ms));
  }

  test::ScreenHarness& h() { return *harness; }
  template <class T = QWidget>
  T* find(const char* name) const {
    return harness->find<T>(QString::fromLatin1(name));
  }
  QString label(const char* name) const {
    auto* l = find<QLabel>(name);
    return l && l->isVisible() ? l->text() : QString();
  }
  Overlay* top() const { return harness->overlays().top(); }
  QString topName() const { return top() ? top()->objectName() : QString(); }
  // Presses the button of the top overlay whose key is `key`.
  void pressInTop(const char* key) {
    ASSERT_NE(top(), nullptr) << key;
    auto* button = top()->findChild<QAbstractButton*>(QString::fromLatin1(key));
    ASSERT_NE(button, nullptr) << key;
    button->click();
    harness->flush();
  }
  QString overlayText() const {
    QStringList texts;
    if (Overlay* o = top()) {
      for (auto* l : o->findChildren<QLabel*>()) {
        if (l->isVisibleTo(o) && !l->text().isEmpty()) texts << l->text();
      }
    }
    return texts.join("\n");
  }
  QString message() const { return harness->navigator().messages().text(); }
  QString messageOn(const QWidget* page) const {
    return harness->navigator().messagesFor(page).text();
  }
  void typeText(const char* field, const QString& text) {
    auto* f = find<AppTextField>(field);
    ASSERT_NE(f, nullptr) << field;
    f->input()->setText(text);
  }

  static inline FixtureServer* https = nullptr;
  QTemporaryDir dir;
  DevBackend backend;
  std::string token;
  std::shared_ptr<InstallRecord> installs = std::make_shared<InstallRecord>();
  std::unique_ptr<test::ScreenHarness> harness;
};

}  // namespace kivo::settingstest
