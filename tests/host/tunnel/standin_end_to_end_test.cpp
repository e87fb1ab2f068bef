// The whole road on the POSIX stand-in: the channel with the real codec, the real service manager
// stand-in running the executable's service mode, the stand-in tunnel library and its pipe.
#ifndef _WIN32

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/local_messenger.h"
#include "engine/standard_codec.h"
#include "host/netconfig/background.h"
#include "host/os/env.h"
#include "host/os/os.h"
#include "host/os/routing.h"
#include "host/os/text.h"
#include "host/tunnel/awg_vpn_handler.h"
#include "tests/support/test_child.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using engine::EncodableMap;
using engine::EncodableValue;

// The real environment, but the service command line names the product executable.
class ProductEnv : public os::Env {
 public:
  std::optional<std::wstring> Get(const std::wstring& name) override {
    return os::PlatformEnv().Get(name);
  }
  std::wstring ExecutablePath() override { return os::Utf8ToWide(KIVO_DEV_DIR "/kivo"); }
};

// The machine's own routes decide nothing: the best route is a fixed one, and the rows go to the
// stand-in's record.
class FixedBestRoute : public os::Routing {
 public:
  os::SystemError GetBestRoute(const os::Ipv4Address&, os::BestRoute* route) override {
    route->interfaceLuid = 7;
    os::ParseIpv4("192.0.2.1", &route->nextHop);
    return os::kErrorSuccess;
  }
  os::SystemError CreateRoute(const os::ForwardRow& row) override {
    return os::PlatformRouting().CreateRoute(row);
  }
  os::SystemError UpdateRoute(const os::ForwardRow& row) override {
    return os::PlatformRouting().UpdateRoute(row);
  }
  os::SystemError DeleteRoute(const os::ForwardRow& row) override {
    return os::PlatformRouting().DeleteRoute(row);
  }
  os::SystemError LuidFromAlias(const std::wstring& alias, std::uint64_t* luid) override {
    return os::PlatformRouting().LuidFromAlias(alias, luid);
  }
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

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    // The build makes both before this test executable.
    ASSERT_TRUE(fs::exists(KIVO_DEV_DIR "/kivo")) << KIVO_DEV_DIR "/kivo is missing";
    ASSERT_TRUE(fs::exists(KIVO_DEV_DIR "/libtunnel.so"))
        << KIVO_DEV_DIR "/libtunnel.so is missing";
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

  // Runs this test binary again, as a second host process that only asks for the status; it
  // inherits the data directory.
  int StatusInSecondProcess(const std::string& expected) {
    pid_t child = fork();
    if (child == 0) {
      execl("/proc/self/exe", "child", "--child", "second_process_status", expected.c_str(),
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
  ProductEnv env;
  FixedBestRoute routing;
  os::Os table;
  table.env = &env;
  table.routing = &routing;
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

  // The endpoint's bypass route is recorded, never applied: "luid destination nexthop metric
  // protocol".
  EXPECT_EQ(ReadText(root_ / "Kivo" / "routes.txt"), "7 127.0.0.1/32 192.0.2.1 1 3\n");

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
  EXPECT_EQ(ReadText(root_ / "Kivo" / "routes.txt"), "");

  // The stand-in has no adapter "kivo": the DNS thread ends on its logged path.
  fastPauses = true;
  ASSERT_EQ(dnsWork.size(), 3u);  // one DNS thread and two clean-up threads
  for (auto& work : dnsWork) work();
  const std::string text = ReadText(root_ / "Kivo" / "diag.log");
  EXPECT_THAT(text, ::testing::HasSubstr("[mgr] connect: service started ok\r\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("[svc] calling WireGuardTunnelService...\r\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("[mgr] dns: interface 'kivo' never appeared\r\n"));
  // The stand-in's service records and the host's files share one data folder, made private
  // by whichever came first: nothing of it was moved aside.
  for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
    EXPECT_EQ(entry.path().filename().string().find("untrusted"), std::string::npos)
        << entry.path();
  }
}

// The second host process: exits 0 when the status it reads is the one it was given.
KIVO_TEST_CHILD(second_process_status) {
  if (argc != 1) return 2;
  const std::string status = Channel().Status();
  if (status == argv[0]) return 0;
  std::fprintf(stderr, "status is '%s', not '%s'\n", status.c_str(), argv[0]);
  return 1;
}

}  // namespace
}  // namespace kivo

#endif
