/*
 * Tests the update service from manifest checks to launching the installer. Signatures are made
 * with libsodium Ed25519 keys created per test, so a manifest verifies only against the key list
 * of the service built beside it. Downloads come from a local HTTPS fixture server into a
 * temporary folder, and are judged by the file's name and content and by whether a .part file is
 * left behind. Hooks in UpdateService::Options replace the process launch, the process exit and
 * the version read, and a virtual TimeSource drives the delay before exit. The version check runs
 * against a stub ApiService that returns a fixed manifest.
 */
#include "app/core/update/update_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sodium.h>

#include "app/core/api/api_service.h"
#include "app/core/state/time_source.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using test::FixtureServer;
using test::Route;

// Each instance makes a fresh key pair; sodium_init must succeed before key generation, and
// calling it again is harmless.
struct KeyPair {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];

  KeyPair() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey, secretKey);
  }
  std::string publicBase64() const { return base64(publicKey, sizeof publicKey); }
  std::string sign(const std::string& message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secretKey);
    return base64(sig, sizeof sig);
  }
  // sodium_base64_ENCODED_LEN counts the terminating zero, so the buffer is sized with it and then
  // cut by one. For example, 3 bytes give 5, so the string ends with 4 characters.
  static std::string base64(const unsigned char* bytes, size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
  }
};

// Returns the 64 lowercase hex digits that sodium_bin2hex writes; the extra byte in the buffer
// holds its terminating zero.
std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Base64 of `size` filler bytes, used as a signature of the wrong length.
std::string rawBase64(size_t size) {
  std::string bytes(size, 'x');
  return KeyPair::base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The checksum is trimmed and lower-cased, then joined after the prefix and platform with the
// version code.
TEST(UpdateSignatureTest, CanonicalMessageNormalisesTheChecksum) {
  EXPECT_EQ(canonicalMessage("  ABCDEF0123  ", 61), "kivo-update-v1|windows|61|abcdef0123");
}

// Decoded Base64 is never longer than its text, so text.size() is enough room; `length` receives
// the real size, and any invalid character fails the test and prints the text.
std::string decodedBase64(const std::string& text) {
  std::string out(text.size(), '\0');
  size_t length = 0;
  EXPECT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0)
      << text;
  out.resize(length);
  return out;
}

