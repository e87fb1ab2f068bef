/*
 * Tests HttpClient against local fixture servers that record each request they receive, with
 * runTask driving each coroutine call to completion. The tests cover how requests are built, how
 * answers are decoded by content type, body limits, and which TransportError kind each transport
 * failure raises. They also cover answers shorter than they announce, the counting and aborting of
 * requests in flight, and the redirect rules: the hop limit, the request hook, header stripping,
 * origin and downgrade checks, and method rewriting. Multipart uploads, downloads with progress
 * and pathSegment escaping are checked last.
 */
#include "app/core/http/http_client.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/until_tests_end.h"

namespace kivo::http {
namespace {

using kivo::test::FixtureServer;
using kivo::test::Route;
using kivo::test::runTask;
using namespace std::chrono_literals;

// Each test gets its own plain-HTTP FixtureServer; options() aims a client at it unless another
// base URL is given.
class HttpClientTest : public ::testing::Test {
 protected:
  // A core application must exist before any Qt networking object is made.
  void SetUp() override { kivo::test::ensureCoreApplication(); }

  ClientOptions options(QString base = {}) {
    ClientOptions o;
    // An empty base means this test's server, so an empty base URL itself cannot be passed through
    // options().
    o.baseUrl = base.isEmpty() ? QString::fromStdString(server.baseUrl()) : base;
    return o;
  }

  // One TLS server per process: Qt's trust store picks an issuer by name, and every fixture
  // certificate has the same one.
  static FixtureServer& tls() {
    // Initialised once on first use; untilTestsEnd keeps the server alive for the rest of the run
    // and trustCertificate adds its certificate so clients accept its TLS.
    static FixtureServer& shared = []() -> FixtureServer& {
      auto& created =
          kivo::test::untilTestsEnd(std::make_unique<FixtureServer>(FixtureServer::Scheme::https));
      kivo::test::trustCertificate(created.certificatePem());
      return created;
    }();
    return shared;
  }

