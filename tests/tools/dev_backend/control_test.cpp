/*
 * Exercises the dev backend's control surface: /dev routes accept only loopback Host names and
 * same-site or explicitly marked callers, faults and switches set over them shape later answers
 * until cleared, the request log leaves them out, and the signed update manifest and installer are
 * checked over plain HTTP, HTTPS and as a tampered copy, along with a stop that cuts delayed
 * answers short.
 */
#include <sodium.h>

#include <httplib.h>

#include <QFile>
#include <QTemporaryDir>

#include <thread>

#include "app/core/update/update_service.h"
#include "tests/support/fixture_server.h"
#include "tests/tools/dev_backend/dev_backend_fixture.h"

namespace kivo::devbackendtest {
namespace {

using nlohmann::ordered_json;

// A page whose name was rebound to 127.0.0.1 sends its own name as Host: the control routes
// refuse it, the client's own routes do not care.
TEST_F(DevBackendTest, ControlRoutesAnswerOnlyLoopbackHostNames) {
  httplib::Client client("127.0.0.1", backend.port());
  // Loopback names are matched without regard to case, with or without a port, and IPv6 in
  // brackets.
  const std::vector<std::string> loopback = {"127.0.0.1", "localhost", "LOCALHOST:80", "[::1]",
                                             "127.0.0.1:" + std::to_string(backend.port())};
  for (const std::string& host : loopback) {
    auto answer = client.Get("/dev/state", {{"Host", host}});
    ASSERT_TRUE(answer) << host;
    EXPECT_EQ(answer->status, 200) << host;
  }
  // Look-alikes must fail: other names, a loopback address as a prefix, a trailing dot, a bad
  // bracket or port, and an empty Host.
  for (const char* host : {"rebound.example", "rebound.example:18080", "127.0.0.1.evil.example",
                           "localhost.", "[::1]x", "127.0.0.1:x", ""}) {
    auto answer = client.Post("/dev/reset", {{"Host", host}}, "", "application/json");
    ASSERT_TRUE(answer) << host;
    EXPECT_EQ(answer->status, 403) << host;
    // Reads are refused for these hosts as well, not only changes.
    EXPECT_EQ(client.Get("/dev/state", {{"Host", host}})->status, 403) << host;
  }
  auto health = client.Get("/api/health", {{"Host", "rebound.example"}});
  ASSERT_TRUE(health);
  // The client's API route is not refused for the same foreign Host.
  EXPECT_NE(health->status, 403);
}

// A page of another site may have the browser send a form or a simple request to the loopback
// address; only the backend's own pages (their Origin) and callers that add the control header
// change anything.
TEST_F(DevBackendTest, ControlRoutesRefuseABlindCrossSiteRequest) {
  httplib::Client client("127.0.0.1", backend.port());
  // The page's own origin must match scheme, host and port exactly.
  const std::string own = "http://127.0.0.1:" + std::to_string(backend.port());
  // A real OAuth nonce, so the confirm case targets a page that would otherwise act.
  const std::string oauthNonce = runTask(api->oauthStart("google")).nonce;
  struct Case {
    std::string method;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  // Changes need the exact own Origin or the control header; a missing, foreign, null, other-port
  // or rebound origin is refused, while a plain GET of the switches is allowed.
  const std::vector<Case> cases{
      {"POST", "/dev/switches", {}, 403},
      {"POST", "/dev/switches", {{"Origin", "http://evil.example"}}, 403},
      {"POST", "/dev/switches", {{"Origin", "null"}}, 403},
      {"POST", "/dev/switches", {{"Origin", "http://127.0.0.1"}}, 403},  // another port
      {"POST", "/dev/switches", {{"Origin", "http://rebound.example:" +
                                                std::to_string(backend.port())}}, 403},
      {"DELETE", "/dev/faults", {}, 403},
      {"POST", "/dev/confirm/" + oauthNonce, {{"Origin", "http://evil.example"}}, 403},
      {"POST", "/dev/reset", {{"Origin", "http://evil.example"}}, 403},
      {"GET", "/dev/switches", {}, 200},
      {"POST", "/dev/switches", {{"Origin", own}}, 200},
      {"POST", "/dev/switches", {{devbackend::kControlHeader, "1"}}, 200},
      {"DELETE", "/dev/faults", {{devbackend::kControlHeader, "1"}}, 200},
  };
  // Sent as text/plain, a type a cross-site page can post without a preflight, so refusal cannot
  // rest on the content type.
  const std::string body = R"({"update_available":true})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path + " " +
                 (c.headers.empty() ? "" : c.headers.begin()->second));
    auto answer = c.method == "GET"      ? client.Get(c.path, c.headers)
                  : c.method == "DELETE" ? client.Delete(c.path, c.headers)
                                         : client.Post(c.path, c.headers, body, "text/plain");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(ordered_json::parse(answer->body)["detail"], "Запрос другого сайта отклонён");
      // A refusal must change nothing: the switch that the body would set still reads false.
      EXPECT_EQ(ordered_json::parse(client.Get("/dev/switches")->body)["update_available"], false);
    }
  }
  EXPECT_EQ(runTask(api->oauthPoll(oauthNonce)), std::nullopt) << "the refused form confirmed";
  // The client's own routes are not the control routes' business.
  auto login = client.Post("/api/auth/login", {{"Origin", "http://evil.example"}},
                           R"({"login":"active","password":"active123"})", "application/json");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
}

