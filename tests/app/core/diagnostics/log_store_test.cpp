/*
 * Tests LogStore, which keeps lines of the form "HH:MM:SS [TAG] message" and holds at most 200 of
 * them, dropping the oldest. It cuts long messages, and once attached to a PreferencesStore it
 * saves the queue under settings::diagnosticsLog at each add. Lines added before attach are merged
 * with the stored ones. The report text has a header, the events and an optional tunnel section.
 * The fixture fixes the clock at 09:05:03 and stubs the version and OS readers, so the times and
 * the report header are fixed.
 */
#include "app/core/diagnostics/log_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/core/format/format.h"
#include "app/core/state/settings_catalogue.h"
#include "kivo_version.h"

#include "app/core/state/preferences_store.h"
#include "app/core/state/time_source.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

class LogStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    ASSERT_TRUE(dir.isValid());
    TimeSource::setCurrent(&clock);
    // Reports from this store show version 1.2.8 build 61 and OS 10.0.19045.
    log.setVersionReader([] { return LogStore::AppVersion{"1.2.8", "61"}; });
    log.setOsVersionReader([] { return std::string("10.0.19045"); });
  }
  void TearDown() override { TimeSource::setCurrent(nullptr); }

  QString path() const { return dir.filePath("prefs.json"); }
  // Reloads the file from disk, so it shows what was written rather than what the store holds in
  // memory; it gives nullopt when the key is absent.
  std::optional<std::vector<std::string>> persisted() const {
    return PreferencesStore::load(path())->getStringList(settings::diagnosticsLog.name);
  }

  QTemporaryDir dir;
  VirtualTimeSource clock{QDateTime(QDate(2026, 3, 1), QTime(9, 5, 3))};
  LogStore log;
};

TEST_F(LogStoreTest, LineFormatAndTheTwoHundredLineQueue) {
  log.attach(PreferencesStore::load(path()));
  log.add("reachability ok — data flowing", "NET");
  EXPECT_EQ(log.lines().front(), "09:05:03 [NET] reachability ok — data flowing");
  for (int n = 2; n <= 201; ++n) log.add("line " + std::to_string(n), "VPN");
  ASSERT_EQ(log.lines().size(), 200u);
  EXPECT_EQ(log.lines().front(), "09:05:03 [VPN] line 2");
  EXPECT_EQ(log.lines().back(), "09:05:03 [VPN] line 201");
  auto saved = persisted();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), 200u);
  EXPECT_EQ(saved->front(), log.lines().front());
  EXPECT_EQ(saved->back(), log.lines().back());
}

// A backend text of megabytes must not make every later line rewrite megabytes.
TEST_F(LogStoreTest, LongMessagesAreCutSoTheStoredQueueStaysSmall) {
  log.attach(PreferencesStore::load(path()));
  // Two hundred messages of 1 MiB each. Each is cut so that its text, ellipsis included, fits in
  // kMaxLoggedMessageBytes, which keeps the whole queue under 256 KiB.
  for (int n = 0; n < 200; ++n) log.add(std::string(1 << 20, 'x'), "API");
  size_t total = 0;
  for (const std::string& line : log.lines()) {
    EXPECT_LE(line.size(), std::string("09:05:03 [API] ").size() + kMaxLoggedMessageBytes);
    EXPECT_TRUE(line.ends_with("…"));
    total += line.size();
  }
  EXPECT_LT(total, 256u * 1024);
  auto saved = persisted();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->back(), log.lines().back());
}

