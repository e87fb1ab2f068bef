// The TV road end to end: the module starts with the TV screens forced, shows a QR code, the
// dev backend's phone page confirms the code's text, the TV shell comes up, and the remote's OK
// key connects through the host's real channel handler and the POSIX tunnel stand-in, then
// disconnects.
#ifndef _WIN32

#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/core/desktop/desktop_shell.h"
#include "app/features/tv/tv_login_screen.h"
#include "app/features/tv/tv_shell.h"
#include "app/kivo_app.h"
#include "tests/e2e/product_road.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// The module told to show the TV screens, for this run only.
class TvRoad : public e2e::ProductRoad {
 protected:
  void SetUp() override {
    ProductRoad::SetUp();
    setenv("KIVO_FORCE_TV", "1", 1);
  }
  void TearDown() override {
    ProductRoad::TearDown();
    unsetenv("KIVO_FORCE_TV");
  }
};

TEST_F(TvRoad, QrSignInThenConnectAndDisconnectByKeys) {
  KivoApp* root = startModule(QSize(1280, 720), true);
  ASSERT_TRUE(root);
  KivoApp& app = *root;
  ASSERT_TRUE(waitUntil([&] { return app.shownScreen() == RootScreen::tvLogin; }));
  TvLoginScreen* login = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    login = view->findChild<TvLoginScreen*>();
    return login && login->nonce().has_value();
  }));

  // The phone scans the code and confirms it for a sample account.
  const QString code = QStringLiteral("KIVO-TV:") + QString::fromStdString(*login->nonce());
  QNetworkAccessManager net;
  QUrl scan(QString::fromStdString(backend->baseUrl()) + "/dev/tv");
  QUrlQuery query;
  query.addQueryItem("code", code);
  scan.setQuery(query);
  const auto [scanStatus, confirmPath] = page(net, "GET", scan);
  ASSERT_EQ(scanStatus, 303);
  const QUrl confirm(QString::fromStdString(backend->baseUrl()) + QString::fromLatin1(confirmPath));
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
}

}  // namespace
}  // namespace kivo

#endif