TEST_F(DevBackendTest, FaultsSetOverTheControlRouteApplyUntilCleared) {
  signInAs("active");
  // A fault on one path answers with the given status and detail, and the client shows that detail
  // as its error.
  http::Response set = control(
      "POST", "/dev/faults",
      ordered_json{{"path", "/api/auth/me"}, {"status", 503}, {"detail", "Сервер на ремонте"}});
  ASSERT_EQ(set.status, 200);
  EXPECT_EQ(apiError(api->me()), "Сервер на ремонте");
  // Without a count the fault holds for every call until cleared.
  EXPECT_EQ(apiError(api->me()), "Сервер на ремонте");
  EXPECT_NO_THROW(runTask(api->subscription()));  // other routes are untouched

  EXPECT_EQ(control("DELETE", "/dev/faults").status, 200);
  EXPECT_EQ(runTask(api->me()).username, "active");

  // A fault by pattern, once, and a dropped answer.
  control("POST", "/dev/faults",
          ordered_json{{"path", "/api/awg/devices/{id}"}, {"status", 500}, {"times", 1}});
  // With no detail given, the fault answers with the backend's default text.
  EXPECT_EQ(apiError(api->awgRemoveDevice("x")), "Сбой, включённый на /dev");
  // The second call reaches the real route, which does not know this device.
  EXPECT_EQ(apiError(api->awgRemoveDevice("x")), "Устройство не найдено");
  control("POST", "/dev/faults", ordered_json{{"path", "/api/auth/me"}, {"drop", true}});
  // A dropped answer surfaces as a transport error, not an API error.
  EXPECT_THROW(runTask(api->me()), http::TransportError);
  backend.clearFaults();
  EXPECT_NO_THROW(runTask(api->me()));

  // A 401 by fault follows the client's session rule.
  backend.setFault("/api/subscription", Fault::error(401));
  // The client turns the faulted 401 into its session-expired message.
  EXPECT_EQ(apiError(api->subscription()), "Сессия истекла");
  backend.clearFault("/api/subscription");

  // A fault with neither status nor drop is rejected, as are an unknown switch and a non-boolean
  // value.
  EXPECT_EQ(control("POST", "/dev/faults", ordered_json{{"path", "/api/auth/me"}}).status, 400);
  EXPECT_EQ(control("POST", "/dev/switches", ordered_json{{"no_such_switch", true}}).status, 400);
  EXPECT_EQ(control("POST", "/dev/switches", ordered_json{{"update_available", "yes"}}).status,
            400);
}