TEST_F(LogStoreTest, LinesBeforeAttachComeFirstAndAreWrittenAtTheNextAdd) {
  auto before = PreferencesStore::load(path());
  QCoro::waitFor(before->setStringList(settings::diagnosticsLog.name, {"old 1", "old 2"}));

  // Worked: 09:05:03 plus 14 hours is 23:05:03.
  clock.advance(std::chrono::hours(14));  // 23:05:03
  log.add("early", "VPN");
  auto store = PreferencesStore::load(path());
  log.attach(store);
  log.attach(store);  // a second attach loads nothing again
  // The early line comes first, then the stored lines, and attaching by itself writes nothing
  // back.
  EXPECT_EQ(std::vector<std::string>(log.lines().begin(), log.lines().end()),
            (std::vector<std::string>{"23:05:03 [VPN] early", "old 1", "old 2"}));
  EXPECT_EQ(persisted(), (std::vector<std::string>{"old 1", "old 2"}));

  // Worked: 23:05:03 plus 55 minutes is 00:00:03. Lines carry only the time of day, not the date.
  clock.advance(std::chrono::minutes(55));  // 00:00:03 the next day
  // The next add saves the whole merged queue, including the early line.
  log.add("late", "NET");
  EXPECT_EQ(persisted(), (std::vector<std::string>{"23:05:03 [VPN] early", "old 1", "old 2",
                                                   "00:00:03 [NET] late"}));
}

TEST_F(LogStoreTest, ClearRemovesThePersistedLinesAndTheNextAddWritesOne) {
  auto store = PreferencesStore::load(path());
  QCoro::waitFor(store->setStringList(settings::diagnosticsLog.name, {"a", "b"}));
  log.attach(store);
  // Clearing removes the stored key rather than saving an empty list.
  log.clear();
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(persisted());
  log.add("fresh", "VPN");
  EXPECT_EQ(persisted(), (std::vector<std::string>{"09:05:03 [VPN] fresh"}));
}

TEST_F(LogStoreTest, ReportText) {
  // The header holds the version as "name (build)" and the platform with the OS version, followed
  // by each extra pair as "key: value" and a blank line.
  const std::string header =
      "── Диагностика Kivo ──\nВерсия: 1.2.8 (61)\nПлатформа: windows 10.0.19045\n"
      "Подписка: активна\nКанал: stable\n\n";
  std::vector<std::pair<std::string, std::string>> extra = {{"Подписка", "активна"},
                                                            {"Канал", "stable"}};
  // Without events, the heading still appears with count 0.
  EXPECT_EQ(test::runTask(log.report(extra, {})), header + "События (последние 0):\n");

  log.add("connect", "VPN");
  log.add("reachability ok", "NET");
  // Event lines are joined with newlines and have no newline after the last one.
  const std::string events =
      "События (последние 2):\n09:05:03 [VPN] connect\n09:05:03 [NET] reachability ok";
  EXPECT_EQ(test::runTask(log.report(extra, {})), header + events);
  // System tunnel lines form their own section after a blank line.
  EXPECT_EQ(test::runTask(log.report(extra, {"tunnel up", "handshake"})),
            header + events + "\n\n── Тоннель (система) ──\ntunnel up\nhandshake");

  LogStore fromBuild;
  fromBuild.setOsVersionReader([] { return std::string("10.0.19045"); });
  // The build's own version (project(VERSION) in the top CMakeLists.txt), as name and build number.
  EXPECT_THAT(test::runTask(fromBuild.report({}, {})),
              ::testing::HasSubstr("\nВерсия: " KIVO_VERSION_NAME " (" +
                                   std::to_string(KIVO_VERSION_BUILD) + ")\n"));

  // When the version cannot be read, a dash stands in its place.
  log.setVersionReader([] { return std::nullopt; });
  std::string noVersion = test::runTask(log.report({}, {}));
  EXPECT_TRUE(noVersion.starts_with("── Диагностика Kivo ──\nВерсия: —\n")) << noVersion;
}

// Values are padded to at least two digits but never cut, so 123 stays "123".
TEST(LogStoreTwo, PadsToTwoDigits) {
  EXPECT_EQ(LogStore::_two(0), "00");
  EXPECT_EQ(LogStore::_two(7), "07");
  EXPECT_EQ(LogStore::_two(23), "23");
  EXPECT_EQ(LogStore::_two(123), "123");
}

}  // namespace
}  // namespace kivo