std::string encodedBase64(const std::string& bytes) {
  return KeyPair::base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(UpdateSignatureTest, OnlyA64ByteSignatureByATrustedKeyOverTheCanonicalTextVerifies) {
  KeyPair trusted, stranger;
  const std::string sha(64, 'a');
  // A version code whose good signature ends in a zero byte: without its last byte it is 63
  // bytes that a verifier reading 64 from the buffer would still take for the whole signature.
  int64_t code = 7;
  // Tries up to 4096 version codes from 7 for one whose genuine signature ends in a zero byte, so
  // the truncated case below drops a zero byte. The bound keeps the loop finite, and the ASSERT_LT
  // fails the test if no such code turns up.
  while (code < 7 + 4096 && decodedBase64(trusted.sign(canonicalMessage(sha, code))).back() != 0)
    ++code;
  ASSERT_LT(code, 7 + 4096);
  const std::string good = trusted.sign(canonicalMessage(sha, code));
  const std::string goodBytes = decodedBase64(good);
  // A malformed key listed first must be skipped, not end the search for the trusted key.
  const std::vector<std::string> keys{"not a key", trusted.publicBase64()};

  EXPECT_TRUE(verifyManifest(sha, good, code, keys));
  // Spaces, a trailing newline and upper-case hex digits around otherwise valid input still
  // verify.
  EXPECT_TRUE(verifyManifest(" " + std::string(64, 'A') + " ", "  " + good + "\n", code, keys));
  struct Case {
    const char* what;
    std::string sha;
    std::string sig;
    int64_t code;
    std::vector<std::string> keys;
  };
  // Each case changes one thing from the good input: the signed text, the signer, the signature
  // length (63 or 65 bytes), its encoding, or the key list.
  const std::vector<Case> refused{
      {"other version code", sha, good, code + 1, keys},
      {"other checksum", std::string(64, 'b'), good, code, keys},
      {"untrusted signer", sha, stranger.sign(canonicalMessage(sha, code)), code, keys},
      {"good signature less its last byte", sha, encodedBase64(goodBytes.substr(0, 63)), code,
       keys},
      {"good signature and one byte more", sha, encodedBase64(goodBytes + 'x'), code, keys},
      {"not Base64", sha, "%%%not-base64%%%", code, keys},
      {"empty", sha, "", code, keys},
      {"no trusted key", sha, good, code, {}},
  };
  for (const auto& c : refused)
    EXPECT_FALSE(verifyManifest(c.sha, c.sig, c.code, c.keys)) << c.what;
}

// A damaged key in the build would refuse every update without a word; each shipped key is
// canonical Base64 of a 32-byte Ed25519 point of full order.
TEST(UpdateSignatureTest, TheShippedKeysAreValidPublicKeys) {
  ASSERT_GE(sodium_init(), 0);
  ASSERT_FALSE(trustedUpdateKeys().empty());
  // The default Options carry the same list, so a service built without keys still checks against
  // them.
  EXPECT_EQ(UpdateService::Options{}.trustedKeys, trustedUpdateKeys());
  for (const std::string& key : trustedUpdateKeys()) {
    SCOPED_TRACE(key);
    const std::string bytes = decodedBase64(key);
    ASSERT_EQ(bytes.size(), size_t{crypto_sign_PUBLICKEYBYTES});
    EXPECT_EQ(encodedBase64(bytes), key);
    unsigned char curve[crypto_scalarmult_curve25519_BYTES];
    EXPECT_EQ(crypto_sign_ed25519_pk_to_curve25519(
                  curve, reinterpret_cast<const unsigned char*>(bytes.data())),
              0);
  }
}

// insecureHop returns nothing for https and an error object carrying the user-facing refusal text
// for plain http.
TEST(UpdateSignatureTest, InsecureHopAcceptsOnlyHttps) {
  EXPECT_FALSE(UpdateService::insecureHop(QUrl("https://example.test/a")));
  auto refusal = UpdateService::insecureHop(QUrl("http://example.test/a"));
  ASSERT_TRUE(refusal);
  EXPECT_STREQ(refusal->what(),
               "Загрузка обновления перенаправлена на незащищённый адрес — отменено.");
}

// One HTTPS fixture server is shared by the suite, and its certificate is trusted for the process;
// each test gets its own key, temporary folder and service.
class UpdateDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::ensureCoreApplication();
    https = new FixtureServer(FixtureServer::Scheme::https);
    test::trustCertificate(https->certificatePem());
  }
  static void TearDownTestSuite() {
    delete https;
    https = nullptr;
  }

  UpdateDownloadTest() {
    UpdateService::Options options;
    options.trustedKeys = {key.publicBase64()};
    options.tempDir = temp.path();
    service = std::make_unique<UpdateService>(nullptr, std::move(options));
    // Clears the recorded requests, so the request checks see only the current test.
    https->clearRequests();
    https->on("GET", "/installer", Route::text(200, installer, "application/octet-stream"));
  }

  // The version code 62 matches the kivo-62.exe target name. The checksum is signed before it is
  // moved into the manifest, so that order matters.
  LatestApp manifest(const std::string& path, std::string sha) const {
    LatestApp latest;
    latest.versionCode = 62;
    latest.url = https->baseUrl() + path;
    latest.sig = key.sign(canonicalMessage(sha, latest.versionCode));
    latest.sha256 = std::move(sha);
    return latest;
  }
  QString target() const { return temp.path() + "/kivo-62.exe"; }

  // Returns the message of an UpdateIntegrityException, or "no refusal" if the download succeeds;
  // any other exception escapes and fails the test.
  std::string refusalOf(const LatestApp& latest) {
    try {
      test::runTask(service->download(latest));
    } catch (const UpdateIntegrityException& e) {
      return e.what();
    }
    return "no refusal";
  }

  static inline FixtureServer* https = nullptr;
  const std::string installer = std::string(200000, 'z') + "installer";
  KeyPair key;
  QTemporaryDir temp;
  std::unique_ptr<UpdateService> service;
};

