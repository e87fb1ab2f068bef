// The TV road end to end: the module starts with the TV screens forced, shows a QR code, the
// dev backend's phone page confirms the code's text, the TV shell comes up, and the remote's OK
// key connects through the host's real channel handler and the POSIX tunnel stand-in, then
// disconnects.
#ifndef _WIN32

#include <signal.h>

#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/app.h"
#include "app/core/awg_vpn.h"
#include "app/core/desktop/desktop_shell.h"
#include "app/features/tv/tv_login_screen.h"
#include "app/features/tv/tv_shell.h"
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
using e2e::waitUntil;

// One request to the dev backend's pages, as the phone's browser makes it; no redirects.
std::pair<int, QByteArray> page(QNetworkAccessManager& net, const QString& method, const QUrl& url,
                                const QByteArray& form = {}) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  // The page's own origin, as a browser sends it with a form.
  request.setRawHeader("Origin", url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toEncoded());
  QNetworkReply* reply = method == "POST" ? net.post(request, form) : net.get(request);
  waitUntil([&] { return reply->isFinished(); });
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray location = reply->rawHeader("Location");
  reply->deleteLater();
  return {status, location};
}

TEST(TvRoad, QrSignInThenConnectAndDisconnectByKeys) {
  if (!e2e::productBuilt()) {
    GTEST_SKIP() << "the product executable and the stand-in library are not built";
  }
  hometest::ensureApplication();
  devbackend::DevBackend backend;
  e2e::useBackend(backend.baseUrl());
  QTemporaryDir dir;
  const fs::path kivoDir = e2e::useDataUnder(fs::path(dir.path().toStdString()));
  setenv("KIVO_FORCE_TV", "1", 1);

  ProductEnv env;
  os::Os table;
  table.env = &env;
  os::ScopedOsOverride useProduct(table);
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
  engine::testing::FakeEngine engine;
  RegisterAwgVpnChannelOn(&engine.localMessenger);
  auto view = std::make_unique<QWidget>();
  view->setLayout(new QVBoxLayout);
  view->layout()->setContentsMargins(0, 0, 0, 0);
  view->resize(1280, 720);
  engine.view = view.get();
  view->show();
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

  kivo_module_main(&engine);
  ASSERT_TRUE(waitUntil([&] { return view->findChild<KivoApp*>() != nullptr; }));
  KivoApp& app = *view->findChild<KivoApp*>();
  ASSERT_TRUE(waitUntil([&] { return app.shownScreen() == RootScreen::tvLogin; }));
  TvLoginScreen* login = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    login = view->findChild<TvLoginScreen*>();
    return login && login->nonce().has_value();
  }));

  // The phone scans the code and confirms it for a sample account.
  const QString code = QStringLiteral("KIVO-TV:") + QString::fromStdString(*login->nonce());
  QNetworkAccessManager net;
  QUrl scan(QString::fromStdString(backend.baseUrl()) + "/dev/tv");
  QUrlQuery query;
  query.addQueryItem("code", code);
  scan.setQuery(query);
  const auto [scanStatus, confirmPath] = page(net, "GET", scan);
  ASSERT_EQ(scanStatus, 303);
  const QUrl confirm(QString::fromStdString(backend.baseUrl()) + QString::fromLatin1(confirmPath));
  const auto [confirmStatus, ignored] = page(net, "POST", confirm, "login=active");
  ASSERT_LT(confirmStatus, 400);

  // The next poll hands over the token and the TV shell comes up with the power button focused.
  ASSERT_TRUE(waitUntil([&] { return app.shownScreen() == RootScreen::tvShell; }, 15s));
  TvShell* shell = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    shell = view->findChild<TvShell*>();
    return shell && !shell->servers().empty();
  }));
  auto* title = shell->findChild<QLabel*>("tvStatusTitle");
  ASSERT_TRUE(waitUntil([&] {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->objectName() == "tvPower";
  }));
  EXPECT_EQ(title->text(), "Не защищено");

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return title->text() == "Защищено"; }, 30s));
  EXPECT_TRUE(fs::exists(kivoDir / "services" / "KivoTunnel"));
  ASSERT_TRUE(waitUntil([&] { return !shell->isBusy(); }));

  ASSERT_EQ(QApplication::focusWidget()->objectName(), "tvPower");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return title->text() == "Не защищено"; }, 20s));
  ASSERT_TRUE(waitUntil([&] { return !fs::exists(kivoDir / "services" / "KivoTunnel"); }, 20s));

  e2e::killLeftService(kivoDir);
  view.reset();
  endModule();
  AwgVpn::useMessenger(nullptr);
  fastPauses = true;
  for (auto& work : background) work();
  unsetenv("KIVO_FORCE_TV");
  e2e::forgetDataFolders();
}

}  // namespace
}  // namespace kivo

#endif