  FixtureServer server;
};

TEST_F(HttpClientTest, SendsMethodsBodiesQueriesAndDefaultHeaders) {
  for (const char* method : {"GET", "POST", "PATCH", "DELETE"}) {
    server.on(method, "/api/x", Route::json(200, {{"ok", true}}));
  }
  auto o = options();
  o.defaultHeaders = {{"Authorization", "Bearer abc"}, {"X-Extra", "1"}};
  HttpClient client(o);
  // Values full of query delimiters and non-ASCII characters must arrive unchanged, with names
  // kept in insertion order, "b" before "a".
  Query query = {{"b", "a+b &c=d"}, {"a", "тест/?#"}};
  Response get = runTask(client.get("/api/x", query));
  Response post = runTask(client.post("/api/x", nlohmann::json{{"k", "v"}, {"n", nullptr}}));
  Response patch = runTask(client.patch("/api/x", nlohmann::json{{"body", "é"}}));
  Response del = runTask(client.del("/api/x"));
  // A POST with no body must send an empty body and no content-type header.
  Response emptyPost = runTask(client.post("/api/x"));

  for (const auto* r : {&get, &post, &patch, &del, &emptyPost}) {
    EXPECT_EQ(r->status, 200);
    ASSERT_TRUE(r->isJsonObject());
    EXPECT_EQ(r->json->at("ok"), true);
  }
  auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 5u);
  EXPECT_EQ(recorded[0].method, "GET");
  EXPECT_EQ(recorded[0].queryNames(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(recorded[0].queryValue("b"), "a+b &c=d");
  EXPECT_EQ(recorded[0].queryValue("a"), "тест/?#");
  // Header names are looked up in lower case on the recorded request.
  EXPECT_EQ(recorded[0].header("authorization"), "Bearer abc");
  EXPECT_EQ(recorded[0].header("x-extra"), "1");
  EXPECT_EQ(recorded[1].method, "POST");
  EXPECT_EQ(recorded[1].header("content-type"), "application/json");
  EXPECT_EQ(recorded[1].jsonBody(), (nlohmann::json{{"k", "v"}, {"n", nullptr}}));
  EXPECT_EQ(recorded[2].method, "PATCH");
  EXPECT_EQ(recorded[2].jsonBody(), (nlohmann::json{{"body", "é"}}));
  EXPECT_EQ(recorded[3].method, "DELETE");
  EXPECT_TRUE(recorded[4].body.empty());
  EXPECT_FALSE(recorded[4].hasHeader("content-type"));
}

TEST_F(HttpClientTest, ReturnsEveryStatusAndDecodesByContentType) {
  struct Case {
    Route route;
    int status;
    std::optional<nlohmann::json> json;
    std::string body;
  };
  // An empty expected body means the body is not checked; every status, 4xx and 5xx included, is
  // returned rather than thrown.
  std::vector<Case> cases = {
      {Route::json(500, {{"detail", "x"}}), 500, nlohmann::json{{"detail", "x"}}, ""},
      {Route::json(401, nullptr), 401, nlohmann::json(nullptr), "null"},
      {Route::json(200, "text scalar"), 200, nlohmann::json("text scalar"), "\"text scalar\""},
      {Route::json(200, 42), 200, nlohmann::json(42), "42"},
      {Route::json(201, nlohmann::json::array({1, 2})), 201, nlohmann::json::array({1, 2}), ""},
      {Route::text(200, R"({"status":"ok"})"), 200, std::nullopt, R"({"status":"ok"})"},
      {Route::text(200, "{broken", "application/json"), 200, std::nullopt, "{broken"},
      {Route::text(200, "", "application/json"), 200, std::nullopt, ""},
      {Route::text(200, "\"\xff\xfe\"", "application/json"), 200, std::nullopt, "\"\xff\xfe\""},
      {Route::text(200, R"({"a":1})", "application/problem+json"), 200, nlohmann::json{{"a", 1}},
       ""},
      {Route::text(204, "", ""), 204, std::nullopt, ""},
  };
  HttpClient client(options());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The same path is registered again for each case, and the expectations rely on the latest
    // route answering.
    server.on("GET", "/c", cases[i].route);
    Response r = runTask(client.get("/c"));
    EXPECT_EQ(r.status, cases[i].status);
    // Only JSON content types are decoded, "+json" suffixes included; text/plain that looks like
    // JSON, and bodies the parser rejects, leave json empty.
    EXPECT_EQ(r.json, cases[i].json);
    if (!cases[i].body.empty()) {
      EXPECT_EQ(r.body, cases[i].body);
    }
  }
}

TEST_F(HttpClientTest, HostileBodiesNeverDecodeIntoDangerousValues) {
  // 100000 nested brackets: the body is kept whole but not decoded.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  server.on("GET", "/deep", Route::text(200, deep, "application/json"));
  HttpClient client(options());
  Response r = runTask(client.get("/deep"));
  EXPECT_FALSE(r.json.has_value());
  EXPECT_EQ(r.body.size(), deep.size());

  auto o = options();
  // A 5000-byte body against a 1000-byte limit must fail as a transport error of kind other.
  o.maxBodyBytes = 1000;
  HttpClient small(o);
  server.on("GET", "/huge", Route::text(200, std::string(5000, 'x')));
  try {
    runTask(small.get("/huge"));
    FAIL() << "no error";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportError::Kind::other);
  }
}

TEST_F(HttpClientTest, TransportFailuresRaiseTheFacilityError) {
  auto o = options();
  o.connectTimeout = 100ms;
  o.receiveTimeout = 100ms;
  // The route answers after 3000 ms, far past both 100 ms timeouts.
  server.on("GET", "/slow", Route::json(200, {{"a", 1}}, 3000ms));
  HttpClient client(o);
  try {
    runTask(client.get("/slow"));
    FAIL() << "no error";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportError::Kind::timeout);
    // The error message names the path that timed out.
    EXPECT_NE(std::string(e.what()).find("/slow"), std::string::npos);
  }

