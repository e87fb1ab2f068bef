#pragma once

// What the end-to-end roads share: the product's own environment for the host's channel handler,
// the data folders of one run, the waits, the stand-in service a failed run may leave, and the
// fixture that sets all of it up around one run of the module.
#ifndef _WIN32

#include <signal.h>

#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/vpn/awg_vpn.h"
#include "app/kivo_app.h"
#include "app/module_end.h"
#include "engine/module_entry.h"
#include "engine/testing/desktop_fakes.h"
#include "host/netconfig/background.h"
#include "host/os/env.h"
#include "host/os/os.h"
#include "host/os/text.h"
#include "host/tunnel/awg_vpn_handler.h"
#include "tests/support/harness/home_harness.h"
#include "tests/support/wait.h"
#include "tools/dev_backend/dev_backend.h"

KIVO_MODULE_EXPORT void kivo_module_main(engine::Engine* engine);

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

// One run of the product in this process: the dev backend, a data folder of the run's own, the
// host's real environment naming the product executable, the host's background work (DNS and
// clean-up) held and run at the end so none outlives the test, and the host's channel handler on
// a fake engine, whose view the module draws into once startModule is called.
class ProductRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!productBuilt()) {
      GTEST_SKIP() << "the product executable and the stand-in library are not built";
    }
    hometest::ensureApplication();
    backend = std::make_unique<devbackend::DevBackend>();
    useBackend(backend->baseUrl());
    kivoDir = useDataUnder(std::filesystem::path(_dir.path().toStdString()));
    _table.env = &_env;
    _useProduct.emplace(_table);
    _keepThreads.emplace(
        [this](std::uint32_t ms) {
          if (!_fastPauses) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        },
        [this](std::function<void()> work) {
          _background.push_back(std::move(work));
          return true;
        });
    RegisterAwgVpnChannelOn(&engine.localMessenger);
  }

  void TearDown() override {
    if (!backend) return;
    killLeftService(kivoDir);
    view.reset();
    endModule();
    AwgVpn::useMessenger(nullptr);
    _fastPauses = true;
    for (auto& work : _background) work();
    _keepThreads.reset();
    _useProduct.reset();
    forgetDataFolders();
  }

  // Shows a view of `size` (the active window when `activate`) and starts the module in it; its
  // root view, or null when it did not come up.
  KivoApp* startModule(QSize size, bool activate = false) {
    view = std::make_unique<QWidget>();
    view->setLayout(new QVBoxLayout);
    view->layout()->setContentsMargins(0, 0, 0, 0);
    view->resize(size);
    engine.view = view.get();
    view->show();
    if (activate) {
      view->activateWindow();
      if (!QTest::qWaitForWindowActive(view.get())) return nullptr;
    }
    kivo_module_main(&engine);
    waitUntil([&] { return view->findChild<KivoApp*>() != nullptr; }, std::chrono::seconds(30));
    return view->findChild<KivoApp*>();
  }

  std::unique_ptr<devbackend::DevBackend> backend;
  std::filesystem::path kivoDir;
  engine::testing::FakeEngine engine;
  std::unique_ptr<QWidget> view;

 private:
  QTemporaryDir _dir;
  ProductEnv _env;
  os::Os _table;
  std::optional<os::ScopedOsOverride> _useProduct;
  std::vector<std::function<void()>> _background;
  bool _fastPauses = false;
  std::optional<ScopedBackgroundOverride> _keepThreads;
};

}  // namespace kivo::e2e

#endif
