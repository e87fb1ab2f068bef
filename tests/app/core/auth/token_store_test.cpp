/*
 * Tests TokenStore, which keeps the session token in a ProtectedStorage file. On construction it
 * moves any token found under app_session_token in the preferences into that file. Each test gets
 * its own temporary directory holding both the preferences file and the token file. The
 * platform-specific test checks the file on disk. FailingStorage is a storage double used to show
 * what happens when the protected write fails.
 */
#include "app/core/auth/token_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using kivo::test::runTask;

class TokenStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kivo::test::ensureCoreApplication();
    prefs = PreferencesStore::load(dir.filePath(QStringLiteral("prefs.json")));
    tokenPath = dir.filePath(QStringLiteral("secret/token.bin"));
    storage = ProtectedStorage::createAt(tokenPath);
  }

  QTemporaryDir dir;
  QString tokenPath;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<ProtectedStorage> storage;
};

// An empty token is stored and read back as empty, which is distinct from no token. Clearing twice
// is allowed and leaves no file behind.
TEST_F(TokenStoreTest, SetReadAndClear) {
  TokenStore store(prefs, storage);
  EXPECT_EQ(store.token(), std::nullopt);
  runTask(store.set("abc"));
  EXPECT_EQ(store.token(), "abc");
  runTask(store.set(""));
  EXPECT_EQ(store.token(), "");
  runTask(store.clear());
  EXPECT_EQ(store.token(), std::nullopt);
  runTask(store.clear());
  EXPECT_FALSE(QFile::exists(tokenPath));
}

// The move happens in the constructor. The token ends up in storage, and the key is dropped from
// the preferences, including the saved file, as a fresh load confirms.
TEST_F(TokenStoreTest, MovesAnOldTokenOutOfThePreferences) {
  runTask(prefs->setString("app_session_token", "legacy"));
  TokenStore store(prefs, storage);
  EXPECT_EQ(store.token(), "legacy");
  EXPECT_FALSE(prefs->containsKey("app_session_token"));
  EXPECT_FALSE(PreferencesStore::load(prefs->filePath())->containsKey("app_session_token"));
  EXPECT_EQ(storage->read(), "legacy");

  // A protected token wins over a clear-text one, and clear removes both.
  runTask(prefs->setString("app_session_token", "stale"));
  EXPECT_EQ(store.token(), "legacy");
  runTask(store.clear());
  EXPECT_FALSE(prefs->containsKey("app_session_token"));
  EXPECT_EQ(store.token(), std::nullopt);
}

#ifdef _WIN32
// Windows: the file holds the token sealed for the signed-in user, never the token itself.
TEST_F(TokenStoreTest, TheFileHoldsTheTokenSealedForTheUser) {
  TokenStore store(prefs, storage);
  runTask(store.set("s3cret-token"));
  QFile file(tokenPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  EXPECT_FALSE(stored.isEmpty());
  // The plain token must not appear anywhere in the file, yet a new storage on the same path must
  // still recover it.
  EXPECT_EQ(stored.indexOf("s3cret-token"), -1);
  file.close();
  EXPECT_EQ(TokenStore(prefs, ProtectedStorage::createAt(tokenPath)).token(), "s3cret-token");
}
#else
TEST_F(TokenStoreTest, TheFileIsReadableByItsOwnerOnly) {
  TokenStore store(prefs, storage);
  runTask(store.set("s3cret"));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(tokenPath).constData(), &st), 0);
  // Only the permission bits are compared; the file-type bits of st_mode are masked off. A write
  // must leave exactly 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A file others may read is not trusted.
  chmod(QFile::encodeName(tokenPath).constData(), 0644);
  EXPECT_EQ(store.token(), std::nullopt);
}
#endif

// Storage double: read finds nothing, write always fails, and remove reports success.
class FailingStorage : public ProtectedStorage {
 public:
  std::optional<std::string> read() override { return std::nullopt; }
  bool write(const std::string&) override { return false; }
  bool remove() override { return true; }
};

// When the move into storage fails, the token is still served from the preferences and the key is
// kept there. A later set throws TokenStoreError, and its message must not contain the token.
TEST_F(TokenStoreTest, AFailedMoveKeepsTheUserSignedIn) {
  runTask(prefs->setString("app_session_token", "legacy"));
  TokenStore store(prefs, std::make_shared<FailingStorage>());
  EXPECT_EQ(store.token(), "legacy");
  EXPECT_TRUE(prefs->containsKey("app_session_token"));
  try {
    runTask(store.set("never-logged"));
    FAIL() << "no error";
  } catch (const TokenStoreError& e) {
    EXPECT_EQ(std::string(e.what()).find("never-logged"), std::string::npos);
  }
}

}  // namespace
}  // namespace kivo