TEST_F(UpdateDownloadTest, SignedManifestDownloadsUnderTheTargetNameAfterClearingOldFiles) {
  // Old files under both names are created first, so the test shows they are replaced or removed.
  for (const QString& stale : {target(), target() + ".part"}) {
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }
  std::vector<std::pair<int64_t, int64_t>> progress;
  // The checksum is padded with spaces and upper-cased, to show it is normalised before it is
  // compared.
  const QString path = test::runTask(service->download(
      manifest("/installer",
               "  " + QString::fromStdString(sha256Hex(installer)).toUpper().toStdString()),
      [&](int64_t received, int64_t total) { progress.emplace_back(received, total); }));

  EXPECT_EQ(path, target());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), installer);
  EXPECT_FALSE(QFile::exists(target() + ".part"));
  ASSERT_FALSE(progress.empty());
  // The last progress call reports every byte of the installer as received.
  EXPECT_EQ(progress.back().first, static_cast<int64_t>(installer.size()));
}

TEST_F(UpdateDownloadTest, ManifestChecksRefuseInOrderWithTheirMessages) {
  const std::string sha = sha256Hex(installer);
  const std::string unsignedSum =
      "Обновление не подписано контрольной суммой — установка отменена.";
  const std::string insecure =
      "Обновление доступно только по незащищённому адресу — установка отменена.";
  const std::string badSig = "Подпись обновления недействительна — установка отменена.";

  // This manifest also has a plain http URL, yet the checksum message wins, so the checksum check
  // comes before the URL check.
  auto shortSum = manifest("/installer", sha.substr(1));
  shortSum.url = "http://127.0.0.1:1/installer";
  EXPECT_EQ(refusalOf(shortSum), unsignedSum);
  auto notHex = manifest("/installer", "g" + sha.substr(1));
  EXPECT_EQ(refusalOf(notHex), unsignedSum);
  auto noSum = manifest("/installer", sha);
  noSum.sha256.reset();
  EXPECT_EQ(refusalOf(noSum), unsignedSum);

  auto upperScheme = manifest("/installer", sha);
  upperScheme.url = "HTTPS://127.0.0.1:" + std::to_string(https->port()) + "/installer";
  // Even an upper-case HTTPS scheme on the fixture server's own port is refused as insecure.
  EXPECT_EQ(refusalOf(upperScheme), insecure);

  auto wrongSig = manifest("/installer", sha);
  // 65 bytes of valid Base64 that is not a signature.
  wrongSig.sig = rawBase64(65);
  EXPECT_EQ(refusalOf(wrongSig), badSig);
  auto noSig = manifest("/installer", sha);
  noSig.sig.reset();
  EXPECT_EQ(refusalOf(noSig), badSig);
  // No refusal made any request, so every manifest check happens before the network is used.
  EXPECT_TRUE(https->requestsTo("/installer").empty());
}

TEST_F(UpdateDownloadTest, RedirectToPlainHttpIsRefusedAndInstallsNothing) {
  FixtureServer plain;
  plain.on("GET", "/installer", Route::text(200, installer, "application/octet-stream"));
  // The chain runs from /via-https (307) to /to-http (302) and then to the plain server; the hop
  // to http is refused before it is followed.
  https->on("GET", "/to-http", Route::redirect(302, plain.baseUrl() + "/installer"));
  https->on("GET", "/via-https", Route::redirect(307, "/to-http"));
  EXPECT_EQ(refusalOf(manifest("/via-https", sha256Hex(installer))),
            "Загрузка обновления перенаправлена на незащищённый адрес — отменено.");
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_FALSE(QFile::exists(target()));
}

