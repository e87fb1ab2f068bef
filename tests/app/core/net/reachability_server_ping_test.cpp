/*
 * Checks that Reachability::online answers true when either of two check URLs returns 204 or 200
 * within the limits, and false for redirects, refused connections, 500, unrouted 404 and
 * time-outs. It also checks that the no-argument overload reads its URLs from
 * KIVO_CONNECTIVITY_CHECK_URLS. A last test checks that ServerPing::measure yields a time for a
 * port list containing one listening port, and nothing when every port is closed. FixtureServer
 * instances serve fixed routes, and refusedPort supplies a loopback port whose listener has been
 * closed.
 */
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>

#include <chrono>

#include "app/core/net/reachability.h"
#include "app/core/net/server_ping.h"
#include "app/core/state/time_source.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using std::chrono::milliseconds;
using test::FixtureServer;
using test::Route;

// A port on 127.0.0.1 where nothing listens.
quint16 refusedPort() {
  // listen() with no port lets the system pick a free one, so the port was just bound and is then
  // released with nothing listening on it.
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
  quint16 port = probe.serverPort();
  probe.close();
  return port;
}

QString url(const FixtureServer& server, const char* path) {
  return QString::fromStdString(server.baseUrl()) + path;
}

// An empty plain-text body, so only the status code differs between the 204 and 500 routes.
Route status(int code) { return Route::text(code, "", "text/plain"); }

// Short limits so the time-out case ends quickly; the local answers come far inside them.
const Reachability::Limits kLimits{milliseconds(300), milliseconds(300)};

TEST(Reachability, AnswersByTheStatusOfEitherCheck) {
  test::ensureCoreApplication();
  FixtureServer a, b;
  Route slow = status(204);
  // Ten seconds is far beyond the 300 ms limits, so /slow always counts as a time-out.
  slow.delay = milliseconds(10000);
  a.on("GET", "/generate_204", status(204));
  a.on("GET", "/ok", Route::text(200, "hello"));
  a.on("GET", "/slow", slow);
  a.on("GET", "/moved", Route::redirect(301, url(b, "/generate_204").toStdString()));
  b.on("GET", "/generate_204", status(204));
  b.on("GET", "/moved", Route::redirect(301, url(a, "/generate_204").toStdString()));
  b.on("GET", "/error", status(500));
  QString refused = QStringLiteral("http://127.0.0.1:%1/generate_204").arg(refusedPort());

  struct Case {
    const char* name;
    QString first, second;
    bool online;
  };
  // Only 204 and 200 make a case online; the second case shows the second URL can decide the
  // answer alone.
  const std::vector<Case> cases = {
      {"204 and a time-out", url(a, "/generate_204"), url(a, "/slow"), true},
      {"a time-out and 200", url(a, "/slow"), url(a, "/ok"), true},
      {"two redirects", url(a, "/moved"), url(b, "/moved"), false},
      {"refused and 500", refused, url(b, "/error"), false},
      {"unrouted 404 and time-out", url(b, "/missing"), url(a, "/slow"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::runTask(Reachability::online({c.first, c.second}, kLimits)), c.online);
  }
  EXPECT_TRUE(b.requestsTo("/generate_204").empty());  // the redirects were not followed
}

TEST(Reachability, ChecksTheAddressesOfTheSettings) {
  test::ensureCoreApplication();
  FixtureServer server;
  server.on("GET", "/generate_204", status(204));
  QString refused = QStringLiteral("http://127.0.0.1:%1/generate_204").arg(refusedPort());
  // Comma-separated, with the refused address first; online is still true and the live server saw
  // exactly one request.
  qputenv("KIVO_CONNECTIVITY_CHECK_URLS", (refused + "," + url(server, "/generate_204")).toUtf8());
  EXPECT_TRUE(test::runTask(Reachability::online()));
  EXPECT_EQ(server.requestsTo("/generate_204").size(), 1u);
}

TEST(ServerPing, TimesTheFirstPortThatConnects) {
  test::ensureCoreApplication();
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
  quint16 closed = refusedPort();
  // A short attempt limit, waited out at the end, so no limiter is still asleep when the test
  // ends.
  const std::chrono::milliseconds limit(300);
  // A closed port comes both before and after the listening one.
  auto ms = test::runTask(
      ServerPing::measure("127.0.0.1", {closed, listener.serverPort(), closed}, limit));
  ASSERT_TRUE(ms.has_value());
  EXPECT_GE(*ms, 0);
  // With only closed ports, measure gives an empty optional instead of a time.
  EXPECT_FALSE(
      test::runTask(ServerPing::measure("127.0.0.1", {closed, closed}, limit)).has_value());
  test::runTask(TimeSource::current().sleepFor(std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace kivo
