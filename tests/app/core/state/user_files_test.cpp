// The user's folder as a standard user of the desktop may have rearranged it while the elevated
// module runs: links planted on the way to the preferences and the sealed token.
#include "app/core/state/user_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>
#include <vector>

#include "app/core/auth/protected_storage.h"
#include "app/core/state/preferences_store.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using kivo::test::runTask;

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void writeTo(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The system's side with reparse points where a test plants them (Windows' mount points and
// object-manager links, which no test here can make): every other call goes to the platform's
// own files, and each one that reaches the files is recorded with the folders held meanwhile.
class PlantedLinks final : public UserFiles {
 public:
  explicit PlantedLinks(QString profile) : _profile(std::move(profile)) {
    UserFiles::setCurrent(this);
  }
  ~PlantedLinks() override { UserFiles::setCurrent(nullptr); }

  std::set<QString> links;
  std::vector<QString> reached;  // "replace <path>", ...
  std::vector<long> heldDuring;  // folders held while each of them ran

  QString roamingFolder() override { return _profile + QStringLiteral("/AppData/Roaming"); }
  QString profileFolder() override { return _profile; }
  Look look(const QString& path) override {
    if (links.count(path)) return {Entry::link, nullptr};
    Look look = platformFiles().look(path);
    if (look.entry == Entry::plain) look.hold = _holds;
    return look;
  }
  bool makeFolder(const QString& path) override { return platformFiles().makeFolder(path); }
  std::optional<QByteArray> read(const QString& path) override {
    note("read " + path);
    return platformFiles().read(path);
  }
  bool replace(const QString& path, const QByteArray& bytes) override {
    note("replace " + path);
    return platformFiles().replace(path, bytes);
  }
  bool rename(const QString& from, const QString& to) override {
    note("rename " + from);
    return platformFiles().rename(from, to);
  }
  bool remove(const QString& path) override {
    note("remove " + path);
    return platformFiles().remove(path);
  }

 private:
  static UserFiles& platformFiles() { return UserFiles::platform(); }
  void note(const QString& what) {
    reached.push_back(what);
    heldDuring.push_back(_holds.use_count() - 1);
  }

  QString _profile;
  std::shared_ptr<void> _holds = std::make_shared<int>(0);
};

class UserFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { kivo::test::ensureCoreApplication(); }

  QTemporaryDir dir;
  QString profile = dir.path();
  QString roaming = profile + QStringLiteral("/AppData/Roaming");
  QString folder = roaming + QStringLiteral("/com.kivo/kivo");
  QString prefsPath = folder + QStringLiteral("/preferences.json");
  QString tokenPath = folder + QStringLiteral("/session.bin");
};

TEST_F(UserFilesTest, AReparsePointOnTheWayIsNeitherReadWrittenNorDeletedThrough) {
  const QString planted[] = {profile + QStringLiteral("/AppData"), roaming,
                             roaming + QStringLiteral("/com.kivo"), folder};
  for (const QString& link : planted) {
    SCOPED_TRACE(link.toStdString());
    writeTo(prefsPath, R"({"kivo.theme":"dark"})");
    auto token = ProtectedStorage::createAt(tokenPath);
    ASSERT_TRUE(token->write("sealed-token"));
    PlantedLinks files(profile);
    files.links.insert(link);

    auto prefs = PreferencesStore::load(prefsPath);
    EXPECT_FALSE(prefs->containsKey("theme"));
    EXPECT_FALSE(runTask(prefs->setString("theme", "light")));
    prefs->flush();
    EXPECT_EQ(token->read(), std::nullopt);
    EXPECT_FALSE(token->write("other-token"));
    // The sign-out after a 401 deletes the token: never through the link.
    EXPECT_FALSE(token->remove());
    EXPECT_TRUE(files.reached.empty()) << files.reached.front().toStdString();
    EXPECT_EQ(contentOf(prefsPath), R"({"kivo.theme":"dark"})");
    EXPECT_TRUE(QFile::exists(tokenPath));

    // The link gone, everything works again.
    files.links.clear();
    EXPECT_EQ(token->read(), "sealed-token");
    EXPECT_TRUE(token->remove());
    EXPECT_FALSE(QFile::exists(tokenPath));
  }
}

