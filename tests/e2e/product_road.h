#pragma once

// What the end-to-end roads share: the product's own environment for the host's channel handler,
// the data folders of one run, the waits, and the stand-in service a failed run may leave.
#ifndef _WIN32

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "host/os/env.h"
#include "host/os/text.h"
#include "tests/support/wait.h"

namespace kivo::e2e {

// The real environment, but the service command line names the product executable.
class ProductEnv : public os::Env {
 public:
  std::optional<std::wstring> Get(const std::wstring& name) override {
    return os::PlatformEnv().Get(name);
  }
  std::wstring ExecutablePath() override { return os::Utf8ToWide(KIVO_DEV_DIR "/kivo"); }
};

inline bool productBuilt() {
  return std::filesystem::exists(KIVO_DEV_DIR "/kivo") &&
         std::filesystem::exists(KIVO_DEV_DIR "/libtunnel.so");
}

inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return test::waitUntil(done, limit);
}

// The module reaches `backendUrl` and checks connectivity there.
inline void useBackend(const std::string& backendUrl) {
  const std::string check = backendUrl + "/generate_204";
  setenv("KIVO_BACKEND_CANDIDATES", backendUrl.c_str(), 1);
  setenv("KIVO_CONNECTIVITY_CHECK_URLS", (check + "," + check).c_str(), 1);
}

// The host's data folder, the ring log and the preferences under `root`; the data folder.
inline std::filesystem::path useDataUnder(const std::filesystem::path& root) {
  setenv("ProgramData", (root / "programdata").c_str(), 1);
  setenv("KIVO_RING_LOG", (root / "log.bin").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  unsetenv("KIVO_PIPE_DIR");
  return root / "programdata" / "Kivo";
}

// A failed run must not leave a stand-in service process behind.
inline void killLeftService(const std::filesystem::path& kivoDir) {
  std::ifstream pid(kivoDir / "services" / "KivoTunnel" / "pid");
  long value = 0;
  if (pid >> value && value > 0) kill(static_cast<pid_t>(value), SIGKILL);
}

inline void forgetDataFolders() {
  unsetenv("ProgramData");
  unsetenv("KIVO_RING_LOG");
}

}  // namespace kivo::e2e

#endif
