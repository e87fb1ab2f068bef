/*
 * These tests cover the update path. A manifest carries a version code, a URL, a SHA-256 checksum
 * and an Ed25519 signature over a canonical text, and verifyManifest checks that signature against
 * the trusted keys. check() turns the server's latest manifest into an offer only when it is newer
 * than the running build. download() validates the manifest before fetching it over HTTPS into a
 * fresh private folder, then verifies the digest, and install() starts the held file with a
 * minimal environment and exits. A fixture HTTPS server, a per-test key pair and injected start,
 * exit and version callbacks let each test observe requests, leftover files, starts and exits
 * without launching anything.
 */
#include "app/core/update/update_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <sodium.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "app/core/api/api_service.h"
#include "app/core/state/time_source.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using test::FixtureServer;
using test::Route;

// Each instance gets a fresh libsodium Ed25519 key pair. In the download tests the fixture's key
// is the only trusted one, so the manifests it signs pass.
struct KeyPair {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];

  KeyPair() {
    // sodium_init returns 0, or 1 when it was already initialised, on success and -1 on failure,
    // hence the check for at least 0.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey, secretKey);
  }
  std::string publicBase64() const { return base64(publicKey, sizeof publicKey); }
  // Produces a detached signature over the message bytes, returned as padded standard Base64 in
  // the same form as a manifest's sig field.
  std::string sign(const std::string& message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secretKey);
    return base64(sig, sizeof sig);
  }
  static std::string base64(const unsigned char* bytes, size_t size) {
    // The encoded length includes the terminating NUL, which is trimmed after encoding. Example:
    // 32 key bytes give a buffer of 45, leaving 44 characters.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
  }
};

// Produces a lowercase hex digest: the 32 digest bytes become 64 characters plus the NUL that
// sodium_bin2hex writes, which the conversion to std::string stops at.
std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Builds valid Base64 of size filler bytes; with 65 this is well-formed text whose decoded length
// cannot be a signature's.
std::string rawBase64(size_t size) {
  std::string bytes(size, 'x');
  return KeyPair::base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(UpdateSignatureTest, CanonicalMessageNormalisesTheChecksum) {
  // The blanks around the checksum are trimmed and its hex lowercased before the prefix, platform,
  // version code and checksum are joined with bars.
  EXPECT_EQ(canonicalMessage("  ABCDEF0123  ", 61), "kivo-update-v1|windows|61|abcdef0123");
}

// Decodes strict Base64 into a buffer as long as the input, which is always enough because
// decoding shrinks the data; length receives the real byte count.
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
  // Version codes are tried from 7 onward until the signature's last byte is zero; the assertion
  // below stops the test if none is found within 4096 codes.
  while (code < 7 + 4096 && decodedBase64(trusted.sign(canonicalMessage(sha, code))).back() != 0)
    ++code;
  ASSERT_LT(code, 7 + 4096);
  const std::string good = trusted.sign(canonicalMessage(sha, code));
  const std::string goodBytes = decodedBase64(good);
  // The unparsable first key must be skipped, not end the check, so that the trusted second key
  // can still verify.
  const std::vector<std::string> keys{"not a key", trusted.publicBase64()};

  EXPECT_TRUE(verifyManifest(sha, good, code, keys));
  // Blanks around both fields and an uppercase checksum are accepted, because both sides normalise
  // through canonicalMessage.
  EXPECT_TRUE(verifyManifest(" " + std::string(64, 'A') + " ", "  " + good + "\n", code, keys));
  struct Case {
    const char* what;
    std::string sha;
    std::string sig;
    int64_t code;
    std::vector<std::string> keys;
  };
  // Each case changes a single thing from the good input. The byte-short and byte-long signatures
  // show that only exactly 64 decoded bytes can verify.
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
  // Default Options trust exactly the built-in keys, so a service built without setting
  // trustedKeys uses the shipped ones.
  EXPECT_EQ(UpdateService::Options{}.trustedKeys, trustedUpdateKeys());
  for (const std::string& key : trustedUpdateKeys()) {
    SCOPED_TRACE(key);
    const std::string bytes = decodedBase64(key);
    ASSERT_EQ(bytes.size(), size_t{crypto_sign_PUBLICKEYBYTES});
    // Re-encoding must give back the same text, so no shipped key carries stray padding bits or
    // blanks.
    EXPECT_EQ(encodedBase64(bytes), key);
    unsigned char curve[crypto_scalarmult_curve25519_BYTES];
    // A nonzero result means libsodium refused to treat the bytes as a valid Ed25519 public key
    // point.
    EXPECT_EQ(crypto_sign_ed25519_pk_to_curve25519(
                  curve, reinterpret_cast<const unsigned char*>(bytes.data())),
              0);
  }
}