TEST_F(DevBackendTest, TheRequestLogIsReadableAsJsonAndLeavesOutControlRoutes) {
  signInAs("owner");
  runTask(api->me());
  // The control request made here must not appear in the log read next.
  control("GET", "/dev/state");
  http::Response log = control("GET", "/dev/requests");
  ASSERT_TRUE(log.isJsonObject());
  const auto& requests = log.json->at("requests");
  ASSERT_EQ(requests.size(), 4u);  // health and login, health and me
  EXPECT_EQ(requests[1]["path"], "/api/auth/login");
  // The login body is logged with the account's password left out.
  EXPECT_EQ(requests[1]["body"].get<std::string>().find("owner123"), std::string::npos);
  EXPECT_EQ(requests[3]["path"], "/api/auth/me");
  // Each entry records which signed-in account made the call.
  EXPECT_EQ(requests[3]["account"], "owner");
  EXPECT_EQ(requests[3]["status"], 200);
  control("DELETE", "/dev/requests");
  // Deleting the log over the control route empties the backend's own copy.
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(DevBackendTest, UpdateManifestIsSignedWithTheDevelopmentKey) {
  // No update is offered until the switch is turned on.
  EXPECT_EQ(runTask(api->appLatestWindows()), std::nullopt);
  backend.setUpdateAvailable(true);
  auto latest = runTask(api->appLatestWindows());
  ASSERT_TRUE(latest.has_value());
  EXPECT_GT(latest->versionCode, 61);
  // The backend signs with the key the client build carries as its development update key.
  EXPECT_EQ(DevBackend::updatePublicKey(), std::string(KIVO_DEV_UPDATE_PUBLIC_KEY));
  ASSERT_TRUE(latest->sha256 && latest->sig);
  EXPECT_TRUE(verifyManifest(*latest->sha256, *latest->sig, latest->versionCode,
                             {DevBackend::updatePublicKey()}));
  // The signature covers the version code: the same digest and signature fail for another code.
  EXPECT_FALSE(verifyManifest(*latest->sha256, *latest->sig, latest->versionCode + 1,
                              {DevBackend::updatePublicKey()}));

  // The installer it names is the one whose digest it carries.
  http::Response file = control("GET", latest->url.substr(backend.baseUrl().size()));
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, DevBackend::updateInstaller());
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(file.body.data()),
                     file.body.size());
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  // The manifest's digest is the lowercase hex SHA-256 of the served installer.
  EXPECT_EQ(*latest->sha256, hex);

  // Reset turns the update offer off again.
  backend.reset();
  EXPECT_EQ(runTask(api->appLatestWindows()), std::nullopt);
}

TEST_F(DevBackendTest, TheSignedUpdateInstallsFromHttpsAndIsRefusedOverPlainHttp) {
  test::FixtureServer https(test::FixtureServer::Scheme::https);
  // The fixture server's self-signed certificate is trusted so the download can succeed over TLS.
  test::trustCertificate(https.certificatePem());
  https.on("GET", "/kivo-setup.exe",
           test::Route::text(200, DevBackend::updateInstaller(), "application/octet-stream"));
  UpdateService::Options options;
  options.trustedKeys = {std::string(KIVO_DEV_UPDATE_PUBLIC_KEY)};
  // Downloads land in the profile's temporary folder.
  options.tempDir = profile->dir.path();
  UpdateService updates(std::make_shared<ApiService>(profile->discovery, tokens),
                        std::move(options));

  backend.setUpdateAvailable(true);
  std::optional<UpdateCheck> plain = runTask(updates.check());
  ASSERT_TRUE(plain.has_value());
  try {
    // The manifest points at the backend's plain-HTTP address, and the service refuses it.
    runTask(updates.download(plain->latest));
    ADD_FAILURE() << "a plain-HTTP installer was accepted";
  } catch (const UpdateIntegrityException& e) {
    EXPECT_EQ(e.message(),
              "Обновление доступно только по незащищённому адресу — установка отменена.");
  }

  // The HTTPS server serves the same installer bytes, so the signed digest still matches.
  backend.setUpdateUrl(https.baseUrl() + "/kivo-setup.exe");
  std::optional<UpdateCheck> secure = runTask(updates.check());
  ASSERT_TRUE(secure.has_value());
  const QString installer = runTask(updates.download(secure->latest));
  QFile file(installer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), DevBackend::updateInstaller());
}