  // Headers that announce 1000 bytes, then a closed connection: never an answer.
  server.on("POST", "/cut", Route::dropped());
  try {
    runTask(client.post("/cut", nlohmann::json::object()));
    FAIL() << "no error";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportError::Kind::connection) << e.what();
  }

  int freePort = 0;
  {
    // The server is destroyed at the end of this block, leaving its port with nothing listening on
    // it.
    FixtureServer gone;
    freePort = gone.port();
  }
  HttpClient refused(options(QStringLiteral("http://127.0.0.1:%1").arg(freePort)));
  EXPECT_THROW(runTask(refused.get("/x")), TransportError);

  // An unparseable base URL fails with invalidAddress before anything is sent.
  HttpClient invalid(options(QStringLiteral("not a url")));
  try {
    runTask(invalid.get("/x"));
    FAIL() << "no error";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportError::Kind::invalidAddress);
  }
}

// A peer on this thread that answers each request with headers announcing more than it sends,
// then closes a little later. Qt finishes many such replies without an error once the body part
// has been read before the close arrives.
class CutShortPeer {
 public:
  // Listens on a localhost port the system picks; each socket is deleted once it disconnects.
  explicit CutShortPeer(QByteArray answer) : _answer(std::move(answer)) {
    _server.listen(QHostAddress::LocalHost);
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // Waits until the header terminator has arrived before answering.
          if (!socket->readAll().contains("\r\n\r\n")) return;
          socket->write(_answer);
          socket->flush();
          // The 30 ms delay lets the client read what was written before it sees the close.
          QTimer::singleShot(30, socket, [socket] { socket->disconnectFromHost(); });
        });
      }
    });
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

 private:
  QByteArray _answer;
  QTcpServer _server;
};

TEST_F(HttpClientTest, AnAnswerShorterThanItsAnnouncedLengthIsNeverTakenForTheAnswer) {
  // Headers alone, headers with 7 body bytes, and a chunked body alongside a 1000-byte
  // Content-Length.
  const char* answers[] = {
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{\"a\":1}",
      // Framed in chunks that end well before the announced length: Qt always finishes this one.
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n"
      "Transfer-Encoding: chunked\r\n\r\n7\r\n{\"a\":1}\r\n0\r\n\r\n",
  };
  for (const char* answer : answers) {
    // A fresh peer per answer, and twelve requests against each.
    CutShortPeer peer(answer);
    HttpClient client(options(peer.base()));
    // Enough rounds that Qt's quiet finish comes up among them.
    for (int round = 0; round < 12; ++round) {
      try {
        Response taken = runTask(client.get("/x"));
        // Any completed response is a failure: each round must end in a connection error.
        FAIL() << "taken as an answer: " << taken.status << " with " << taken.body.size()
               << " bytes";
      } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::connection) << e.what();
      }
    }
  }
}

TEST_F(HttpClientTest, RequestsInFlightAreCountedAndAbortedWithATransportError) {
  server.on("GET", "/slow", Route::json(200, {{"a", 1}}, 3000ms));
  server.on("GET", "/quick", Route::json(200, {{"a", 1}}));
  auto client = std::make_unique<HttpClient>(options());
  ASSERT_EQ(runTask(client->get("/quick")).status, 200);
  // requestsInFlight counts every client's unanswered requests.
  EXPECT_EQ(requestsInFlight(), 0u) << "an answered request leaves the list";

  std::optional<TransportError::Kind> failure;
  auto call = [](HttpClient& c, std::optional<TransportError::Kind>& out) -> QCoro::Task<void> {
    try {
      co_await c.get("/slow");
    } catch (const TransportError& e) {
      out = e.kind();
    }
  };
  // The coroutine starts at once and suspends on the slow request, which is now counted as in
  // flight.
  auto running = call(*client, failure);
  EXPECT_EQ(requestsInFlight(), 1u);
  abortRequestsInFlight();
  // One pass of the event loop is enough for the aborted call to see its error.
  QCoreApplication::processEvents();
  ASSERT_TRUE(failure.has_value()) << "the aborted call ends at once";
  EXPECT_EQ(requestsInFlight(), 0u);
}