TEST_F(UserFilesTest, TheFoldersBelowTheProfileStayHeldWhileTheFileIsReplaced) {
  PlantedLinks files(profile);
  // A link above the profile is the system's own arrangement, not the user's.
  files.links.insert(QFileInfo(profile).absolutePath());
  auto prefs = PreferencesStore::load(prefsPath);
  EXPECT_TRUE(runTask(prefs->setString("theme", "light")));
  ASSERT_EQ(files.reached, (std::vector<QString>{"replace " + prefsPath}));
  // AppData, Roaming, com.kivo, kivo.
  EXPECT_EQ(files.heldDuring, (std::vector<long>{4}));
}

TEST_F(UserFilesTest, ALinkAtTheFileItselfIsNeverFollowed) {
  PlantedLinks files(profile);
  writeTo(prefsPath, R"({"kivo.theme":"dark"})");
  files.links.insert(prefsPath);
  auto prefs = PreferencesStore::load(prefsPath);
  EXPECT_FALSE(prefs->containsKey("theme"));
  EXPECT_TRUE(files.reached.empty()) << "read or set aside through the link";
}

#ifndef _WIN32
// The same on this system's own links: symbolic links in a folder's or the file's place.
TEST_F(UserFilesTest, SymbolicLinksPlantedOnTheWayLeaveTheirTargetsAlone) {
  const QString victim = profile + QStringLiteral("/victim");
  writeTo(victim + QStringLiteral("/preferences.json"), "victim's own");
  writeTo(victim + QStringLiteral("/session.bin"), "victim's own");
  ASSERT_TRUE(QDir().mkpath(roaming + QStringLiteral("/com.kivo")));
  ASSERT_EQ(symlink(QFile::encodeName(victim).constData(), QFile::encodeName(folder).constData()),
            0);
  PlantedLinks files(profile);
  auto prefs = PreferencesStore::load(prefsPath);
  EXPECT_FALSE(runTask(prefs->setString("theme", "light")));
  auto token = ProtectedStorage::createAt(tokenPath);
  EXPECT_FALSE(token->write("token"));
  EXPECT_FALSE(token->remove());
  EXPECT_EQ(contentOf(victim + QStringLiteral("/preferences.json")), "victim's own");
  EXPECT_EQ(contentOf(victim + QStringLiteral("/session.bin")), "victim's own");

  // Links at the files' names: replaced and deleted as links, their targets untouched.
  ASSERT_EQ(unlink(QFile::encodeName(folder).constData()), 0);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const char* name : {"/preferences.json", "/session.bin"}) {
    ASSERT_EQ(symlink(QFile::encodeName(victim + name).constData(),
                      QFile::encodeName(folder + name).constData()),
              0);
  }
  prefs = PreferencesStore::load(prefsPath);
  EXPECT_FALSE(prefs->containsKey("theme"));
  EXPECT_TRUE(runTask(prefs->setString("theme", "light")));
  EXPECT_FALSE(QFileInfo(prefsPath).isSymLink());
  EXPECT_TRUE(token->remove());
  EXPECT_FALSE(QFileInfo::exists(tokenPath));
  EXPECT_EQ(contentOf(victim + QStringLiteral("/preferences.json")), "victim's own");
  EXPECT_EQ(contentOf(victim + QStringLiteral("/session.bin")), "victim's own");
}
#endif

TEST_F(UserFilesTest, TheDefaultFileLiesInTheSystemsRoamingFolder) {
  PlantedLinks files(profile);
  qputenv("APPDATA", QFile::encodeName(profile + QStringLiteral("/planted")));
  EXPECT_EQ(PreferencesStore::defaultFilePath(),
            roaming + QStringLiteral("/com.kivo/kivo/preferences.json"));
  qunsetenv("APPDATA");
}

}  // namespace
}  // namespace kivo
