/*
 * Tests the JSON preferences store. Setters change memory at once and return a task that reports
 * whether the file save succeeded; saves run off the calling thread, and changes made in one
 * event-loop turn share one save. Values are kept in the file under prefixed keys, and members the
 * store cannot read are written back untouched. A damaged file is moved aside and replaced by an
 * empty store, and a process killed during writes leaves a whole file. Each test uses a fresh
 * temporary directory whose sub folder does not exist at the start.
 */
#include "app/core/state/preferences_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using kivo::test::runTask;

class PreferencesStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kivo::test::ensureCoreApplication();
    // The sub folder does not exist yet, so the first save must create it.
    path = dir.filePath(QStringLiteral("sub/prefs.json"));
  }

  nlohmann::json fileJson() const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return nlohmann::json();
    // Returns a null value for a missing file and a discarded value for text that does not parse,
    // because the parse is told not to throw.
    return nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
  }

  void writeFile(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  QTemporaryDir dir;
  QString path;
};

TEST_F(PreferencesStoreTest, KeepsEveryValueKindAcrossALoad) {
  auto store = PreferencesStore::load(path);
  EXPECT_FALSE(store->containsKey("a"));
  // Memory changes before the save is awaited.
  auto pending = store->setBool("flag", true);
  EXPECT_EQ(store->getBool("flag"), true);
  EXPECT_TRUE(runTask(std::move(pending)));
  // -9007199254740993 is -(2^53 + 1), beyond the integers a double holds exactly, so it comes back
  // only if it is stored as an integer.
  EXPECT_TRUE(runTask(store->setInt("n", -9007199254740993LL)));
  EXPECT_TRUE(runTask(store->setString("s", "текст")));
  // The empty element and the non-ASCII text must come back unchanged and in order.
  EXPECT_TRUE(runTask(store->setStringList("l", {"a", "", "б"})));
  EXPECT_TRUE(runTask(store->setString("gone", "x")));
  EXPECT_TRUE(runTask(store->remove("gone")));

  auto again = PreferencesStore::load(path);
  EXPECT_EQ(again->getBool("flag"), true);
  EXPECT_EQ(again->getInt("n"), -9007199254740993LL);
  EXPECT_EQ(again->getString("s"), "текст");
  EXPECT_EQ(again->getStringList("l"), (std::vector<std::string>{"a", "", "б"}));
  EXPECT_FALSE(again->containsKey("gone"));
  // A read of the wrong kind is none, not a conversion.
  EXPECT_EQ(again->getString("n"), std::nullopt);
  EXPECT_EQ(again->getInt("flag"), std::nullopt);
  // On disk each key carries the prefix, and the removed key is absent.
  EXPECT_EQ(fileJson(), (nlohmann::json{{"kivo.flag", true},
                                        {"kivo.n", -9007199254740993LL},
                                        {"kivo.s", "текст"},
                                        {"kivo.l", {"a", "", "б"}}}));

  EXPECT_TRUE(runTask(again->clear()));
  EXPECT_FALSE(PreferencesStore::load(path)->containsKey("flag"));
}

TEST_F(PreferencesStoreTest, KeepsForeignMembersItCannotRead) {
  // A foreign member, a float and a mixed-type list under the prefix fit none of the supported
  // kinds, so reads do not see them.
  writeFile(R"({"other":1,"kivo.f":1.5,"kivo.mixed":["a",2],"kivo.ok":"v"})");
  auto store = PreferencesStore::load(path);
  EXPECT_EQ(store->getString("ok"), "v");
  EXPECT_FALSE(store->containsKey("f"));
  EXPECT_FALSE(store->containsKey("mixed"));
  runTask(store->setInt("new", 1));
  // The save writes them back unchanged beside the new value.
  EXPECT_EQ(fileJson(), (nlohmann::json{{"other", 1},
                                        {"kivo.f", 1.5},
                                        {"kivo.mixed", {"a", 2}},
                                        {"kivo.ok", "v"},
                                        {"kivo.new", 1}}));
}

