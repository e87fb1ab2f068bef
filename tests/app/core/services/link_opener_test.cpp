/*
 * Checks the link policy that decides which URLs may be opened or fetched, and the openers that
 * hand allowed links to the desktop's URL launcher. A fake engine records launches, so each case
 * asserts both the policy's answer and whether a launch happened. Telegram links depend on a
 * policy flag, and plain loopback HTTP on a build switch. A refused link opened for a page shows
 * an error message on that page's navigator.
 */
#include <gtest/gtest.h>

#include "app/core/services/link_opener.h"
#include "engine/testing/desktop_fakes.h"
#include "tests/support/screen/screen_harness.h"

namespace kivo {
namespace {

TEST(LinkPolicyTest, OpensOnlyHttpsLoopbackHttpAndTelegramWhereAllowed) {
  struct Case {
    const char* url;
    bool plain;     // default policy
    bool telegram;  // allowTelegram
  };
  // The case of the scheme and a trailing dot on localhost do not matter, and any 127.x.y.z
  // address counts as loopback. Hosts that only begin with a loopback name are refused, as are an
  // https URL with no host and a bare host without a scheme.
  const Case cases[] = {
      {"https://kivo.example/pay?id=1", true, true},
      {"HTTPS://kivo.example/", true, true},
      {"http://127.0.0.1:18080/dev", true, true},
      {"http://127.8.9.10/", true, true},
      {"http://localhost:8080/", true, true},
      {"http://LOCALHOST./", true, true},
      {"http://[::1]:8080/", true, true},
      {"http://kivo.example/", false, false},
      {"http://128.0.0.1/", false, false},
      {"http://127.0.0.1.evil.example/", false, false},
      {"http://localhost.evil.example/", false, false},
      {"tg://resolve?domain=kivo_support", false, true},
      {"tg:resolve?domain=kivo_support", false, true},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"ftp://kivo.example/", false, false},
      {"/relative/path", false, false},
      {"kivo.example/pay", false, false},
      {"https:///no-host", false, false},
      {"", false, false},
  };
  engine::testing::FakeEngine engine;
  for (const Case& c : cases) {
    EXPECT_EQ(isAllowedLink(QUrl(c.url)), c.plain) << c.url;
    EXPECT_EQ(isAllowedLink(QUrl(c.url), LinkPolicy{.allowTelegram = true}), c.telegram) << c.url;
    // Cleared each round so the size check counts only this case's launch: one when the default
    // policy allows the link, none otherwise.
    engine.urlLauncher->launched.clear();
    EXPECT_EQ(openLink(engine.desktop(), c.url), c.plain) << c.url;
    EXPECT_EQ(engine.urlLauncher->launched.size(), c.plain ? 1u : 0u) << c.url;
  }
}

// A release build (no development overrides) fetches and opens plain HTTP nowhere.
TEST(LinkPolicyTest, PlainHttpToLoopbackOnlyWhereTheBuildAllowsIt) {
  for (const char* url : {"http://127.0.0.1:18080/dev", "http://localhost/", "http://[::1]/"}) {
    // The second argument gates plain loopback HTTP. HTTPS stays fetchable even with it off.
    EXPECT_TRUE(isFetchableAddress(QUrl(url), true)) << url;
    EXPECT_FALSE(isFetchableAddress(QUrl(url), false)) << url;
  }
  EXPECT_TRUE(isFetchableAddress(QUrl("https://kivo.example/a.png"), false));
}

TEST(LinkPolicyTest, OpensThroughTheLauncherInTheAskedModeAndTriesFormsInOrder) {
  engine::testing::FakeEngine engine;
  // Surrounding spaces are dropped and the inner space is percent-encoded before the launch, which
  // keeps the requested in-app view mode.
  ASSERT_TRUE(openLink(engine.desktop(), " https://kivo.example/a b ", {.inAppView = true}));
  ASSERT_EQ(engine.urlLauncher->launched.size(), 1u);
  EXPECT_EQ(engine.urlLauncher->launched[0].url, "https://kivo.example/a%20b");
  EXPECT_EQ(engine.urlLauncher->launched[0].mode, engine::UrlLaunchMode::kInAppView);

  // The messenger's own scheme does not open here; the web form after it does.
  engine.urlLauncher->launched.clear();
  // From here the fake launcher reports failure for any URL beginning with tg:.
  engine.urlLauncher->opens = [](const std::string& url, engine::UrlLaunchMode) {
    return url.rfind("tg:", 0) != 0;
  };
  // The javascript form fails the policy. The tg form passes the policy but the launcher refuses
  // it, and the https form opens. The launch list ends up holding only that last form.
  EXPECT_TRUE(openFirstLink(engine.desktop(),
                            {"javascript:void(0)", "tg://resolve?domain=kivo", "https://t.me/kivo"},
                            {.allowTelegram = true}));
  ASSERT_EQ(engine.urlLauncher->launched.size(), 1u);
  EXPECT_EQ(engine.urlLauncher->launched[0].url, "https://t.me/kivo");
  // Without allowTelegram both forms fail the policy, so nothing opens.
  EXPECT_FALSE(openFirstLink(engine.desktop(), {"file:///x", "tg://resolve?domain=kivo"}));
}

TEST(LinkPolicyTest, ARefusedLinkIsToldOnThePageThatAsked) {
  test::ScreenHarness h;
  auto* page = new QWidget;
  h.navigator().setRoot(page);
  // The refusal shows an error on the asking page's navigator and launches nothing.
  EXPECT_FALSE(openLinkOrTell(page, h.desktop(), "javascript:alert(1)"));
  EXPECT_EQ(h.navigator().messages().text(), "Не удалось открыть ссылку");
  EXPECT_TRUE(h.navigator().messages().isError());
  EXPECT_TRUE(h.urls().launched.empty());

  // The message is dismissed first, so the next checks show whether the allowed link displays
  // anything.
  h.navigator().messages().dismissText();
  EXPECT_TRUE(openLinkOrTell(page, h.desktop(), "https://kivo.example/help"));
  EXPECT_FALSE(h.navigator().messages().isShowing());
  ASSERT_EQ(h.urls().launched.size(), 1u);
}

}  // namespace
}  // namespace kivo