// The run command builds its own tree with the development key; this tree never carries it.
TEST(UpdateSignatureTest, TheTestTreeDoesNotTrustTheDevelopmentKey) {
  // KIVO_DEV_UPDATE_KEY_FILE is a path defined by the build; the trimmed first line of that file
  // is the development key.
  QFile file(QStringLiteral(KIVO_DEV_UPDATE_KEY_FILE));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string devKey = file.readLine().trimmed().toStdString();
  ASSERT_FALSE(devKey.empty());
  for (const std::string& key : trustedUpdateKeys()) EXPECT_NE(key, devKey);
}

TEST(UpdateSignatureTest, InsecureHopAcceptsOnlyHttps) {
  EXPECT_FALSE(UpdateService::insecureHop(QUrl("https://example.test/a")));
  // insecureHop returns nothing for HTTPS and an exception for plain HTTP; its text is the same
  // one the redirect test expects from download().
  auto refusal = UpdateService::insecureHop(QUrl("http://example.test/a"));
  ASSERT_TRUE(refusal);
  EXPECT_STREQ(refusal->what(),
               "Загрузка обновления перенаправлена на незащищённый адрес — отменено.");
}

// Tells an unset variable apart from one set to empty, so that restoring can unset it instead of
// leaving it empty.
std::optional<QByteArray> savedVariable(const char* name) {
  if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
  return qgetenv(name);
}

void restoreVariable(const char* name, const std::optional<QByteArray>& value) {
  if (value) {
    qputenv(name, *value);
  } else {
    qunsetenv(name);
  }
}

// One HTTPS fixture server serves the whole suite, with its certificate trusted once; each test
// gets a new service, temporary folder, key and route table.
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

  // Every test starts with a default service and the installer route, and the server's request log
  // is cleared so that requestsTo counts only this test's requests.
  UpdateDownloadTest() {
    makeService([](UpdateService::Options&) {});
    https->clearRequests();
    https->on("GET", "/installer", Route::text(200, installer, "application/octet-stream"));
  }

  // Builds the service with the test's key, temporary folder and recording callbacks, letting
  // adjust change any option before construction; calling it again replaces the service.
  void makeService(const std::function<void(UpdateService::Options&)>& adjust) {
    UpdateService::Options options;
    options.trustedKeys = {key.publicBase64()};
    options.tempDir = temp.path();
    // No process is started: the request is recorded, and startSucceeds decides what the service
    // is told.
    options.startDetached = [this](const UpdateService::InstallerStart& start) {
      started.push_back(start);
      return startSucceeds;
    };
    // Exits are recorded instead of ending the test process.
    options.exitProcess = [this](int code) { exits.push_back(code); };
    // The running version is read through this lambda, so changing runningVersion later affects
    // the next download or install.
    options.readVersion = [this]() -> std::optional<AppVersionInfo> {
      return AppVersionInfo{runningVersion, "com.kivo", "kivo"};
    };
    adjust(options);
    service = std::make_unique<UpdateService>(nullptr, std::move(options));
  }

  // canonicalMessage normalises sha before signing, while the manifest keeps sha exactly as
  // passed. The default version code 62 is one above the default running build, 61.
  LatestApp manifest(const std::string& path, std::string sha, int64_t versionCode = 62) const {
    LatestApp latest;
    latest.versionCode = versionCode;
    latest.url = https->baseUrl() + path;
    latest.sig = key.sign(canonicalMessage(sha, latest.versionCode));
    latest.sha256 = std::move(sha);
    return latest;
  }
  QString downloaded() { return test::runTask(service->download(manifest("/installer", sha256Hex(installer)))); }
  // What the temporary folder holds: nothing is left behind by a refused or failed download.
  QStringList leftovers() const {
    // Hidden entries count too, so a dot-named partial file left behind would show up here.
    return QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  // Returns the integrity refusal's message, or "no refusal" if the download finished; any other
  // exception propagates and fails the test.
  std::string refusalOf(const LatestApp& latest) {
    try {
      test::runTask(service->download(latest));
    } catch (const UpdateIntegrityException& e) {
      return e.what();
    }
    return "no refusal";
  }

  static inline FixtureServer* https = nullptr;
  // At 200009 bytes, the installer exceeds the 100000-byte cap used in the size test.
  const std::string installer = std::string(200000, 'z') + "installer";
  KeyPair key;
  QTemporaryDir temp;
  std::vector<UpdateService::InstallerStart> started;
  std::vector<int> exits;
  bool startSucceeds = true;
  std::string runningVersion = "1.2.8+61";
  std::unique_ptr<UpdateService> service;
};

