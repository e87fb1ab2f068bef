// The whole road on the POSIX stand-in: the channel with the real codec, the real service manager
// stand-in running the executable's service mode, the stand-in tunnel library and its pipe.
#ifndef _WIN32

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/local_messenger.h"
#include "engine/standard_codec.h"
#include "host/netconfig/background.h"
#include "host/os/env.h"
#include "host/os/os.h"
#include "host/os/text.h"
#include "host/tunnel/awg_vpn_handler.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using engine::EncodableMap;
using engine::EncodableValue;

constexpr char kChildVariable[] = "KIVO_E2E_EXPECT_STATUS";

// The real environment, but the service command line names the product executable.
class ProductEnv : public os::Env {
 public:
  std::optional<std::wstring> Get(const std::wstring& name) override {
    return os::PlatformEnv().Get(name);
  }
  std::wstring ExecutablePath() override { return os::Utf8ToWide(KIVO_OUT_DIR "/kivo"); }
};

class Channel {
 public:
  Channel() { RegisterAwgVpnChannelOn(&messenger_); }
  engine::MethodEnvelope Call(const std::string& method, const EncodableValue& args = {}) {
    std::vector<uint8_t> bytes = engine::standard_codec::EncodeMethodCall({method, args});
    std::vector<uint8_t> reply;
    messenger_.Send(kAwgVpnChannelName, bytes.data(), bytes.size(),
                    [&](const uint8_t* data, size_t size) { reply.assign(data, data + size); });
    return engine::standard_codec::DecodeEnvelope(reply.data(), reply.size());
  }
  std::string Status() { return std::get<std::string>(Call("status").result); }
  std::int64_t Rx() {
    const engine::MethodEnvelope stats = Call("stats");
    const auto& map = std::get<EncodableMap>(stats.result);
    return std::get<std::int64_t>(map.at(EncodableValue("rx")));
  }

 private:
  engine::LocalMessenger messenger_;
};

// Waits (without asserting on time) until `done` holds or a generous limit passes.
template <class Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

class StandinEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(KIVO_OUT_DIR "/kivo") || !fs::exists(KIVO_OUT_DIR "/libtunnel.so")) {
      GTEST_SKIP() << "the product executable and the stand-in library are not built";
    }
    // The second process keeps the data directory it inherited.
    if (std::getenv(kChildVariable)) return;
    root_ = fs::temp_directory_path() / ("kivo-e2e-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    setenv("ProgramData", root_.c_str(), 1);
    setenv("KIVO_RING_LOG", (root_ / "log.bin").c_str(), 1);
    unsetenv("KIVO_PIPE_DIR");
  }

  void TearDown() override {
    if (root_.empty()) return;
    // A failed run must not leave a stand-in service process behind.
    std::ifstream pid(root_ / "Kivo" / "services" / "KivoTunnel" / "pid");
    long value = 0;
    if (pid >> value && value > 0) kill(static_cast<pid_t>(value), SIGKILL);
    fs::remove_all(root_);
    unsetenv("ProgramData");
    unsetenv("KIVO_RING_LOG");
  }

  // Runs this test binary again, as a second host process that only asks for the status.
  int StatusInSecondProcess(const std::string& expected) {
    pid_t child = fork();
    if (child == 0) {
      setenv(kChildVariable, expected.c_str(), 1);
      execl("/proc/self/exe", "child", "--gtest_filter=StandinEndToEnd.SecondProcessStatus",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
};

TEST_F(StandinEndToEnd, ConnectCountDisconnect) {
  if (std::getenv(kChildVariable)) GTEST_SKIP();
  ProductEnv env;
  os::Os table;
  table.env = &env;
  os::ScopedOsOverride useProduct(table);
  std::vector<std::function<void()>> dnsWork;
  bool fastPauses = false;
  ScopedBackgroundOverride keepThreads(
      [&](std::uint32_t ms) {
        if (!fastPauses) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      },
      [&](std::function<void()> work) {
        dnsWork.push_back(std::move(work));
        return true;
      });

  Channel channel;
  EXPECT_EQ(channel.Status(), "disconnected");
  const std::string conf =
      "[Interface]\nPrivateKey = k\nAddress = 10.8.0.2/32\nDNS = 1.1.1.1\n\n[Peer]\n"
      "PublicKey = p\nAllowedIPs = 0.0.0.0/0\nEndpoint = 127.0.0.1:51820\n\n[Peer]\n"
      "PublicKey = q\nAllowedIPs = 10.9.0.0/16\n";
  engine::MethodEnvelope connect =
      channel.Call("connect", EncodableValue(EncodableMap{{EncodableValue("conf"), conf}}));
  ASSERT_TRUE(connect.success) << connect.errorCode;
  EXPECT_THAT(channel.Status(), ::testing::AnyOf("connecting", "connected"));
  ASSERT_TRUE(WaitFor([&] { return channel.Status() == "connected"; }));

  std::int64_t first = 0;
  ASSERT_TRUE(WaitFor([&] { return (first = channel.Rx()) > 0; }));
  EXPECT_GT(channel.Rx(), first);

  EXPECT_EQ(StatusInSecondProcess("connected"), 0);
  EXPECT_EQ(StatusInSecondProcess("disconnected"), 1);  // the child really compares

  // The route is recorded, never applied.
  std::ifstream routes(root_ / "Kivo" / "routes.txt");
  std::string routeLine;
  if (std::getline(routes, routeLine)) {
    EXPECT_THAT(routeLine, ::testing::HasSubstr("127.0.0.1/32"));
  }

  for (int i = 0; i < 2; ++i) {
    engine::MethodEnvelope disconnect = channel.Call("disconnect");
    ASSERT_TRUE(disconnect.success);
    EXPECT_EQ(disconnect.result, EncodableValue(true));
  }
  ASSERT_TRUE(WaitFor([&] { return channel.Status() == "disconnected"; }));
  EXPECT_EQ(channel.Rx(), 0);
  // The stand-in drops a deleted service's record at the first look after its process ended
  // (later under a sanitizer, whose exit checks take a while).
  ASSERT_TRUE(WaitFor([&] {
    (void)channel.Status();
    return !fs::exists(root_ / "Kivo" / "services" / "KivoTunnel");
  }));
  EXPECT_EQ(StatusInSecondProcess("disconnected"), 0);

  // The stand-in has no adapter "kivo": the DNS thread ends on its logged path.
  fastPauses = true;
  ASSERT_EQ(dnsWork.size(), 3u);  // one DNS thread and two clean-up threads
  for (auto& work : dnsWork) work();
  std::ifstream log(root_ / "Kivo" / "diag.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, ::testing::HasSubstr("[mgr] connect: service started ok\r\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("[svc] calling WireGuardTunnelService...\r\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("[mgr] dns: interface 'kivo' never appeared\r\n"));
}

TEST_F(StandinEndToEnd, SecondProcessStatus) {
  const char* expected = std::getenv(kChildVariable);
  if (!expected) GTEST_SKIP() << "run by ConnectCountDisconnect";
  Channel channel;
  EXPECT_EQ(channel.Status(), expected);
}

}  // namespace
}  // namespace kivo

#endif