TEST_F(PreferencesStoreTest, ADamagedFileLoadsEmptyAndIsKeptAside) {
  // The four cases are truncated JSON, a top-level array instead of an object, bytes that are not
  // JSON text, and an empty file.
  for (QByteArray bytes : {QByteArray("{\"kivo.a\":tr"), QByteArray("[1,2]"),
                           QByteArray("\xff\xfe"), QByteArray("")}) {
    SCOPED_TRACE(bytes.toStdString());
    // The folder is wiped each round so that exactly one set-aside file can be found.
    QDir(dir.path()).removeRecursively();
    writeFile(bytes);
    auto store = PreferencesStore::load(path);
    EXPECT_FALSE(store->containsKey("a"));
    // The damaged file is moved away rather than left in place, and the copy set aside keeps its
    // original bytes.
    EXPECT_FALSE(QFile::exists(path));
    QStringList aside = QDir(QFileInfo(path).absolutePath())
                            .entryList({QStringLiteral("prefs.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).absolutePath() + u'/' + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
  }
}

TEST_F(PreferencesStoreTest, AKillDuringWritesLeavesTheOldOrTheNewFileWhole) {
  {
    auto store = PreferencesStore::load(path);
    // A first whole file of 2000 copies of "0", so the killed writer always has an old file to
    // replace.
    ASSERT_TRUE(runTask(store->setStringList("payload", std::vector<std::string>(2000, "0"))));
  }
  for (int round = 0; round < 6; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child loops until it is killed and never returns into the test body.
    if (child == 0) {
      auto store = PreferencesStore::load(path);
      for (int i = 1;; ++i) {
        // Never awaited: the save still runs, which is all this process does until it is killed.
        auto ignored = store->setStringList(
            "payload", std::vector<std::string>(2000 + i % 7, std::to_string(i)));
        // The event loop's turn hands the change to the writer and takes its reports.
        QCoreApplication::processEvents();
      }
    }
    // The kill lands after 15, 22, 29, 36, 43 and 50 ms over the six rounds, at different points
    // of a write.
    std::this_thread::sleep_for(std::chrono::milliseconds(15 + 7 * round));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    auto store = PreferencesStore::load(path);
    auto payload = store->getStringList("payload");
    // A torn file would fail to parse or mix two writes. Every item equal to the first shows a
    // single write's list, and the absence of any damaged-* file shows the load never met a bad
    // file.
    ASSERT_TRUE(payload.has_value()) << "round " << round;
    ASSERT_FALSE(payload->empty());
    for (const auto& item : *payload) ASSERT_EQ(item, payload->front());
    QStringList aside = QDir(QFileInfo(path).absolutePath())
                            .entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
    EXPECT_TRUE(aside.isEmpty());
  }
}

TEST_F(PreferencesStoreTest, ChangesOfOneTurnShareOneBackgroundSave) {
  auto store = PreferencesStore::load(path);
  std::vector<QCoro::Task<bool>> writes;
  // Fifty setters run in one turn, and none is awaited yet.
  for (int i = 0; i < 50; ++i) writes.push_back(store->setInt("n" + std::to_string(i), i));
  // Nothing is written on the calling thread.
  EXPECT_FALSE(QFile::exists(path));
  for (auto& write : writes) EXPECT_TRUE(runTask(std::move(write)));
  nlohmann::json saved = fileJson();
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved.size(), 50u);
  EXPECT_EQ(saved["kivo.n49"], 49);

  // A write made while a save runs joins the next save; every task learns its own outcome.
  auto first = store->setString("a", "1");
  auto second = store->setString("b", "2");
  // The later task is awaited first, and each still reports its own outcome.
  EXPECT_TRUE(runTask(std::move(second)));
  EXPECT_TRUE(runTask(std::move(first)));
  EXPECT_EQ(fileJson()["kivo.b"], "2");
}

TEST_F(PreferencesStoreTest, LeftoverChangesAreFlushedWhenTheStoreGoes) {
  {
    auto store = PreferencesStore::load(path);
    // The store is destroyed with a change still pending, and the file read afterwards already
    // holds it.
    auto ignored = store->setString("last", "words");
  }
  EXPECT_EQ(fileJson()["kivo.last"], "words");
  auto store = PreferencesStore::load(path);
  auto ignored = store->setString("again", "more");
  // flush() writes before it returns, so the file holds the value at once.
  store->flush();
  EXPECT_EQ(fileJson()["kivo.again"], "more");
}

TEST_F(PreferencesStoreTest, AFailedSaveIsReportedToEveryChangeItHeld) {
  writeFile("{}");
  // The store's file lies below a regular file, so no save can succeed.
  auto store = PreferencesStore::load(path + QStringLiteral("/inside.json"));
  auto first = store->setBool("x", true);
  auto second = store->setBool("y", false);
  EXPECT_FALSE(runTask(std::move(first)));
  EXPECT_FALSE(runTask(std::move(second)));
  // The failed save does not undo the change in memory.
  EXPECT_EQ(store->getBool("x"), true);
}

TEST(PreferencesStorePathTest, LivesInTheCompanyAndProductFolder) {
  // The path ends in the organization folder, the application folder and the file name.
  QString path = PreferencesStore::defaultFilePath();
  EXPECT_TRUE(path.endsWith(QStringLiteral("/com.kivo/kivo/preferences.json")))
      << path.toStdString();
}

}  // namespace
}  // namespace kivo
