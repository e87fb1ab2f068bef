// The web-proxy page over real HTTP: active with and without a password, not active, the empty
// location list, the load failure with retry, and the extension download.

#include <QAbstractButton>
#include <QLabel>

#include "app/core/base/settings.h"
#include "app/core/services/clipboard.h"
#include "app/core/theme/app_theme.h"
#include "app/features/proxy/web_proxy_screen.h"
#include "tests/support/fixture_server.h"
#include "tests/support/harness/account_harness.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo {
namespace {

using accounttest::AccountFrame;
using nlohmann::json;

class WebProxyScreenTest : public ::testing::Test {
 protected:
  // A fresh AccountFrame is built for baseUrl and token each time, the screen becomes the
  // navigator's root, and the test stops, naming `until`, unless that widget shows.
  void open(const std::string& baseUrl, const std::string& token, const char* until) {
    frame = std::make_unique<AccountFrame>(baseUrl, token);
    screen = new WebProxyScreen(*frame->ctx);
    frame->frame->navigator().setRoot(screen);
    ASSERT_TRUE(frame->advanceUntil([&] { return frame->shown(until); })) << until;
  }
  void serve(int status, const json& body) {
    // The fixture server also answers health checks, and the proxy endpoint gets a fixed status
    // and JSON body.
    server.serveHealthy();
    server.on("GET", "/api/proxy/me", test::Route::json(status, body));
  }
  QStringList nodeNames() const {
    QStringList out;
    // Labels are gathered in widget-tree order, which the tests compare as the on-screen list
    // order.
    for (auto* l : frame->frame->window().findChildren<QLabel*>("nodeName")) out << l->text();
    return out;
  }

  devbackend::DevBackend backend;
  test::FixtureServer server;
  std::unique_ptr<AccountFrame> frame;
  WebProxyScreen* screen = nullptr;
};

TEST_F(WebProxyScreenTest, ActiveShowsCredentialsLocationsAndSteps) {
  // The dev backend's "active" account gives three locations, the last without a country code.
  open(backend.baseUrl(), backend.signIn("active"), "proxyCredentials");
  EXPECT_EQ(nodeNames(), (QStringList{QStringLiteral("Нидерланды"), QStringLiteral("Германия"),
                                      QStringLiteral("Без флага")}));
  EXPECT_EQ(frame->frame->window().findChildren<QLabel*>("nodeOnline").size(), 3);
  // Flags are country-letter tiles, as on the server cards (Windows draws no flag pictures); a
  // location without one gets the globe, and every name starts at the same place.
  QStringList flags;
  for (auto* l : frame->frame->window().findChildren<QLabel*>("nodeFlag")) flags << l->text();
  EXPECT_EQ(flags, (QStringList{QStringLiteral("NL"), QStringLiteral("DE"),
                                theme::iconGlyph(QStringLiteral("public"))}));
  QList<int> starts;
  for (auto* l : frame->frame->window().findChildren<QLabel*>("nodeName")) starts << l->x();
  EXPECT_EQ(starts.size(), 3);
  // Every name label shares the first one's x, so names line up whatever the flag.
  EXPECT_EQ(starts.count(starts.value(0)), 3) << "name starts differ";
  EXPECT_TRUE(frame->shown("proxySetup"));

  ASSERT_TRUE(frame->frame->click("proxyLogin"));
  // A login tap copies it and shows a confirmation message.
  EXPECT_EQ(AccountFrame::clipboard(), QStringLiteral("px-active"));
  EXPECT_EQ(frame->message(), QStringLiteral("Логин скопирован"));
  ASSERT_TRUE(frame->frame->click("proxyPassword"));
  EXPECT_TRUE(AccountFrame::clipboard().startsWith(QStringLiteral("px-")));
  // The copied password is also flagged as sensitive on the clipboard.
  EXPECT_TRUE(clipboardMarkedSensitive());
  EXPECT_EQ(frame->message(), QStringLiteral("Пароль скопирован"));

  // The download opens proxyExtensionLink for the current settings as the one launch.
  ASSERT_TRUE(frame->tap("downloadExtension"));
  ASSERT_EQ(frame->frame->urls().launched.size(), 1u);
  EXPECT_EQ(QString::fromStdString(frame->frame->urls().launched[0].url),
            proxyExtensionLink(Settings::current()));
}

TEST_F(WebProxyScreenTest, AMissingPasswordShowsADashAndATapCopiesTheDash) {
  open(backend.baseUrl(), backend.signIn("trial"), "proxyCredentials");
  auto* password = frame->frame->find<QAbstractButton>("proxyPassword");
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(frame->frame->texts().contains(QStringLiteral("—")));
  // Seeding the clipboard shows the tap really wrote the dash rather than leaving it alone.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  QTest::mouseClick(password, Qt::LeftButton);
  EXPECT_EQ(AccountFrame::clipboard(), QStringLiteral("—"));
  EXPECT_EQ(frame->message(), QStringLiteral("Пароль скопирован"));
}

TEST_F(WebProxyScreenTest, NotActiveShowsTheSubscriptionNote) {
  struct Case {
    const char* what;
    json body;
  };
  // Only a JSON boolean true counts as active; the same flag as text or as a number gives the
  // inactive note.
  const Case cases[] = {
      {"inactive", {{"active", false}}},
      {"active as text", {{"active", "true"}, {"login", "x"}, {"password", "y"}}},
      {"active as number", {{"active", 1}, {"login", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    serve(200, c.body);
    open(server.baseUrl(), "token", "proxyInactive");
    EXPECT_EQ(frame->frame->find("proxyCredentials"), nullptr);
    EXPECT_EQ(frame->frame->find("proxySetup"), nullptr);
    // Resetting the frame between cases makes each open start from a fresh frame and screen.
    frame.reset();
  }
}

TEST_F(WebProxyScreenTest, NoNodesStillShowsCredentialsAndSteps) {
  // An empty nodes array still yields credentials and setup, plus the no-locations text.
  serve(200, {{"active", true}, {"login", "l"}, {"password", "p"}, {"nodes", json::array()}});
  open(server.baseUrl(), "token", "proxyCredentials");
  EXPECT_TRUE(frame->shown("noLocations"));
  EXPECT_EQ(frame->text("noLocations"), QStringLiteral("Локации временно недоступны."));
  EXPECT_TRUE(frame->shown("proxySetup"));
}

TEST_F(WebProxyScreenTest, FailureShowsTheTextAndRetryRefetches) {
  serve(401, {{"detail", "x"}});
  open(server.baseUrl(), "token", "proxyError");
  EXPECT_EQ(frame->text("proxyErrorText"), QStringLiteral("Сессия истекла"));
  // The route is served again with a success body before retry, so the retry's new request must
  // reach credentials.
  serve(200, {{"active", true}, {"login", "l"}, {"password", "p"}});
  ASSERT_TRUE(frame->frame->click("retry"));
  EXPECT_TRUE(frame->advanceUntil([&] { return frame->shown("proxyCredentials"); }));
}

}  // namespace
}  // namespace kivo
