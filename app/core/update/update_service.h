#pragma once

// Self-update from the signed manifest the backend publishes: the check, the download with its
// integrity checks (checksum form, HTTPS on every hop, Ed25519 signature, digest of the file), and
// the silent start of the installer.
//
// The download follows at most 5 redirects, each hop through the download client's hook, which
// refuses anything but HTTPS with the service's own UpdateIntegrityException. `install` throws when
// the installer cannot be started rather than exiting. Everything a test must control (keys,
// folder, version, process start and exit) comes through Options.

#include "app/core/api/api_exception.h"
#include "app/core/api/records.h"
#include "app/core/base/app_version.h"
#include "app/core/http/http_client.h"
#include "app/core/update/installer_file.h"
#include "app/core/update/trusted_update_keys.h"

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

class ApiService;

// An offer: a manifest of a higher version code than the running build.
struct UpdateCheck {
  LatestApp latest;
  std::string currentVersion;
  int64_t currentBuild = 0;
};

// The text the manifest signature covers.
std::string canonicalMessage(const std::string& sha256, int64_t versionCode);

// Whether `signature` (Base64 of 64 bytes) is a valid Ed25519 signature of the canonical message
// by one of `trustedKeys`. Never throws.
bool verifyManifest(const std::string& sha256, const std::string& signature, int64_t versionCode,
                    const std::vector<std::string>& trustedKeys = trustedUpdateKeys());

// The installer's whole environment: the system tools' fixed one (engine/system_environment.h),
// with TEMP and TMP the installer's private folder.
QProcessEnvironment installerEnvironment(const QString& systemFolder, const QString& privateFolder);

class UpdateService {
 public:
  // How the installer is started: runs elevated, so nothing of the user's temporary folder or
  // current folder reaches it.
  struct InstallerStart {
    QString program;
    QStringList arguments;
    // The installer's private folder.
    QString workingFolder;
    // The whole environment: installerEnvironment's, none of the module's own.
    QProcessEnvironment environment;
  };

  struct Options {
    std::vector<std::string> trustedKeys = trustedUpdateKeys();
    // Where the installer's private folder is made; empty: the system's temporary folder.
    QString tempDir;
    // No answer byte for this long ends the download.
    std::chrono::milliseconds stallTimeout{60000};
    // Far above any installer; an answer that runs past it is cut off.
    int64_t maxInstallerBytes = int64_t{1} << 30;
    std::function<std::optional<AppVersionInfo>()> readVersion = readAppVersion;
    // Starts the installer without waiting for it and without handing it any of this process's
    // handles; false when it could not be started.
    std::function<bool(const InstallerStart& start)> startDetached;
    std::function<void(int code)> exitProcess;
  };

  explicit UpdateService(std::shared_ptr<ApiService> api);
  UpdateService(std::shared_ptr<ApiService> api, Options options);
  ~UpdateService();

  // The offer of the backend's manifest; nullopt when there is none or it is not newer than the
  // running build, so a replayed older signed manifest is never offered. Throws when the running
  // build is unknown.
  QCoro::Task<std::optional<UpdateCheck>> check();
  // The installer's path once it is verified; UpdateIntegrityException when it must not be
  // installed, also when it is not newer than the running build (or that is unknown). The file
  // stays held (see InstallerFile) until install() or the next download.
  QCoro::Task<QString> download(const LatestApp& latest, http::ProgressCallback onProgress = {});
  // Starts the installer and ends the process; throws when the installer cannot be started,
  // which includes a path that is not the held, verified installer or no longer leads to it, and
  // a build that is no longer newer than the running one.
  QCoro::Task<void> install(const QString& installerPath);

  static std::optional<UpdateIntegrityException> insecureHop(const QUrl& url);
  // The file's SHA-256 as 64 lowercase hexadecimal digits; throws when it cannot be read.
  static std::string _sha256(const QString& filePath);

 private:
  // The running version and build, without an offer; throws when the build is unknown.
  UpdateCheck running() const;
  bool newerThanRunning(int64_t versionCode) const;

  std::shared_ptr<ApiService> _api;
  Options _options;
  std::unique_ptr<http::HttpClient> _downloadClient;
  std::unique_ptr<InstallerFile> _installer;
  int64_t _installerVersion = 0;
};

}  // namespace kivo