TEST_F(UpdateDownloadTest, SignedManifestDownloadsIntoAFreshPrivateFolder) {
  std::vector<std::pair<int64_t, int64_t>> progress;
  // The checksum arrives in uppercase with leading blanks and the download still succeeds, so the
  // comparison normalises it.
  const QString path = test::runTask(service->download(
      manifest("/installer",
               "  " + QString::fromStdString(sha256Hex(installer)).toUpper().toStdString()),
      [&](int64_t received, int64_t total) { progress.emplace_back(received, total); }));

  const QFileInfo info(path);
  // The file name comes from the version code (62 gives kivo-62.exe), inside a folder named
  // kivo-update-… directly under tempDir.
  EXPECT_EQ(info.fileName(), "kivo-62.exe");
  EXPECT_EQ(QFileInfo(info.path()).path(), temp.path());
  EXPECT_TRUE(QFileInfo(info.path()).fileName().startsWith("kivo-update-"));
#ifndef _WIN32
  // On POSIX the download folder must give no permission bits to the group or to others.
  EXPECT_EQ(QFileInfo(info.path()).permissions() & (QFile::ReadOther | QFile::WriteOther |
                                                   QFile::ExeOther | QFile::ReadGroup |
                                                   QFile::WriteGroup | QFile::ExeGroup),
            QFileDevice::Permissions());
#endif
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), installer);
  ASSERT_FALSE(progress.empty());
  // The last progress report covers the whole body.
  EXPECT_EQ(progress.back().first, static_cast<int64_t>(installer.size()));

  // A second download gets a folder of another name and drops the first.
  const QString again = downloaded();
  EXPECT_NE(QFileInfo(again).path(), info.path());
  // The earlier download's folder is gone, and exactly one entry remains in tempDir.
  EXPECT_FALSE(QFileInfo::exists(info.path()));
  EXPECT_EQ(leftovers().size(), 1);
}

TEST_F(UpdateDownloadTest, ManifestChecksRefuseInOrderWithTheirMessages) {
  const std::string sha = sha256Hex(installer);
  const std::string unsignedSum =
      "Обновление не подписано контрольной суммой — установка отменена.";
  const std::string insecure =
      "Обновление доступно только по незащищённому адресу — установка отменена.";
  const std::string badSig = "Подпись обновления недействительна — установка отменена.";

  // This manifest also has a plain HTTP URL, yet the checksum message comes out, so the checksum
  // check runs before the URL check.
  auto shortSum = manifest("/installer", sha.substr(1));
  shortSum.url = "http://127.0.0.1:1/installer";
  EXPECT_EQ(refusalOf(shortSum), unsignedSum);
  auto notHex = manifest("/installer", "g" + sha.substr(1));
  EXPECT_EQ(refusalOf(notHex), unsignedSum);
  auto noSum = manifest("/installer", sha);
  noSum.sha256.reset();
  EXPECT_EQ(refusalOf(noSum), unsignedSum);

  auto upperScheme = manifest("/installer", sha);
  // An uppercase HTTPS scheme is refused as insecure, so the scheme is compared exactly as
  // written.
  upperScheme.url = "HTTPS://127.0.0.1:" + std::to_string(https->port()) + "/installer";
  EXPECT_EQ(refusalOf(upperScheme), insecure);

  auto wrongSig = manifest("/installer", sha);
  // 65 decoded bytes is valid Base64 but the wrong length for a signature.
  wrongSig.sig = rawBase64(65);
  EXPECT_EQ(refusalOf(wrongSig), badSig);
  auto noSig = manifest("/installer", sha);
  noSig.sig.reset();
  EXPECT_EQ(refusalOf(noSig), badSig);
  // None of the refused manifests caused a request to the server.
  EXPECT_TRUE(https->requestsTo("/installer").empty());
}