// Routes /hop1 to /hop6 each redirect to the next one, and /hop7 serves the file. Starting at
// /hop2 takes 5 redirects, which is allowed; starting at /hop1 takes 6, which is refused.
TEST_F(UpdateDownloadTest, FiveRedirectsAreFollowedAndASixthFailsInTheClient) {
  for (int i = 1; i <= 6; ++i) {
    Route hop = Route::redirect(302, https->baseUrl() + "/hop" + std::to_string(i + 1));
    hop.body = "redirect page " + std::to_string(i);
    https->on("GET", "/hop" + std::to_string(i), hop);
  }
  Route unsized = Route::text(200, installer, "application/octet-stream");
  // A chunked answer has no length, so every progress call must report a negative total.
  unsized.chunked = true;
  https->on("GET", "/hop7", unsized);
  std::vector<std::pair<int64_t, int64_t>> progress;
  EXPECT_EQ(test::runTask(service->download(
                manifest("/hop2", sha256Hex(installer)),
                [&](int64_t received, int64_t total) { progress.emplace_back(received, total); })),
            target());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, static_cast<int64_t>(installer.size()));
  for (const auto& [received, total] : progress) EXPECT_LT(total, 0) << received;

  // Removed so that the absence check after the second download means something.
  QFile::remove(target());
  try {
    test::runTask(service->download(manifest("/hop1", sha256Hex(installer))));
    FAIL() << "no error";
  } catch (const http::TransportError& e) {
    EXPECT_EQ(e.kind(), http::TransportError::Kind::tooManyRedirects);
  }
  // Only the first download reached /hop7, so the second one failed before the end of the chain.
  EXPECT_EQ(https->requestsTo("/hop7").size(), 1u);
  EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(UpdateDownloadTest, DigestMismatchDeletesThePartFile) {
  // An all-zero checksum cannot match, so the downloaded .part file must be deleted and nothing is
  // left under the target name.
  EXPECT_EQ(refusalOf(manifest("/installer", std::string(64, '0'))),
            "Контрольная сумма обновления не совпала — файл повреждён или подменён.");
  EXPECT_FALSE(QFile::exists(target() + ".part"));
  EXPECT_FALSE(QFile::exists(target()));
}

// A 404 fails as a transport error, not as an integrity refusal, and writes no file.
TEST_F(UpdateDownloadTest, ANon2xxAnswerFailsAsAClientError) {
  https->on("GET", "/missing", Route::text(404, "gone"));
  EXPECT_THROW(test::runTask(service->download(manifest("/missing", sha256Hex(installer)))),
               http::TransportError);
  EXPECT_FALSE(QFile::exists(target()));
}

TEST(UpdateInstallTest, StartsTheInstallerSilentlyThenExitsWithZeroAfter400Ms) {
  // The fixed virtual clock installed here drives the delay before exit; it is reset at the end
  // because it is process-wide.
  VirtualTimeSource time(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  TimeSource::setCurrent(&time);
  std::vector<std::pair<QString, QStringList>> started;
  std::vector<int> exits;
  UpdateService::Options options;
  options.startDetached = [&](const QString& program, const QStringList& arguments) {
    started.emplace_back(program, arguments);
    return true;
  };
  options.exitProcess = [&](int code) { exits.push_back(code); };
  UpdateService service(nullptr, std::move(options));

  // The task is kept so the coroutine survives until its timer fires. The launch happens at once,
  // but the exit waits for the virtual clock.
  auto task = service.install("/tmp/kivo-62.exe");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "/tmp/kivo-62.exe");
  EXPECT_EQ(started[0].second, (QStringList{"/SILENT", "/NOCANCEL"}));
  // At 399 ms nothing has exited; 1 ms more reaches 400 and the process exits with code 0, once.
  time.advance(std::chrono::milliseconds(399));
  EXPECT_TRUE(exits.empty());
  time.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(exits, std::vector<int>{0});
  TimeSource::setCurrent(nullptr);
}

