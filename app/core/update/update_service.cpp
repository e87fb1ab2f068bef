/*
 * Finds, verifies, downloads and launches a signed Windows update. check asks the API for the
 * latest build and offers it only when its build number exceeds the running one. download refuses
 * a manifest unless it has a well-formed SHA-256, an https URL, a valid Ed25519 signature and a
 * newer build; it then fetches into an InstallerFile and compares the digest. The verified file
 * and its build are kept in _installer and _installerVersion, which install requires before it
 * starts the installer detached with a reduced environment and ends the process.
 */
#include "app/core/update/update_service.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sodium.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "app/core/api/api_service.h"
#include "app/core/device/device_identity.h"
#include "app/core/state/time_source.h"
#include "engine/system_environment.h"

namespace kivo {
namespace {

// User-facing refusal texts carried by UpdateIntegrityException, one for each failed check in
// download and in the redirect hook.
constexpr char kUnsignedChecksum[] =
    "Обновление не подписано контрольной суммой — установка отменена.";
constexpr char kInsecureAddress[] =
    "Обновление доступно только по незащищённому адресу — установка отменена.";
constexpr char kBadSignature[] = "Подпись обновления недействительна — установка отменена.";
constexpr char kInsecureRedirect[] =
    "Загрузка обновления перенаправлена на незащищённый адрес — отменено.";
constexpr char kDigestMismatch[] =
    "Контрольная сумма обновления не совпала — файл повреждён или подменён.";
constexpr char kNotNewer[] = "Обновление не новее установленной версии — установка отменена.";

// Strips leading and trailing whitespace. The reverse search's base() points one past the last
// non-blank, so an empty or all-blank input gives begin >= end and an empty string.
std::string trimmed(const std::string& text) {
  const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), isBlank);
  auto end = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
  return begin < end ? std::string(begin, end) : std::string();
}