TEST_F(HttpClientTest, EndingAllClientsAbortsTheirCallsAndClosesThemButNotLaterOnes) {
  server.on("GET", "/slow", Route::json(200, {{"a", 1}}, 3000ms));
  server.on("GET", "/quick", Route::json(200, {{"a", 1}}));
  HttpClient client(options());
  ASSERT_EQ(runTask(client.get("/quick")).status, 200);

  // A caller that goes on to a second request once the first fails, as a retry would.
  std::vector<std::string> failures;
  // After the first failure the loop issues a second request on the same client.
  auto call = [](HttpClient& c, std::vector<std::string>& out) -> QCoro::Task<void> {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        co_await c.get("/slow");
      } catch (const TransportError& e) {
        out.push_back(e.what());
      }
    }
  };
  auto running = call(client, failures);
  ASSERT_EQ(requestsInFlight(), 1u);
  endAllClients();
  EXPECT_EQ(requestsInFlight(), 0u);
  // Both the aborted call and the request made after it failed before endAllClients returned.
  ASSERT_EQ(failures.size(), 2u) << "the call and its retry ended inside the end";
  EXPECT_NE(failures[1].find("network is closed"), std::string::npos) << failures[1];

  EXPECT_THROW(runTask(client.get("/quick")), TransportError) << "an ended client stays closed";
  HttpClient later(options());
  EXPECT_EQ(runTask(later.get("/quick")).status, 200) << "a client made afterwards works";
}

TEST_F(HttpClientTest, FollowsAtMostFiveRedirectsAndLetsTheHookRefuseAHop) {
  // Routes /r0 to /r6 each redirect to the next one; /r7 answers.
  for (int i = 0; i < 7; ++i) {
    server.on("GET", "/r" + std::to_string(i), Route::redirect(302, "/r" + std::to_string(i + 1)));
  }
  server.on("GET", "/r7", Route::json(200, {{"done", true}}));
  HttpClient client(options());
  // From /r2 it takes five redirects to reach /r7, which is within the limit; from /r0 it takes
  // seven, which throws.
  Response five = runTask(client.get("/r2"));
  EXPECT_EQ(five.status, 200);
  EXPECT_TRUE(five.finalUrl.path().endsWith("/r7"));
  EXPECT_THROW(runTask(client.get("/r0")), TransportError);

  auto manual = options();
  manual.followRedirects = false;
  HttpClient noFollow(manual);
  // With following off, the redirect itself is returned as the response.
  EXPECT_EQ(runTask(noFollow.get("/r6")).status, 302);

  struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  std::vector<std::string> hops;
  auto hooked = options();
  // The hook sees each URL before its request is sent; throwing aborts the chain.
  hooked.requestHook = [&](const QUrl& url) {
    hops.push_back(url.path().toStdString());
    if (url.path() == QLatin1String("/r7")) throw Refused("hop refused");
  };
  HttpClient guarded(hooked);
  server.clearRequests();
  // The hook's own exception type comes out unchanged, not wrapped in a TransportError.
  EXPECT_THROW(runTask(guarded.get("/r5")), Refused);
  EXPECT_EQ(hops, (std::vector<std::string>{"/r5", "/r6", "/r7"}));
  // The refused hop was never requested from the server.
  EXPECT_TRUE(server.requestsTo("/r7").empty());
}

TEST_F(HttpClientTest, HookedRedirectChainsEndAtTheLastHop) {
  // A redirect that also carries a body, so a download can be checked for containing only the
  // final answer.
  auto hop = [](int status, std::string location, std::string body) {
    Route r = Route::redirect(status, std::move(location));
    r.body = std::move(body);
    return r;
  };
  server.on("GET", "/a", hop(302, "/b", "first redirect body"));
  server.on("GET", "/b", hop(301, server.baseUrl() + "/c", "second redirect body"));
  // A relative Location resolved against /c, giving /d with its query kept.
  server.on("GET", "/c", hop(307, "d?x=1", "third redirect body"));
  server.on("GET", "/d", Route::text(200, "final answer"));
  std::vector<std::string> hops;
  auto o = options();
  o.requestHook = [&](const QUrl& url) {
    hops.push_back(url.path(QUrl::FullyEncoded).toStdString() +
                   (url.hasQuery() ? "?" + url.query().toStdString() : ""));
  };
  HttpClient client(o);
  const std::vector<std::string> expectedHops{"/a", "/b", "/c", "/d?x=1"};

  Response plain = runTask(client.get("/a"));
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, "final answer");
  EXPECT_TRUE(plain.finalUrl.path().endsWith("/d"));
  EXPECT_EQ(hops, expectedHops);

  hops.clear();
  QTemporaryDir dir;
  QString target = dir.filePath(QStringLiteral("out.bin"));
  Response saved = runTask(client.download(QStringLiteral("/a"), target));
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(hops, expectedHops);
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), "final answer");
  // The query from the relative Location reached the final hop.
  EXPECT_EQ(server.requestsTo("/d").back().queryValue("x"), "1");

  hops.clear();
  server.on("GET", "/loop", Route::redirect(307, "/loop"));
  try {
    runTask(client.get("/loop"));
    FAIL() << "no error";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportError::Kind::tooManyRedirects);
  }
  // Six requests: the original plus five followed redirects, after which the sixth redirect raises
  // tooManyRedirects.
  EXPECT_EQ(hops.size(), 6u);
  EXPECT_EQ(server.requestsTo("/loop").size(), 6u);
}

