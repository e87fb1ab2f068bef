#pragma once

// Values the implementer supplies (backend addresses and the like), gathered in one place.
// Development builds (CMake KIVO_DEVELOPMENT_OVERRIDES=ON, which every tree that builds the
// tests has) may override them through the environment (see each member); a release reads no
// environment here. Tests may also build a Settings value and pass it to the component that
// takes one.

#include <string>
#include <vector>

namespace kivo {

struct Settings {
  // Default backend base addresses, first and second candidate, scheme and host only, no
  // trailing slash. The build setting KIVO_BACKEND_CANDIDATES (CMake cache, comma separated)
  // gives them; a release build must set it. Environment:
  // KIVO_BACKEND_CANDIDATES="http://127.0.0.1:18080,http://..." (comma separated; trailing
  // slashes are dropped).
  std::vector<std::string> backendCandidates;

  // The two connectivity-check addresses (path /generate_204, answering 204), probed in
  // parallel. Environment:
  // KIVO_CONNECTIVITY_CHECK_URLS="http://127.0.0.1:18081/generate_204,http://..." (comma
  // separated).
  std::vector<std::string> connectivityCheckUrls;

  // The download site's host name (no scheme, no slash); every download link is formed from it,
  // e.g. "https://<host>/dl/kivo.apk". Build setting KIVO_DOWNLOAD_HOST; environment:
  // KIVO_DOWNLOAD_HOST.
  std::string downloadHost;
  // The App Store page of Apple's TestFlight application. Build setting and environment:
  // KIVO_TESTFLIGHT_APP_URL.
  std::string testFlightAppUrl;
  // The public TestFlight invitation of the iPhone application. Build setting and environment:
  // KIVO_TESTFLIGHT_INVITE_URL.
  std::string testFlightInviteUrl;

  // The support contact's messenger user name (no "@"). Build setting and environment:
  // KIVO_SUPPORT_TELEGRAM.
  std::string supportTelegramUser;
  // The messenger's two web hosts, tried in this order after its application link.
  std::vector<std::string> telegramWebHosts;

  // Whether links and pictures may use plain HTTP to a loopback host (the dev backend):
  // development builds only.
  bool loopbackHttp = false;

  // The production values with the environment overrides applied.
  static Settings fromEnvironment();
  // Read once per process on first use.
  static const Settings& current();
};

}  // namespace kivo
