// The main road end to end: sign in through the widgets against the dev backend, see the servers,
// press the power button, pass the priming dialog, and let the host's real channel handler write
// kivo.conf and run the POSIX tunnel stand-in as the service; see "connected", the counters grow,
// then disconnect and see the service record gone.
#ifndef _WIN32

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/core/base/child_lookup.h"
#include "app/core/desktop/desktop_shell.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/kivo_app.h"
#include "tests/e2e/product_road.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

class Road : public e2e::ProductRoad {
 protected:
  static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    return e2e::waitUntil(done, limit);
  }
  template <class T = QWidget>
  T* find(const char* name) const {
    for (T* w : childrenOf<T>(view.get(), name)) {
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
};

TEST_F(Road, SignInConnectCountDisconnect) {
  KivoApp* root = startModule(QSize(400, 720));
  ASSERT_TRUE(root);
  KivoApp& app = *root;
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
  const std::string conf = readFile(kivoDir / "kivo.conf");
  EXPECT_NE(conf.find("MTU = 1280"), std::string::npos) << conf;
  EXPECT_EQ(conf.find("::"), std::string::npos) << conf;
  EXPECT_EQ(conf.find("fd42:"), std::string::npos) << conf;
  EXPECT_NE(conf.find("AllowedIPs = 0.0.0.0/0"), std::string::npos) << conf;
  EXPECT_TRUE(fs::exists(kivoDir / "services" / "KivoTunnel"));

  click("powerButton");
  ASSERT_TRUE(waitUntil([&] { return text("vpnTitle") == "Не защищено"; }, 60s));
  ASSERT_TRUE(waitUntil([&] { return !fs::exists(kivoDir / "services" / "KivoTunnel"); }, 60s));
  EXPECT_FALSE(find("connInfoCard"));
}

}  // namespace
}  // namespace kivo

#endif