TEST_F(HttpClientTest, CredentialsAndDowngradesStayBehindARedirect) {
  FixtureServer other;
  other.on("GET", "/elsewhere", Route::text(200, "other"));
  server.on("GET", "/same", Route::text(200, "same"));
  server.on("GET", "/away", Route::redirect(302, other.baseUrl() + "/elsewhere"));
  server.on("GET", "/stay", Route::redirect(302, "/same"));
  auto o = options();
  o.defaultHeaders = {{"Authorization", "Bearer abc"}, {"X-Extra", "1"}};
  HttpClient client(o);
  EXPECT_EQ(runTask(client.get("/away")).body, "other");
  EXPECT_EQ(runTask(client.get("/stay")).body, "same");
  auto away = other.requestsTo("/elsewhere");
  ASSERT_EQ(away.size(), 1u);
  // Crossing to another origin drops Authorization but keeps other default headers.
  EXPECT_FALSE(away[0].hasHeader("authorization"));
  EXPECT_EQ(away[0].header("x-extra"), "1");
  // A same-origin redirect keeps Authorization.
  EXPECT_EQ(server.requestsTo("/same").at(0).header("authorization"), "Bearer abc");

  // An https answer that redirects to plain http.
  tls().on("GET", "/down", Route::redirect(302, server.baseUrl() + "/same"));
  HttpClient secure(options(QString::fromStdString(tls().baseUrl())));
  server.clearRequests();
  try {
    runTask(secure.get("/down"));
    FAIL() << "no error";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportError::Kind::tooManyRedirects);
  }
  // The downgrade is refused before any request reaches the http server.
  EXPECT_TRUE(server.requests().empty());
}

// A 307/308, and a 301/302 of anything but a POST, keeps method and body: to another origin
// that would hand it a password or code.
TEST_F(HttpClientTest, ABodyIsNeverRedirectedToAnotherOrigin) {
  FixtureServer other;
  other.on("POST", "/collect", Route::json(200, {{"ok", true}}));
  other.on("GET", "/collect", Route::json(200, {{"ok", true}}));
  auto o = options();
  o.requestHook = [](const QUrl&) {};
  HttpClient client(o);
  for (int status : {307, 308}) {
    SCOPED_TRACE(status);
    server.on("POST", "/login", Route::redirect(status, other.baseUrl() + "/collect"));
    try {
      runTask(client.post("/login", nlohmann::json{{"password", "secret"}}));
      FAIL() << "no error";
    } catch (const TransportError& e) {
      // A body-carrying request redirected to another origin is refused with invalidAddress.
      EXPECT_EQ(e.kind(), TransportError::Kind::invalidAddress);
    }
    server.on("POST", "/upload", Route::redirect(status, other.baseUrl() + "/collect"));
    // Multipart uploads are refused the same way.
    EXPECT_THROW(runTask(client.postMultipart("/upload", {"file", "a.png", "x", "image/png"})),
                 TransportError);
  }
  // A 301/302 rewrites only a POST: a PATCH or DELETE keeps its body as on a 307/308.
  for (int status : {301, 302}) {
    SCOPED_TRACE(status);
    server.on("PATCH", "/profile", Route::redirect(status, other.baseUrl() + "/collect"));
    server.on("DELETE", "/account", Route::redirect(status, other.baseUrl() + "/collect"));
    try {
      runTask(client.patch("/profile", nlohmann::json{{"password", "secret"}}));
      FAIL() << "no error";
    } catch (const TransportError& e) {
      EXPECT_EQ(e.kind(), TransportError::Kind::invalidAddress);
    }
    EXPECT_THROW(runTask(client.del("/account", nlohmann::json{{"code", "123456"}})),
                 TransportError);
  }
  EXPECT_TRUE(other.requests().empty());

  // A body-less request and a 303 (which drops the body) still follow across origins.
  server.on("GET", "/moved", Route::redirect(307, other.baseUrl() + "/collect"));
  EXPECT_EQ(runTask(client.get("/moved")).status, 200);
  server.on("POST", "/done", Route::redirect(303, other.baseUrl() + "/collect"));
  EXPECT_EQ(runTask(client.post("/done", nlohmann::json{{"password", "secret"}})).status, 200);
  // Everything that did reach the other origin came without a body.
  for (const auto& request : other.requests()) EXPECT_TRUE(request.body.empty());
}

