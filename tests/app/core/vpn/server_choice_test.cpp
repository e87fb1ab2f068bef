/*
 * Checks the server-list helpers: ping and load colours, load labels and subtitles, the score
 * behind the automatic server choice, the busy check and its least-busy alternative, cleaning
 * names for logs, and the byte and duration formatters. The server helper builds an AwgServer
 * whose name comes from its id. PingMap maps a server id to a measured ping or to nullopt when
 * measuring failed, and an id missing from the map was never measured. Most tests are tables whose
 * neighbouring values pin an exact threshold.
 */
#include "app/core/vpn/server_choice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "app/core/format/format.h"
#include "app/core/theme/app_theme.h"

namespace kivo {
namespace {

// Only id, name, online count and level are set; everything else keeps AwgServer's defaults.
AwgServer server(int64_t id, std::optional<int64_t> online, std::string level = "ok") {
  AwgServer s;
  s.id = id;
  s.name = "s" + std::to_string(id);
  s.online = online;
  s.level = std::move(level);
  return s;
}

TEST(ServerChoice, PingColourEdges) {
  struct Case {
    int64_t ms;
    QColor colour;
  };
  // Thresholds: under 80 ms is success, 80 to 179 warning, 180 and up error.
  const std::vector<Case> cases = {{0, theme::success()},     {79, theme::success()},
                                   {80, theme::warning()},    {179, theme::warning()},
                                   {180, theme::formError()}, {5000, theme::formError()}};
  for (const auto& c : cases) EXPECT_EQ(pingColor(c.ms), c.colour) << c.ms;
}

TEST(ServerChoice, LoadLabelsAndColours) {
  struct Case {
    std::optional<int64_t> online;
    std::string level;
    std::optional<QString> label;
    QColor colour;
  };
  // ok, unknown and unrecognised levels read as free while medium and overloaded have their own
  // words; a missing online count gives no label at all, though the colour still follows the
  // level, and unrecognised levels get the subtitle colour.
  const std::vector<Case> cases = {
      {5, "unknown", QStringLiteral("Свободен · 5 онлайн"), theme::subtitle()},
      {5, "ok", QStringLiteral("Свободен · 5 онлайн"), theme::success()},
      {12, "medium", QStringLiteral("Высокая загрузка · 12 онлайн"), theme::warning()},
      {941, "overloaded", QStringLiteral("Перегружен · 941 онлайн"), theme::formError()},
      {0, "busy-ish", QStringLiteral("Свободен · 0 онлайн"), theme::subtitle()},
      {std::nullopt, "overloaded", std::nullopt, theme::formError()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_awgLoadLabel(server(1, c.online, c.level)), c.label) << c.level;
    EXPECT_EQ(_awgLoadColor(c.level), c.colour) << c.level;
  }
}

TEST(ServerChoice, SubtitleJoinsLoadAndPing) {
  PingMap pings{{1, 42}, {2, std::nullopt}};
  // Parts join with a middle dot; no count drops the load part, a failed or unmeasured ping drops
  // the ping part, and nothing left gives nullopt.
  EXPECT_EQ(serverSubtitle(server(1, 3), pings), QStringLiteral("Свободен · 3 онлайн · 42 мс"));
  EXPECT_EQ(serverSubtitle(server(1, std::nullopt), pings), QStringLiteral("42 мс"));
  EXPECT_EQ(serverSubtitle(server(2, std::nullopt), pings), std::nullopt);  // every port failed
  EXPECT_EQ(serverSubtitle(server(3, std::nullopt), pings), std::nullopt);  // never measured
}

TEST(ServerChoice, ScoresAndTheAutomaticChoice) {
  PingMap pings{{1, 0}, {2, std::nullopt}, {5, 30}, {6, 30}};
  // Ping 0 with 10 online scores 20, matching 2 per online user added to the ping; a failed ping
  // and an unmeasured one both count as 500.
  EXPECT_DOUBLE_EQ(_score(server(1, 10), pings), 20);
  EXPECT_DOUBLE_EQ(_score(server(2, 0), pings), 500);             // failed ping counts 500
  EXPECT_DOUBLE_EQ(_score(server(3, std::nullopt), pings), 500);  // unmeasured, no count
  // Overloaded adds at least a million, putting it behind ordinary servers with realistic scores.
  EXPECT_GE(_score(server(4, 0, "overloaded"), pings), 1'000'000);
  // An absurd count from the backend neither overflows nor wraps to a small score.
  const int64_t huge = std::numeric_limits<int64_t>::max();
  // The maximum int64 count must come out as a large double rather than overflow.
  EXPECT_GT(_score(server(7, huge), pings), 1e18);

  struct Case {
    std::vector<AwgServer> servers;
    std::optional<int64_t> best;
  };
  // Worked: server 7 has no ping and 600000 online, so at 2 per user it scores about 1200500,
  // above the overloaded server 4's roughly 1000500, and 4 wins.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      // Ties keep the list order.
      {{server(5, 10), server(6, 10)}, 5},
      {{server(6, 10), server(5, 10)}, 6},
      // The overloaded server loses to any ordinary one...
      {{server(4, 0, "overloaded"), server(3, 200)}, 3},
      // ...and wins only when every other one scores higher still.
      {{server(4, 0, "overloaded"), server(7, 600'000)}, 4},
      {{server(3, 0), server(1, 10)}, 1},
      {{server(7, huge), server(3, 0)}, 3},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto best = _bestServer(cases[i].servers, pings);
    EXPECT_EQ(best ? std::optional<int64_t>(best->id) : std::nullopt, cases[i].best) << i;
  }
}

TEST(ServerChoice, BusyServersAndTheirAlternative) {
  // Busy means strictly more than 50 online; an unknown count is not busy.
  EXPECT_FALSE(isBusy(server(1, 50)));
  EXPECT_TRUE(isBusy(server(1, 51)));
  EXPECT_FALSE(isBusy(server(1, std::nullopt)));

  const std::vector<AwgServer> list = {server(1, 51),           server(2, 50), server(3, 12),
                                       server(4, std::nullopt), server(5, 12), server(6, 0)};
  // The current server, busy servers and ones with no count are left out; the lowest count wins
  // and a tie keeps the earlier one.
  auto alt = _leastBusyAlternative(list, server(6, 0));
  ASSERT_TRUE(alt);
  EXPECT_EQ(alt->id, 3);  // 12 and 12: the earlier one
  EXPECT_EQ(_leastBusyAlternative(list, server(1, 51))->id, 6);
  EXPECT_FALSE(_leastBusyAlternative({server(1, 51), server(4, std::nullopt)}, server(1, 51)));
  EXPECT_FALSE(_leastBusyAlternative({server(1, 51), server(2, 51)}, server(1, 51)));
  EXPECT_EQ(_leastBusyAlternative({server(1, 51), server(2, 50)}, std::nullopt)->id, 2);
}

TEST(ServerChoice, LogNamesLoseControlCharacters) {
  EXPECT_EQ(logSafeName("Нидерланды — Амстердам"), "Нидерланды — Амстердам");
  // C0 controls such as newline, tab and escape, and DEL, are removed while the printable [31m
  // after the escape stays; Unicode line separator and NEL go as well.
  EXPECT_EQ(logSafeName("A\nB\r\x1b[31mC\x7f\t"), "AB[31mC");
  EXPECT_EQ(logSafeName("x\u2028y\u0085z"), "xyz");
}

TEST(Formatting, BytesAndDurations) {
  struct Bytes {
    int64_t n;
    std::string text;
  };
  // Under 1024 prints whole bytes, negatives included; larger values use binary units with one
  // decimal while under 100 and none from 100 up, so 102399 (99.999 KB) prints 100.0 while 102400
  // prints 100, and units stop at TB, leaving 2^50 as 1024 TB.
  const std::vector<Bytes> bytes = {
      {0, "0 Б"},
      {-5, "-5 Б"},
      {1023, "1023 Б"},
      {1024, "1.0 КБ"},
      {1536, "1.5 КБ"},
      {102399, "100.0 КБ"},
      {102400, "100 КБ"},
      {1048576, "1.0 МБ"},
      {1LL << 30, "1.0 ГБ"},
      {1LL << 40, "1.0 ТБ"},
      {1LL << 50, "1024 ТБ"},
  };
  for (const auto& b : bytes) EXPECT_EQ(_fmtBytes(b.n), b.text) << b.n;

  using std::chrono::hours;
  using std::chrono::milliseconds;
  using std::chrono::minutes;
  using std::chrono::seconds;
  // Durations floor to whole seconds (1999 ms shows one second), hours pass two digits without
  // wrapping, and negatives clamp to zero.
  EXPECT_EQ(_fmtDuration(milliseconds(0)), "00:00:00");
  EXPECT_EQ(_fmtDuration(seconds(3725)), "01:02:05");
  EXPECT_EQ(_fmtDuration(minutes(59) + seconds(59)), "00:59:59");
  EXPECT_EQ(_fmtDuration(hours(25)), "25:00:00");
  EXPECT_EQ(_fmtDuration(hours(100)), "100:00:00");
  EXPECT_EQ(_fmtDuration(milliseconds(1999)), "00:00:01");
  EXPECT_EQ(_fmtDuration(milliseconds(-5000)), "00:00:00");
}

}  // namespace
}  // namespace kivo