// A signed manifest handed to download() again later, or by another caller than the check: a
// build that is not newer than the running one, or any while that one is unknown, is refused
// before anything is fetched.
TEST_F(UpdateDownloadTest, OnlyABuildNewerThanTheKnownRunningOneDownloads) {
  const std::string notNewer = "Обновление не новее установленной версии — установка отменена.";
  struct Case {
    const char* running;
    int64_t offered;
  } cases[] = {
      {"1.2.8+62", 62}, {"1.2.9+63", 62}, {"1.2.8", 62}, {"1.2.8+6x", 62}, {"1.2.8+0", 62}};
  for (const Case& c : cases) {
    runningVersion = c.running;
    EXPECT_EQ(refusalOf(manifest("/installer", sha256Hex(installer), c.offered)), notNewer)
        << c.running;
  }
  // A version reader that returns nothing is refused as well.
  makeService([](UpdateService::Options& options) {
    options.readVersion = [] { return std::optional<AppVersionInfo>(); };
  });
  EXPECT_EQ(refusalOf(manifest("/installer", sha256Hex(installer))), notNewer);
  EXPECT_TRUE(https->requestsTo("/installer").empty());
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UpdateDownloadTest, RedirectToPlainHttpIsRefusedAndInstallsNothing) {
  FixtureServer plain;
  plain.on("GET", "/installer", Route::text(200, installer, "application/octet-stream"));
  // The chain runs /via-https, then 307 to /to-http, then 302 to the plain server; the refusal
  // must come before the plain server is contacted.
  https->on("GET", "/to-http", Route::redirect(302, plain.baseUrl() + "/installer"));
  https->on("GET", "/via-https", Route::redirect(307, "/to-http"));
  EXPECT_EQ(refusalOf(manifest("/via-https", sha256Hex(installer))),
            "Загрузка обновления перенаправлена на незащищённый адрес — отменено.");
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UpdateDownloadTest, FiveRedirectsAreFollowedAndASixthFailsInTheClient) {
  // /hop1 through /hop6 each redirect to the next with a body of their own, and /hop7 serves the
  // installer chunked without a length.
  for (int i = 1; i <= 6; ++i) {
    Route hop = Route::redirect(302, https->baseUrl() + "/hop" + std::to_string(i + 1));
    hop.body = "redirect page " + std::to_string(i);
    https->on("GET", "/hop" + std::to_string(i), hop);
  }
  Route unsized = Route::text(200, installer, "application/octet-stream");
  unsized.chunked = true;
  https->on("GET", "/hop7", unsized);
  std::vector<std::pair<int64_t, int64_t>> progress;
  // Starting at /hop2, five redirects (hop2 to hop6) lead to hop7, so the download succeeds.
  const QString path = test::runTask(service->download(
      manifest("/hop2", sha256Hex(installer)),
      [&](int64_t received, int64_t total) { progress.emplace_back(received, total); }));
  EXPECT_TRUE(path.endsWith("/kivo-62.exe"));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, static_cast<int64_t>(installer.size()));
  // A chunked body declares no size, so every progress report carries a negative total.
  for (const auto& [received, total] : progress) EXPECT_LT(total, 0) << received;

  try {
    // Starting at /hop1 takes six redirects, and the client fails with tooManyRedirects.
    test::runTask(service->download(manifest("/hop1", sha256Hex(installer))));
    FAIL() << "no error";
  } catch (const http::TransportError& e) {
    EXPECT_EQ(e.kind(), http::TransportError::Kind::tooManyRedirects);
  }
  // hop7 was reached only once, by the five-redirect download.
  EXPECT_EQ(https->requestsTo("/hop7").size(), 1u);
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UpdateDownloadTest, DigestMismatchLeavesNothing) {
  // The checksum does not match the body, so the file is refused after fetching and removed.
  EXPECT_EQ(refusalOf(manifest("/installer", std::string(64, '0'))),
            "Контрольная сумма обновления не совпала — файл повреждён или подменён.");
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UpdateDownloadTest, ANon2xxAnswerFailsAsAClientError) {
  https->on("GET", "/missing", Route::text(404, "gone"));
  // A 404 answer surfaces as a TransportError, not as an integrity refusal, and leaves no file
  // behind.
  EXPECT_THROW(test::runTask(service->download(manifest("/missing", sha256Hex(installer)))),
               http::TransportError);
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UpdateDownloadTest, AnAnswerPastTheCapOrAStalledOneEndsTheDownload) {
  // A cap below the 200009-byte body ends the download with an error whose text says the answer is
  // too large.
  makeService([](UpdateService::Options& o) { o.maxInstallerBytes = 100000; });
  try {
    downloaded();
    FAIL() << "no error";
  } catch (const http::TransportError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(leftovers().isEmpty());

  makeService([](UpdateService::Options& o) { o.stallTimeout = std::chrono::milliseconds(200); });
  Route stalled = Route::text(200, installer, "application/octet-stream");
  // The server waits 3000 ms while the stall timeout is 200 ms, so the client gives up with a
  // timeout.
  stalled.delay = std::chrono::milliseconds(3000);
  https->on("GET", "/stalled", stalled);
  try {
    test::runTask(service->download(manifest("/stalled", sha256Hex(installer))));
    FAIL() << "no error";
  } catch (const http::TransportError& e) {
    EXPECT_EQ(e.kind(), http::TransportError::Kind::timeout);
  }
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UpdateDownloadTest, StartsTheHeldInstallerSilentlyThenExitsWithZeroAfter400Ms) {
  const QString path = downloaded();
  // A virtual clock makes the exit delay exact without any real waiting.
  VirtualTimeSource time(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  TimeSource::setCurrent(&time);
  // The start has already been recorded before any advance, so install starts the installer before
  // its first suspension.
  auto task = service->install(path);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, path);
  EXPECT_EQ(started[0].arguments, (QStringList{"/SILENT", "/NOCANCEL"}));
  // At 399 ms there is still no exit; the one further millisecond reaches 400 ms and brings exit
  // code 0.
  time.advance(std::chrono::milliseconds(399));
  EXPECT_TRUE(exits.empty());
  time.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(exits, std::vector<int>{0});
  TimeSource::setCurrent(nullptr);
}

// The elevated installer unpacks the libraries it loads into its temporary folder: that is the
// private folder of the download, never the user's, and so is the folder it starts in. Nothing
// else of the user's environment reaches it (a compatibility layer, a search path).
TEST_F(UpdateDownloadTest, TheInstallerGetsItsPrivateFolderAndTheSystemEnvironmentOnly) {
  // Each variable is set to a path under temp containing "user-", so any leak shows up in the
  // started environment.
  const char* planted[] = {"TEMP", "TMP", "__COMPAT_LAYER", "PATH", "KIVO_PLANTED"};
  std::vector<std::optional<QByteArray>> saved;
  for (const char* name : planted) {
    saved.push_back(savedVariable(name));
    qputenv(name, QFile::encodeName(temp.path() + "/user-" + name));
  }
  const QString path = downloaded();
  VirtualTimeSource time(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  TimeSource::setCurrent(&time);
  auto task = service->install(path);
  // The variables are restored right after install, because the start and its environment were
  // already captured synchronously.
  for (size_t i = 0; i < saved.size(); ++i) restoreVariable(planted[i], saved[i]);
  time.advance(std::chrono::milliseconds(400));
  TimeSource::setCurrent(nullptr);
  ASSERT_EQ(started.size(), 1u);
  // Native separators, because workingFolder and TEMP are compared in that form.
  const QString folder = QDir::toNativeSeparators(QFileInfo(path).path());
  EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("kivo-update-")) << folder.toStdString();
  EXPECT_EQ(started[0].workingFolder, folder);
  const QProcessEnvironment& environment = started[0].environment;
  EXPECT_EQ(environment.value("TEMP"), folder);
  EXPECT_EQ(environment.value("TMP"), folder);
  QStringList names = environment.keys();
  names.sort(Qt::CaseInsensitive);
  // Exactly these nine names, sorted case-insensitively; nothing set in the test process's
  // environment is carried over.
  EXPECT_EQ(names, (QStringList{"ComSpec", "PATH", "PATHEXT", "PSModulePath", "SystemDrive",
                                "SystemRoot", "TEMP", "TMP", "windir"}));
  EXPECT_FALSE(environment.value("PATH").contains("user-"))
      << environment.value("PATH").toStdString();
}

// The same variables, made from the system folder, as the host's system tools get.
TEST(UpdateInstallerEnvironmentTest, ComesFromTheSystemFolderAlone) {
  // Given D:\Win\System32, SystemRoot and windir are its parent D:\Win, SystemDrive is D:, and the
  // tool paths are built beneath the system folder.
  const QProcessEnvironment environment =
      installerEnvironment("D:\\Win\\System32", "D:\\Win\\Temp\\kivo-update-1");
  EXPECT_EQ(environment.value("ComSpec"), "D:\\Win\\System32\\cmd.exe");
  EXPECT_EQ(environment.value("PATH"),
            "D:\\Win\\System32;D:\\Win;D:\\Win\\System32\\Wbem;"
            "D:\\Win\\System32\\WindowsPowerShell\\v1.0");
  EXPECT_EQ(environment.value("PSModulePath"),
            "D:\\Win\\System32\\WindowsPowerShell\\v1.0\\Modules");
  EXPECT_EQ(environment.value("SystemDrive"), "D:");
  EXPECT_EQ(environment.value("SystemRoot"), "D:\\Win");
  EXPECT_EQ(environment.value("windir"), "D:\\Win");
  EXPECT_EQ(environment.value("TEMP"), "D:\\Win\\Temp\\kivo-update-1");
}

// The running build changed, or can no longer be read, between the download and the start.
TEST_F(UpdateDownloadTest, TheInstallerStartsOnlyWhileItIsNewerThanTheRunningBuild) {
  // Each download succeeds while the running build is 61; the running build then becomes 62 or
  // loses its number, and install must throw.
  for (const char* now : {"1.2.8+62", "1.2.8"}) {
    runningVersion = "1.2.8+61";
    const QString path = downloaded();
    runningVersion = now;
    EXPECT_THROW(test::runTask(service->install(path)), std::runtime_error) << now;
  }
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(exits.empty());
}

TEST_F(UpdateDownloadTest, AnInstallerThatCannotStartIsReportedAndTheAppStays) {
  startSucceeds = false;
  // The start is attempted exactly once, its failure is thrown, and no exit follows.
  EXPECT_THROW(test::runTask(service->install(downloaded())), std::runtime_error);
  EXPECT_EQ(started.size(), 1u);
  EXPECT_TRUE(exits.empty());
}

// Another process of the same user swaps the checked file, or names a file of its own: nothing
// is started. On Windows the held handle already refuses the swap itself.
TEST_F(UpdateDownloadTest, OnlyTheCheckedFileStillInPlaceIsStarted) {
  const QString path = downloaded();
  const QString planted = temp.path() + "/planted.exe";
  {
    QFile file(planted);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("planted");
  }
  // Renaming over the downloaded file: on Windows the service's held handle blocks it, while on
  // POSIX it succeeds and install must still refuse the swapped file.
  const bool swapped = std::rename(QFile::encodeName(planted).constData(),
                                   QFile::encodeName(path).constData()) == 0;
#ifdef _WIN32
  EXPECT_FALSE(swapped);
#else
  EXPECT_TRUE(swapped);
#endif
  EXPECT_THROW(test::runTask(service->install(path)), std::runtime_error);

  // A fresh service that never downloaded planted.exe refuses to start it too.
  makeService([](UpdateService::Options&) {});
  EXPECT_THROW(test::runTask(service->install(planted)), std::runtime_error);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(exits.empty());
}

TEST(UpdateSha256Test, StreamsTheFileIntoLowercaseHex) {
  QTemporaryDir dir;
  QFile file(dir.path() + "/abc");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("abc");
  file.close();
  // _sha256 streams the file into lowercase hex, and a missing file throws runtime_error.
  EXPECT_EQ(UpdateService::_sha256(file.fileName()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_THROW(UpdateService::_sha256(dir.path() + "/missing"), std::runtime_error);
}

// An ApiService built with null constructor arguments, whose appLatestWindows returns a fixed
// manifest or nothing.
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
  // Each call builds a service with the given manifest and version string and runs check() to
  // completion.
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
  // "1.2.8+61" splits at '+' into version 1.2.8 and build 61.
  EXPECT_EQ(offered->currentVersion, "1.2.8");
  EXPECT_EQ(offered->currentBuild, 61);

  // Without the running build's number every signed manifest would be an offer.
  for (const char* unknown : {"1.2.8+6x", "1.2.8", "1.2.8+", "1.2.8+0", ""}) {
    // A non-numeric, missing, empty or zero build makes check() throw instead of returning an
    // offer.
    EXPECT_THROW(checkWith(usable, unknown), std::runtime_error) << unknown;
  }

  auto zero = usable;
  zero.versionCode = 0;
  auto noUrl = usable;
  noUrl.url.clear();
  // A zero version code, an empty URL or no manifest at all produces no offer.
  EXPECT_FALSE(checkWith(zero, "1.2.8+61"));
  EXPECT_FALSE(checkWith(noUrl, "1.2.8+61"));
  EXPECT_FALSE(checkWith(std::nullopt, "1.2.8+61"));
  // A signed manifest of the running build or an older one is no offer.
  EXPECT_FALSE(checkWith(usable, "1.2.8+62"));
  // A running build of 63 is above the offered 62, so there is no offer.
  EXPECT_FALSE(checkWith(usable, "1.2.9+63"));
}

}  // namespace
}  // namespace kivo