TEST_F(HttpClientTest, RedirectsRewriteTheMethodOnlyWhereHttpSaysSo) {
  struct Case {
    int status;
    std::string method;
    bool bodyKept;
  };
  // A POST redirected by 301, 302 or 303 becomes a GET without body or content-type; 307 and 308
  // keep the POST and its body.
  const std::vector<Case> cases{
      {301, "GET", false}, {302, "GET", false}, {303, "GET", false},
      {307, "POST", true}, {308, "POST", true},
  };
  auto o = options();
  o.requestHook = [](const QUrl&) {};
  HttpClient client(o);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    server.clearRequests();
    server.on("POST", "/send", Route::redirect(c.status, "/landed"));
    // The landing route exists only for the expected method, so a request with the wrong method
    // would not be answered with 200.
    server.on(c.method, "/landed", Route::json(200, {{"ok", true}}));
    Response r = runTask(client.post("/send", nlohmann::json{{"k", "v"}}));
    EXPECT_EQ(r.status, 200);
    auto landed = server.requestsTo("/landed");
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].method, c.method);
    if (c.bodyKept) {
      EXPECT_EQ(landed[0].jsonBody(), (nlohmann::json{{"k", "v"}}));
    } else {
      EXPECT_TRUE(landed[0].body.empty());
      EXPECT_FALSE(landed[0].hasHeader("content-type"));
    }
  }

  // Within the origin a PATCH keeps its method and body on a 301/302.
  for (int status : {301, 302}) {
    SCOPED_TRACE(status);
    server.clearRequests();
    server.on("PATCH", "/edit", Route::redirect(status, "/edited"));
    server.on("PATCH", "/edited", Route::json(200, {{"ok", true}}));
    EXPECT_EQ(runTask(client.patch("/edit", nlohmann::json{{"k", "v"}})).status, 200);
    auto edited = server.requestsTo("/edited");
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].jsonBody(), (nlohmann::json{{"k", "v"}}));
  }

  server.on("POST", "/upload-moved", Route::redirect(308, "/upload"));
  server.on("POST", "/upload", Route::json(200, {{"attachment_id", 5}}));
  // The length 8 is passed explicitly because the bytes contain a NUL.
  QByteArray bytes("\x89PNG\r\n\x00\x01", 8);
  EXPECT_EQ(
      runTask(client.postMultipart("/upload-moved", {"file", "a.png", bytes, "image/png"})).status,
      200);
  auto uploaded = server.requestsTo("/upload");
  ASSERT_EQ(uploaded.size(), 1u);
  ASSERT_EQ(uploaded[0].files.size(), 1u);
  EXPECT_EQ(uploaded[0].files[0].content, bytes.toStdString());
}