// Over TLS with its own certificate the server names itself by the host name it was given, and
// an offered build is what the manifest signs and the download serves; the tampered switch
// changes the served copy only, so the client's digest check refuses it.
TEST(DevBackendTls, OffersAGivenBuildOverHttpsAndATamperedCopyFailsTheDigest) {
  test::ensureCoreApplication();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const test::CertificateFiles certificate =
      test::writeSelfSignedCertificate(folder.path().toStdString());
  test::trustCertificate(certificate.certificatePem);
  devbackend::Options options;
  options.certificateFile = certificate.certificateFile;
  options.keyFile = certificate.keyFile;
  // The given host name, not the loopback address, appears in the base URL.
  options.hostName = "localhost";
  // Installer bytes, version name and version code of the offered build, as the checks below read
  // them back.
  options.update = devbackend::UpdateOffer{"MZ the next build\n", "1.2.9", 75};
  DevBackend backend(options);
  ASSERT_EQ(backend.baseUrl(), "https://localhost:" + std::to_string(backend.port()));

  // The first TLS connection of the process also loads the system's trust store.
  test::SignedInProfile profile(backend.baseUrl());
  UpdateService::Options updateOptions;
  updateOptions.trustedKeys = {std::string(KIVO_DEV_UPDATE_PUBLIC_KEY)};
  updateOptions.tempDir = profile.dir.path();
  UpdateService updates(std::make_shared<ApiService>(profile.discovery, profile.tokens),
                        std::move(updateOptions));
  backend.setUpdateAvailable(true);
  std::optional<UpdateCheck> check = runTask(updates.check());
  ASSERT_TRUE(check.has_value());
  EXPECT_EQ(check->latest.versionCode, 75);
  EXPECT_EQ(check->latest.version, "1.2.9");
  EXPECT_EQ(check->latest.url, backend.baseUrl() + "/downloads/kivo-setup-1.2.9.exe");
  QFile file(runTask(updates.download(check->latest)));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), "MZ the next build\n");
  file.close();

  backend.setSwitch("update_tampered", true);
  try {
    runTask(updates.download(check->latest));
    ADD_FAILURE() << "a tampered installer was accepted";
  } catch (const UpdateIntegrityException& e) {
    EXPECT_EQ(e.message(), "Контрольная сумма обновления не совпала — файл повреждён или подменён.");
  }
  // Both downloads reached the server, so the second was refused after fetching, by its digest.
  EXPECT_EQ(backend.requestsTo("/downloads/kivo-setup-1.2.9.exe").size(), 2u);
}

TEST_F(DevBackendTest, DelaysHoldTheAnswerAndStoppingCutsThemShort) {
  signInAs("active");
  backend.setFault("/api/auth/me", Fault::delayed(std::chrono::milliseconds(50)));
  EXPECT_EQ(runTask(api->me()).username, "active");  // a delay alone keeps the real answer

  backend.setFault("/api/subscription", Fault::delayed(std::chrono::minutes(10)));
  // A read timeout above the ten-minute delay keeps the client from giving up first, so only stop
  // can end the wait.
  std::thread waiting([port = backend.port()] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::minutes(11));
    client.Get("/api/subscription");
  });
  while (backend.requestsTo("/api/subscription").empty()) std::this_thread::yield();
  backend.stop();  // must not wait out the ten minutes
  // Joins once stop has ended the held request, whatever the client received.
  waiting.join();
  // A second stop on a stopped backend must return as well.
  backend.stop();
}

}  // namespace
}  // namespace kivo::devbackendtest
