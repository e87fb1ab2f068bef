// The main road end to end: sign in through the widgets against the dev backend, see the servers,
// press the power button, pass the priming dialog, and let the host's real channel handler write
// kivo.conf and run the POSIX tunnel stand-in as the service; see "connected", the counters grow,
// then disconnect and see the service record gone.
#ifndef _WIN32

#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/app.h"
#include "app/core/awg_vpn.h"
#include "app/core/desktop/desktop_shell.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/frame/overlay_host.h"
#include "app/module_end.h"
#include "engine/module_entry.h"
#include "engine/testing/desktop_fakes.h"
#include "host/netconfig/background.h"
#include "host/os/env.h"
#include "host/os/os.h"
#include "host/os/text.h"
#include "host/tunnel/awg_vpn_handler.h"
#include "tests/support/harness/home_harness.h"
#include "tests/e2e/product_road.h"
#include "tools/dev_backend/dev_backend.h"

KIVO_MODULE_EXPORT void kivo_module_main(engine::Engine* engine);

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using e2e::ProductEnv;

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "12.0 КБ" → 12288; "900 Б" → 900 (enough to compare two readings).
double bytesOf(const QString& text) {
  const QStringList parts = text.split(' ');
  if (parts.size() != 2) return -1;
  const QStringList units = {"Б", "КБ", "МБ", "ГБ", "ТБ"};
  double value = parts[0].toDouble();
  for (int i = 0; i < units.indexOf(parts[1]); ++i) value *= 1024;
  return value;
}

class Road : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend = new devbackend::DevBackend();
    e2e::useBackend(backend->baseUrl());
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }

  void SetUp() override {
    if (!e2e::productBuilt()) {
      GTEST_SKIP() << "the product executable and the stand-in library are not built";
    }
    hometest::ensureApplication();
    root = fs::path(dir.path().toStdString());
    e2e::useDataUnder(root);
    view = std::make_unique<QWidget>();
    view->setLayout(new QVBoxLayout);
    view->layout()->setContentsMargins(0, 0, 0, 0);
    view->resize(400, 720);
    engine.view = view.get();
  }

  void TearDown() override {
    e2e::killLeftService(kivoDir());
    view.reset();
    endModule();
    AwgVpn::useMessenger(nullptr);
    e2e::forgetDataFolders();
  }

  fs::path kivoDir() const { return root / "programdata" / "Kivo"; }
  static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    return e2e::waitUntil(done, limit);
  }
  template <class T = QWidget>
  T* find(const char* name) const {
    for (T* w : view->findChildren<T*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  QString text(const char* name) const {
    auto* label = find<QLabel>(name);
    return label ? label->text() : QString();
  }
  void click(const char* name) {
    QWidget* target = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (target = find(name)) && target->isEnabled(); })) << name;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
  }
  void pressDialogButton(const QString& label) {
    QAbstractButton* found = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (auto* host : view->findChildren<OverlayHost*>()) {
        if (Overlay* top = host->top()) {
          for (auto* b : top->findChildren<QAbstractButton*>()) {
            if (b->text() == label && b->isVisible()) found = b;
          }
        }
      }
      return found != nullptr;
    })) << label.toStdString();
    found->click();
  }

  static devbackend::DevBackend* backend;
  QTemporaryDir dir;
  fs::path root;
  engine::testing::FakeEngine engine;
  std::unique_ptr<QWidget> view;
};

devbackend::DevBackend* Road::backend = nullptr;

TEST_F(Road, SignInConnectCountDisconnect) {
  ProductEnv env;
  os::Os table;
  table.env = &env;
  os::ScopedOsOverride useProduct(table);
  // The DNS and clean-up threads are kept and run at the end, so none outlives the test.
  std::vector<std::function<void()>> background;
  bool fastPauses = false;
  ScopedBackgroundOverride keepThreads(
      [&](std::uint32_t ms) {
        if (!fastPauses) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      },
      [&](std::function<void()> work) {
        background.push_back(std::move(work));
        return true;
      });
  RegisterAwgVpnChannelOn(&engine.localMessenger);

  view->show();
  kivo_module_main(&engine);
  ASSERT_TRUE(waitUntil([&] { return view->findChild<KivoApp*>() != nullptr; }));
  KivoApp& app = *view->findChild<KivoApp*>();
  ASSERT_TRUE(waitUntil([&] { return app.shownScreen() == RootScreen::login; }));

  // Sign in with a printed sample account, through the widgets.
  const auto account = devbackend::DevBackend::sampleAccounts().front();
  ASSERT_EQ(account.login, "active");
  auto* login = find<AppTextField>("login");
  auto* password = find<AppTextField>("password");
  ASSERT_TRUE(login && password);
  QTest::keyClicks(login->input(), QString::fromStdString(account.login));
  QTest::keyClicks(password->input(), QString::fromStdString(account.password));
  click("signIn");
  ASSERT_TRUE(waitUntil([&] { return app.shownScreen() == RootScreen::onboarding; }));
  click("onboardingNext");
  click("onboardingSkip");
  ASSERT_TRUE(waitUntil([&] { return app.shownScreen() == RootScreen::mainShell; }));

  // The servers of the backend, the first one chosen.
  ASSERT_TRUE(waitUntil([&] { return text("serverName") == "Нидерланды — Амстердам"; }));
  EXPECT_EQ(text("vpnTitle"), "Не защищено");

  click("powerButton");
  pressDialogButton("Продолжить");
  ASSERT_TRUE(waitUntil([&] { return text("vpnTitle") == "Защищено"; }, 60s));
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& line : LogStore::i().lines()) {
          if (line.find("[NET] reachability ok — data flowing") != std::string::npos) return true;
        }
        return false;
      },
      60s));
  EXPECT_EQ(text("vpnSubtitle"), "Трафик идёт через защищённый сервер");
  EXPECT_TRUE(text("connIp").startsWith("Внутренний IP: 10.66."));

  // The counters grow from one poll to the next.
  double first = 0;
  ASSERT_TRUE(waitUntil([&] { return (first = bytesOf(text("connRx"))) > 0; }));
  ASSERT_TRUE(waitUntil([&] { return bytesOf(text("connRx")) > first; }, 60s));

  // What the host wrote: no IPv6 entry, and the MTU line.
  const std::string conf = readFile(kivoDir() / "kivo.conf");
  EXPECT_NE(conf.find("MTU = 1280"), std::string::npos) << conf;
  EXPECT_EQ(conf.find("::"), std::string::npos) << conf;
  EXPECT_EQ(conf.find("fd42:"), std::string::npos) << conf;
  EXPECT_NE(conf.find("AllowedIPs = 0.0.0.0/0"), std::string::npos) << conf;
  EXPECT_TRUE(fs::exists(kivoDir() / "services" / "KivoTunnel"));

  click("powerButton");
  ASSERT_TRUE(waitUntil([&] { return text("vpnTitle") == "Не защищено"; }, 60s));
  ASSERT_TRUE(waitUntil([&] { return !fs::exists(kivoDir() / "services" / "KivoTunnel"); }, 60s));
  EXPECT_FALSE(find("connInfoCard"));

  fastPauses = true;
  for (auto& work : background) work();
}

}  // namespace
}  // namespace kivo

#endif