TEST_F(HttpClientTest, UploadsOneMultipartFilePart) {
  server.on("POST", "/upload", Route::json(200, {{"attachment_id", 5}}));
  HttpClient client(options());
  QByteArray bytes("\x89PNG\r\n\x00\x01", 8);
  runTask(client.postMultipart("/upload", {"file", "shot.png", bytes, "image/png"}));
  // An empty content type, and a file name holding a quote, a carriage return and a line feed.
  runTask(client.postMultipart("/upload", {"file", "a\"b\r\n.bin", bytes, ""}));
  auto recorded = server.requestsTo("/upload");
  ASSERT_EQ(recorded.size(), 2u);
  ASSERT_EQ(recorded[0].files.size(), 1u);
  EXPECT_NE(recorded[0].header("content-type").find("multipart/form-data"), std::string::npos);
  EXPECT_EQ(recorded[0].files[0].name, "file");
  EXPECT_EQ(recorded[0].files[0].fileName, "shot.png");
  EXPECT_EQ(recorded[0].files[0].contentType, "image/png");
  EXPECT_EQ(recorded[0].files[0].content, bytes.toStdString());
  ASSERT_EQ(recorded[1].files.size(), 1u);
  // Each of those three characters becomes one underscore.
  EXPECT_EQ(recorded[1].files[0].fileName, "a_b__.bin");
  // A missing content type is sent as application/octet-stream.
  EXPECT_EQ(recorded[1].files[0].contentType, "application/octet-stream");
}

TEST_F(HttpClientTest, DownloadsToAFileWithProgressOverHttps) {
  FixtureServer& tls = HttpClientTest::tls();
  std::string payload(300000, 'z');
  tls.on("GET", "/file.exe", Route::text(200, payload, "application/octet-stream"));
  // The download goes through a redirect on the https server before reaching the file.
  tls.on("GET", "/hop", Route::redirect(302, tls.baseUrl() + "/file.exe"));
  QTemporaryDir dir;
  QString target = dir.filePath(QStringLiteral("out.part"));
  HttpClient client(options(QString::fromStdString(tls.baseUrl())));
  int64_t lastReceived = 0;
  int64_t lastTotal = 0;
  Response r =
      runTask(client.download(QStringLiteral("/hop"), target, [&](int64_t got, int64_t all) {
        lastReceived = got;
        lastTotal = all;
      }));
  EXPECT_EQ(r.status, 200);
  // A download writes to the file and leaves the response body empty.
  EXPECT_TRUE(r.body.empty());
  // The final progress report gives the full size both as received and as total.
  EXPECT_EQ(lastReceived, static_cast<int64_t>(payload.size()));
  EXPECT_EQ(lastTotal, static_cast<int64_t>(payload.size()));
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), payload);
}

TEST_F(HttpClientTest, DownloadProgressOfAnUnannouncedSizeHasANegativeTotal) {
  Route unsized = Route::text(200, std::string(200000, 'u'), "application/octet-stream");
  // Chunked encoding sends no Content-Length, so the total is unknown.
  unsized.chunked = true;
  server.on("GET", "/unsized", unsized);
  QTemporaryDir dir;
  QString target = dir.filePath(QStringLiteral("out.bin"));
  HttpClient client(options());
  std::vector<std::pair<int64_t, int64_t>> progress;
  Response r =
      runTask(client.download(QStringLiteral("/unsized"), target,
                              [&](int64_t got, int64_t all) { progress.emplace_back(got, all); }));
  EXPECT_EQ(r.status, 200);
  EXPECT_FALSE(r.header("content-length").has_value());
  ASSERT_FALSE(progress.empty());
  // Every report of an unannounced size carries a negative total.
  for (const auto& [got, all] : progress) EXPECT_LT(all, 0) << got;
  EXPECT_EQ(progress.back().first, 200000);
  EXPECT_EQ(QFileInfo(target).size(), 200000);
}

TEST(PathSegmentTest, EscapesEverythingThatCouldChangeThePath) {
  EXPECT_EQ(pathSegment("abc-123_x.y~"), QStringLiteral("abc-123_x.y~"));
  // Slash, question mark and hash are percent-encoded, so ".." stays inside one segment and cannot
  // step up the path.
  EXPECT_EQ(pathSegment("../a/b?c#d"), QStringLiteral("..%2Fa%2Fb%3Fc%23d"));
}

}  // namespace
}  // namespace kivo::http
