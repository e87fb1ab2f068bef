/*
 * Tests the controller behind authProvider. The signed-in state comes from a TokenStore over a
 * ProtectedStorage, and a token left under an old preferences key is moved into that storage.
 * login goes through ApiService and stores the token only on success. logout removes it, and
 * loginWithToken stores a given token. MemoryStorage keeps the secret in memory, and FakeLoginApi
 * accepts only the password "right".
 */
#include "app/core/flows/auth_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/core/api/api_service.h"
#include "app/core/auth/token_store.h"
#include "app/core/providers/providers.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

class MemoryStorage : public ProtectedStorage {
 public:
  // Keeps the secret in memory, and every write and remove reports success.
  std::optional<std::string> read() override { return secret; }
  bool write(const std::string& value) override {
    secret = value;
    return true;
  }
  bool remove() override {
    ++removals;
    secret.reset();
    return true;
  }
  std::optional<std::string> secret;
  int removals = 0;
};

class FakeLoginApi : public ApiService {
 public:
  FakeLoginApi() : ApiService(nullptr, nullptr) {}
  // Records each attempt and throws ApiException for any password other than "right"; otherwise it
  // returns a token built from the login name.
  QCoro::Task<std::string> login(std::string login, std::string password) override {
    logins.emplace_back(login, password);
    if (password != "right") throw ApiException("Неверный логин или пароль");
    co_return std::string("token-for-") + login;
  }
  std::vector<std::pair<std::string, std::string>> logins;
};

class AuthControllerTest : public ::testing::Test {
 protected:
  AuthControllerTest() { test::ensureCoreApplication(); }

  // Each call builds a fresh Container sharing the same prefs, storage and api, so the auth state
  // is read anew from what is stored.
  std::unique_ptr<Container> start() {
    auto tokens = std::make_shared<TokenStore>(prefs, storage);
    return std::make_unique<Container>(std::vector<Override>{
        sharedPrefsProvider.overrideWithValue(prefs), tokenStoreProvider.overrideWithValue(tokens),
        apiServiceProvider.overrideWithValue(api)});
  }

  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs =
      std::make_shared<PreferencesStore>(dir.path() + "/prefs.json");
  std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
  std::shared_ptr<FakeLoginApi> api = std::make_shared<FakeLoginApi>();
};

TEST_F(AuthControllerTest, SignedInWhileAnyTokenIsStoredIncludingAnOldPreferencesOne) {
  EXPECT_FALSE(start()->read(authProvider));
  // Even an empty stored secret counts as signed in.
  storage->secret = "";
  EXPECT_TRUE(start()->read(authProvider));
  storage->secret.reset();
  // A token under "app_session_token" is moved into protected storage at start, and the
  // preferences key is removed.
  test::runTask(prefs->setString("app_session_token", "old"));
  EXPECT_TRUE(start()->read(authProvider));
  EXPECT_EQ(storage->secret, "old");
  EXPECT_FALSE(prefs->containsKey("app_session_token"));
}

TEST_F(AuthControllerTest, LoginStoresTheTokenThenSignsInAndAFailureChangesNothing) {
  auto c = start();
  std::vector<bool> heard;
  // Records each value the provider announces, so state changes can be checked in order.
  auto sub = c->listen(authProvider, [&](const bool& v) { heard.push_back(v); });
  auto& auth = c->notifier(authProvider);

  // The wrong password throws out of login, and neither the state nor the storage changes.
  EXPECT_THROW(test::runTask(auth.login("ann", "wrong")), ApiException);
  EXPECT_FALSE(c->read(authProvider));
  EXPECT_FALSE(storage->secret);

  test::runTask(auth.login("ann", "right"));
  EXPECT_TRUE(c->read(authProvider));
  EXPECT_EQ(storage->secret, "token-for-ann");

  test::runTask(auth.logout());
  EXPECT_FALSE(storage->secret);
  test::runTask(auth.loginWithToken("tv-token"));
  EXPECT_EQ(storage->secret, "tv-token");
  // The failed login announced nothing, so only login, logout and token login appear.
  EXPECT_EQ(heard, (std::vector<bool>{true, false, true}));
}

// Logging out with nothing stored still leaves the state false and the storage empty.
TEST_F(AuthControllerTest, LogoutWhileSignedOutStaysSignedOut) {
  auto c = start();
  test::runTask(c->notifier(authProvider).logout());
  EXPECT_FALSE(c->read(authProvider));
  EXPECT_FALSE(storage->secret);
}

}  // namespace
}  // namespace kivo
