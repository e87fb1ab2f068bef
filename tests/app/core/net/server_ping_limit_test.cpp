// A server that never answers the handshake must not hold a ping beyond the attempt limit.
#ifndef _WIN32

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/core/net/server_ping.h"
#include "app/core/state/time_source.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

// A listener whose accept queue is full, so the kernel drops every further handshake silently.
class SilentListener {
 public:
  SilentListener() {
    _listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(_listener, 0);
    socklen_t length = sizeof address;
    getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    for (int i = 0; i < 4; ++i) {
      int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
      _fillers.push_back(client);
    }
  }
  ~SilentListener() {
    for (int fd : _fillers) close(fd);
    close(_listener);
  }
  quint16 port() const { return _port; }

 private:
  int _listener = -1;
  quint16 _port = 0;
  std::vector<int> _fillers;
};

QCoro::Task<void> measureInto(QString host, std::vector<quint16> ports,
                              std::optional<std::optional<int64_t>>& out) {
  out = co_await ServerPing::measure(std::move(host), std::move(ports));
}

TEST(ServerPingLimit, ASilentServerEndsAtTheAttemptLimit) {
  test::ensureCoreApplication();
  VirtualTimeSource clock(QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
  TimeSource::setCurrent(&clock);
  SilentListener silent;
  QTest::qWait(100);  // let the fillers' handshakes settle into the full queue

  std::optional<std::optional<int64_t>> result;
  measureInto("127.0.0.1", {silent.port(), silent.port()}, result);
  QTest::qWait(300);
  ASSERT_FALSE(result.has_value()) << "the handshake was answered; the queue was not full";
  clock.advance(ServerPing::kAttemptLimit);
  QTest::qWait(50);
  EXPECT_FALSE(result.has_value());  // the second attempt has begun
  clock.advance(ServerPing::kAttemptLimit);
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
  EXPECT_EQ(*result, std::nullopt);
  TimeSource::setCurrent(nullptr);
}

}  // namespace
}  // namespace kivo

#endif