TEST(UpdateInstallTest, AnInstallerThatCannotStartIsReportedAndTheAppStays) {
  std::vector<int> exits;
  UpdateService::Options options;
  options.startDetached = [](const QString&, const QStringList&) { return false; };
  options.exitProcess = [&](int code) { exits.push_back(code); };
  UpdateService service(nullptr, std::move(options));
  // A launch that returns false throws and never calls the exit hook.
  EXPECT_THROW(test::runTask(service.install("/nowhere/kivo-62.exe")), std::runtime_error);
  EXPECT_TRUE(exits.empty());
}

TEST(UpdateSha256Test, StreamsTheFileIntoLowercaseHex) {
  QTemporaryDir dir;
  QFile file(dir.path() + "/abc");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("abc");
  file.close();
  // The expected value is the well-known SHA-256 of "abc"; a missing file throws instead of
  // returning a digest.
  EXPECT_EQ(UpdateService::_sha256(file.fileName()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_THROW(UpdateService::_sha256(dir.path() + "/missing"), std::runtime_error);
}

// Stub API that answers the latest-version call with a fixed manifest; the base is built with null
// dependencies.
class FixedLatestApi : public ApiService {
 public:
  explicit FixedLatestApi(std::optional<LatestApp> latest)
      : ApiService(nullptr, nullptr), _latest(std::move(latest)) {}
  QCoro::Task<std::optional<LatestApp>> appLatestWindows() override {
    std::optional<LatestApp> answer = _latest;  // QCoro moves from a co_returned lvalue
    co_return answer;
  }

 private:
  std::optional<LatestApp> _latest;
};

TEST(UpdateCheckTest, OffersOnlyAUsableManifestWithTheRunningVersion) {
  LatestApp usable;
  usable.versionCode = 62;
  usable.url = "https://downloads.test/kivo.exe";
  // The product version is split at '+': "1.2.8+61" gives version 1.2.8 and build 61. The
  // manifest's code 62 is above 61, so an update is offered and isNewer holds.
  auto checkWith = [](std::optional<LatestApp> latest, std::string productVersion) {
    UpdateService::Options options;
    options.readVersion = [productVersion]() -> std::optional<AppVersionInfo> {
      return AppVersionInfo{productVersion, "com.kivo", "kivo"};
    };
    UpdateService service(std::make_shared<FixedLatestApi>(std::move(latest)), options);
    return test::runTask(service.check());
  };

  auto offered = checkWith(usable, "1.2.8+61");
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->currentVersion, "1.2.8");
  EXPECT_EQ(offered->currentBuild, 61);
  EXPECT_TRUE(offered->isNewer());

  auto oddBuild = checkWith(usable, "1.2.8+6x");
  ASSERT_TRUE(oddBuild);
  // A build part that is not a number ("6x") reads as 0, and an update is still offered.
  EXPECT_EQ(oddBuild->currentBuild, 0);

  auto zero = usable;
  zero.versionCode = 0;
  auto noUrl = usable;
  noUrl.url.clear();
  // A zero version code, an empty URL or no manifest at all yields no offer.
  EXPECT_FALSE(checkWith(zero, "1.2.8+61"));
  EXPECT_FALSE(checkWith(noUrl, "1.2.8+61"));
  EXPECT_FALSE(checkWith(std::nullopt, "1.2.8+61"));
  // When the running build equals the manifest's code, an offer is still returned but isNewer is
  // false.
  EXPECT_FALSE(checkWith(usable, "1.2.8+62")->isNewer());
}

}  // namespace
}  // namespace kivo