// Lets digests compare regardless of case and surrounding blanks: " ABC1\n" becomes "abc1".
std::string normalisedSha256(const std::string& text) {
  std::string out = trimmed(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Exactly 64 lowercase hex digits; uppercase is rejected, so the text must pass through
// normalisedSha256 first.
bool isSha256Text(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool ensureSodium() { return sodium_init() >= 0; }

// A buffer as long as the input is always enough, since Base64 decodes to fewer bytes; 44
// characters give 32 bytes. The whole input must be consumed and no ignore set is passed, so
// trailing text or embedded whitespace is refused.
std::optional<std::string> decodeBase64(const std::string& text) {
  std::string out(text.size(), '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The system folder (System32) as the system reports it, never from the environment; the name
// the POSIX stand-in uses elsewhere.
QString systemFolder() {
#ifdef _WIN32
  // A return of 0 means failure, and MAX_PATH or more means the path did not fit the buffer.
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return QString::fromWCharArray(folder, static_cast<qsizetype>(n));
#endif
  return QStringLiteral("C:\\Windows\\System32");
}

// Hands every field of InstallerStart to a local QProcess and starts it detached, so the installer
// outlives this process; false comes back when the start fails.
bool startInstallerDetached(const UpdateService::InstallerStart& start) {
  QProcess process;
  process.setProgram(start.program);
  process.setArguments(start.arguments);
  process.setWorkingDirectory(start.workingFolder);
  process.setProcessEnvironment(start.environment);
#ifdef _WIN32
  // The elevated installer gets none of the module's handles (sockets, the held file, ...).
  process.setCreateProcessArgumentsModifier(
      [](QProcess::CreateProcessArguments* arguments) { arguments->inheritHandles = false; });
#endif
  return process.startDetached();
}

}  // namespace

// The signed text binds platform, build number and digest, so a signature for one build or file
// does not verify another. Build 42 with digest "AB12" gives "kivo-update-v1|windows|42|ab12".
std::string canonicalMessage(const std::string& sha256, int64_t versionCode) {
  return std::string("kivo-update-v1|") + "windows" + "|" + std::to_string(versionCode) + "|" +
         normalisedSha256(sha256);
}

// Tries each trusted key and accepts the first that verifies; a key that is not Base64 or not 32
// bytes is skipped instead of failing the call. The signature is trimmed before decoding, the keys
// are not. Any exception yields false, so true only ever follows a successful verification.
bool verifyManifest(const std::string& sha256, const std::string& signature, int64_t versionCode,
                    const std::vector<std::string>& trustedKeys) {
  try {
    if (!ensureSodium()) return false;
    const std::string message = canonicalMessage(sha256, versionCode);
    auto sig = decodeBase64(trimmed(signature));
    if (!sig || sig->size() != crypto_sign_BYTES) return false;
    for (const auto& key : trustedKeys) {
      auto publicKey = decodeBase64(key);
      if (!publicKey || publicKey->size() != crypto_sign_PUBLICKEYBYTES) continue;
      if (crypto_sign_verify_detached(
              reinterpret_cast<const unsigned char*>(sig->data()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(),
              reinterpret_cast<const unsigned char*>(publicKey->data())) == 0) {
        return true;
      }
    }
  } catch (...) {
  }
  return false;
}

UpdateService::UpdateService(std::shared_ptr<ApiService> api)
    : UpdateService(std::move(api), Options{}) {}

// Fills any missing hook with the real launcher or std::exit, so tests can pass their own while
// the defaults apply otherwise.
UpdateService::UpdateService(std::shared_ptr<ApiService> api, Options options)
    : _api(std::move(api)), _options(std::move(options)) {
  if (!_options.startDetached) _options.startDetached = startInstallerDetached;
  if (!_options.exitProcess) _options.exitProcess = [](int code) { std::exit(code); };
  http::ClientOptions client;
  // An inactivity limit: a slow but moving download goes on, a stalled one ends.
  client.connectTimeout = _options.stallTimeout;
  client.receiveTimeout = _options.stallTimeout;
  client.maxRedirects = 5;
  client.maxDownloadBytes = _options.maxInstallerBytes;
  // Throws the redirect refusal for any URL the client hands the hook whose scheme is not https,
  // which ends the download with that exception.
  client.requestHook = [](const QUrl& url) {
    if (auto refusal = insecureHop(url)) throw *refusal;
  };
  _downloadClient = std::make_unique<http::HttpClient>(std::move(client));
}

UpdateService::~UpdateService() = default;

// Compares the scheme exactly: https passes, while http, file or an empty scheme all return the
// refusal.
std::optional<UpdateIntegrityException> UpdateService::insecureHop(const QUrl& url) {
  if (url.scheme() == QLatin1String("https")) return std::nullopt;
  return UpdateIntegrityException(kInsecureRedirect);
}

// Opens the file by path and hashes it to the end; a failed open throws with the path and Qt's
// reason.
std::string UpdateService::_sha256(const QString& filePath) {
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read " + filePath.toStdString() + ": " +
                             file.errorString().toStdString());
  }
  return sha256Hex(file);
}

// Builds the environment from an empty one rather than the process's own, so only the pairs
// SystemToolVariables returns for these two folders reach the installer.
QProcessEnvironment installerEnvironment(const QString& systemFolder,
                                         const QString& privateFolder) {
  QProcessEnvironment environment;
  for (const auto& [name, value] : engine::SystemToolVariables(systemFolder.toStdWString(),
                                                               privateFolder.toStdWString())) {
    environment.insert(QString::fromStdWString(name), QString::fromStdWString(value));
  }
  return environment;
}

// Gets the version through the readVersion hook and splits it into version text and build; a text
// that yields no build, or build 0, throws.
UpdateCheck UpdateService::running() const {
  const std::optional<AppVersionInfo> info = _options.readVersion();
  if (!info) throw std::runtime_error("cannot read the application version");
  std::optional<std::string> version;
  std::optional<int64_t> build;
  DeviceIdentity::_splitVersion(info->productVersion, version, build);
  // Without the running build every signed manifest would look newer.
  if (!build || *build <= 0) {
    throw std::runtime_error("cannot read the build number of \"" + info->productVersion + "\"");
  }
  UpdateCheck result;
  result.currentVersion = version.value_or("");
  result.currentBuild = *build;
  return result;
}

// Any failure to read the running build counts as not newer, so callers refuse rather than go
// ahead.
bool UpdateService::newerThanRunning(int64_t versionCode) const {
  try {
    return versionCode > running().currentBuild;
  } catch (const std::exception&) {
    return false;
  }
}

// No answer, build 0 or an empty URL means no offer. running() may throw, and that error leaves
// the coroutine.
QCoro::Task<std::optional<UpdateCheck>> UpdateService::check() {
  std::optional<LatestApp> latest = co_await _api->appLatestWindows();
  if (!latest || latest->versionCode == 0 || latest->url.empty()) co_return std::nullopt;
  UpdateCheck result = running();
  // Signatures never expire: an older manifest stays signed, so only a newer build is an offer.
  if (latest->versionCode <= result.currentBuild) co_return std::nullopt;
  result.latest = std::move(*latest);
  co_return result;
}

QCoro::Task<QString> UpdateService::download(const LatestApp& latest,
                                             http::ProgressCallback onProgress) {
  // The checks run before anything is written, in a fixed order: digest, https address, signature,
  // newer build. An absent digest and a malformed one get the same refusal.
  const std::string sha256 = normalisedSha256(latest.sha256.value_or(""));
  if (!latest.sha256 || !isSha256Text(sha256)) throw UpdateIntegrityException(kUnsignedChecksum);
  if (latest.url.rfind("https://", 0) != 0) throw UpdateIntegrityException(kInsecureAddress);
  if (!verifyManifest(sha256, latest.sig.value_or(""), latest.versionCode, _options.trustedKeys)) {
    throw UpdateIntegrityException(kBadSignature);
  }
  // The offer may be old by now, or handed in by another caller than check().
  if (!newerThanRunning(latest.versionCode)) throw UpdateIntegrityException(kNotNewer);

  // A new download drops the file held for an earlier one.
  if (_installer) _installer->discard();
  // _installer is emptied before create, so if anything below throws, no earlier file remains for
  // install to accept.
  _installer.reset();
  // The name carries the build, so version code 42 gives kivo-42.exe inside the random folder.
  std::unique_ptr<InstallerFile> installer = InstallerFile::create(
      _options.tempDir, "kivo-" + QString::number(latest.versionCode) + QStringLiteral(".exe"));
  try {
    const http::Response response = co_await _downloadClient->download(
        QString::fromStdString(latest.url), installer->writer(), onProgress);
    // Any status outside 200..299, such as 404, becomes a transport error, so the partial file is
    // discarded like any other failure.
    if (response.status < 200 || response.status > 299) {
      throw http::TransportError(
          http::TransportError::Kind::other,
          "installer download failed with status " + std::to_string(response.status));
    }
    // Compared with the normalised manifest digest; sealAndHash leaves the file held, so the
    // checked bytes stay pinned until install.
    if (installer->sealAndHash() != sha256) throw UpdateIntegrityException(kDigestMismatch);
  } catch (...) {
    installer->discard();
    throw;
  }
  const QString target = installer->path();
  // Stored only after every check passed; install later accepts exactly this path and build.
  _installer = std::move(installer);
  _installerVersion = latest.versionCode;
  co_return target;
}

QCoro::Task<void> UpdateService::install(const QString& installerPath) {
  // Ending the application when nothing was started would leave the user with neither the old
  // window nor an installer.
  // Only the file whose digest was checked, still held, and still the one the path names.
  const bool verified = _installer && _installer->path() == installerPath &&
                        _installer->stillHeld() && newerThanRunning(_installerVersion);
  if (!verified) throw std::runtime_error("Не удалось запустить установщик.");
  // The installer unpacks and loads its plug-ins from its temporary folder: the private one,
  // never the user's, where the user may delete and replace what it puts there. Nothing else of
  // the user's environment (__COMPAT_LAYER, PATH, ...) reaches the elevated installer.
  const QString folder = QDir::toNativeSeparators(_installer->folder());
  InstallerStart start;
  start.program = installerPath;
  start.arguments = {"/SILENT", "/NOCANCEL"};
  start.workingFolder = folder;
  start.environment = installerEnvironment(systemFolder(), folder);
  if (!_options.startDetached(start)) throw std::runtime_error("Не удалось запустить установщик.");
  // Waits through TimeSource::current() instead of a raw sleep, then ends with exit code 0 through
  // the exitProcess hook.
  co_await TimeSource::current().sleepFor(std::chrono::milliseconds(400));
  _options.exitProcess(0);
}

}  // namespace kivo
