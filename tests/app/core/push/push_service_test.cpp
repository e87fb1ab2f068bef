/*
 * Tests PushService against a fake push kit and a fake API. syncRegistration wires the listeners
 * on its first call and only withdraws a stored token on a later disabled sync. Message handlers
 * attach once, and opened messages are routed by their "type" field. DefaultFirebaseOptions has no
 * configured platform. FakeKit records the handlers the service registers, so tests can fire
 * messages through them; its messaging() counts each call and then throws.
 */
#include "app/core/push/push_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/core/api/api_service.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

class FakeKit : public PushKit {
 public:
  void listenForeground(MessageHandler handler) override { foreground.push_back(handler); }
  void listenOpenedApp(MessageHandler handler) override { opened.push_back(handler); }
  void messaging() override {
    ++lookups;
    throw std::runtime_error("no app");
  }
  void open(PushMessage message) {
    // Delivers the message to every registered opened-app handler in registration order.
    for (auto& handler : opened) handler(message);
  }

  std::vector<MessageHandler> foreground;
  std::vector<MessageHandler> opened;
  int lookups = 0;
};

class FakeApi : public ApiService {
 public:
  FakeApi() : ApiService(nullptr, nullptr) {}
  // The token is recorded before the possible throw, so withdrawn lists failed attempts too.
  QCoro::Task<void> unregisterPush(std::string token) override {
    withdrawn.push_back(token);
    if (failing) throw ApiException("backend down");
    co_return;
  }
  std::vector<std::string> withdrawn;
  bool failing = false;
};

class PushServiceTest : public ::testing::Test {
 protected:
  PushServiceTest() { test::ensureCoreApplication(); }
  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs =
      std::make_shared<PreferencesStore>(dir.path() + "/prefs.json");
  std::shared_ptr<FakeApi> api = std::make_shared<FakeApi>();
  std::shared_ptr<FakeKit> kit = std::make_shared<FakeKit>();
  PushService service{api, prefs, kit};
};

TEST_F(PushServiceTest, FirstSyncEndsInWiringAndLaterDisabledSyncWithdrawsTheStoredToken) {
  test::runTask(prefs->setString("push_fcm_token", "tok-1"));
  api->failing = true;

  // The first sync only wires listeners: it withdraws nothing even though a token is stored and
  // sync is disabled.
  test::runTask(service.syncRegistration(false));
  EXPECT_TRUE(service.listenersWired());
  EXPECT_TRUE(api->withdrawn.empty());
  EXPECT_EQ(prefs->getString("push_fcm_token"), "tok-1");

  test::runTask(service.syncRegistration(true));
  EXPECT_TRUE(api->withdrawn.empty());
  EXPECT_EQ(prefs->getString("push_fcm_token"), "tok-1");

  // The second disabled sync withdraws "tok-1" and deletes the key even though the API throws.
  test::runTask(service.syncRegistration(false));
  EXPECT_EQ(api->withdrawn, std::vector<std::string>{"tok-1"});
  EXPECT_FALSE(prefs->containsKey("push_fcm_token"));

  // With no stored token left, a further disabled sync makes no API call.
  test::runTask(service.syncRegistration(false));
  EXPECT_EQ(api->withdrawn.size(), 1u);
}

TEST_F(PushServiceTest, HandlersAttachOnceAndOpenedMessagesRouteByType) {
  std::vector<std::string> calls;
  auto attach = [&] {
    service.attachMessageHandlers(
        [&] { calls.push_back("foreground"); }, [&] { calls.push_back("news"); },
        [&] { calls.push_back("support"); }, [&] { calls.push_back("update"); });
  };
  attach();
  // A second attach adds no handlers: each kit list still holds exactly one.
  attach();
  EXPECT_TRUE(service.handlersAttached());
  ASSERT_EQ(kit->foreground.size(), 1u);
  ASSERT_EQ(kit->opened.size(), 1u);

  // "update" and "support" go to their own handlers, while a missing type and the unknown "promo"
  // both go to news; the foreground handler fires last.
  kit->open({{{"type", "update"}}});
  kit->open({{{"type", "support"}}});
  kit->open({});
  kit->open({{{"type", "promo"}}});
  kit->foreground[0](PushMessage{});
  EXPECT_EQ(calls, (std::vector<std::string>{"update", "support", "news", "news", "foreground"}));
}

TEST(DefaultFirebaseOptionsTest, NoPlatformHasOptions) {
  try {
    DefaultFirebaseOptions::currentPlatform();
    FAIL() << "expected a failure";
  } catch (const UnsupportedOperationError& e) {
    // rfind from position 0 returns 0 only when the message starts with this prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Firebase is not configured for ", 0), 0u);
  }
}

}  // namespace
}  // namespace kivo
