// The tunnel pipe's client against a server that accepts and never answers: the counters read
// as for an unreadable pipe, in bounded time. On Windows the server may identify the client
// but not act as it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/os/os.h"
#include "host/os/pipe.h"
#include "host/tunnel/uapi_counters.h"
#include "tests/host/os/fakes.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace kivo {
namespace {

#ifdef _WIN32

// One pipe instance: takes the request, notes the client's impersonation level, never answers,
// and ends once the client went away.
class SilentServer {
 public:
  explicit SilentServer(const std::wstring& name) {
    pipe_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                             4096, 0, nullptr);
    thread_ = std::thread([this] {
      if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
      char request[64];
      DWORD read = 0;
      ReadFile(pipe_, request, sizeof request, &read, nullptr);
      requestBytes = read;
      if (ImpersonateNamedPipeClient(pipe_)) {
        HANDLE token = nullptr;
        if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
          SECURITY_IMPERSONATION_LEVEL level{};
          DWORD size = 0;
          if (GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size)) {
            impersonationLevel = level;
          }
          CloseHandle(token);
        }
        RevertToSelf();
      }
      // A read that ends when the client closes its end; nothing is ever written.
      ReadFile(pipe_, request, sizeof request, &read, nullptr);
    });
  }
  ~SilentServer() {
    thread_.join();
    CloseHandle(pipe_);
  }
  bool valid() const { return pipe_ != INVALID_HANDLE_VALUE; }

  std::atomic<DWORD> requestBytes{0};
  std::atomic<int> impersonationLevel{-1};

 private:
  HANDLE pipe_;
  std::thread thread_;
};

#else

// A listening socket that never accepts: the client's connect completes in the backlog and
// nothing is ever answered.
class SilentServer {
 public:
  explicit SilentServer(const std::wstring& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = os::PipeSocketPath(name);
    std::memcpy(address.sun_path, path.data(), path.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 4) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

#endif

class SilentPipe : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FakeEnv env;
  std::unique_ptr<os::ScopedOsOverride> scope;
  std::wstring name;

  void SetUp() override {
    env.vars[L"KIVO_PIPE_DIR"] = dir.wpath();
    os::Os fakes;
    fakes.env = &env;
    scope = std::make_unique<os::ScopedOsOverride>(fakes);
    name = TunnelPipeName(L"kivo-silent-" + dir.path().filename().wstring());
  }
};

TEST_F(SilentPipe, AnsweredAsAnUnreadablePipe) {
  SilentServer server(name);
  ASSERT_TRUE(server.valid());
  os::PipeOpenResult opened = os::PlatformPipes().Open(name);
  ASSERT_NE(opened.pipe, nullptr) << opened.error;
  TunnelCounters counters = ExchangeUapiCounters(*opened.pipe);
  EXPECT_EQ(counters.received, 0);
  EXPECT_EQ(counters.sent, 0);
  char byte = 0;
  EXPECT_EQ(opened.pipe->Read(&byte, 1), -1);
  opened.pipe.reset();
#ifdef _WIN32
  EXPECT_EQ(server.requestBytes.load(), kUapiGetRequest.size());
  // Wine ignores the client's quality of service (its server always impersonates fully), so
  // the level is checked on Windows only.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (!wine) {
    EXPECT_EQ(server.impersonationLevel.load(), SecurityIdentification);
  }
#endif
}

}  // namespace
}  // namespace kivo
