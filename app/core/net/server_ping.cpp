#include "app/core/net/server_ping.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>

#include "app/core/net/one_shot.h"

namespace kivo {

QCoro::Task<std::optional<int64_t>> ServerPing::measure(QString host) {
  return measure(std::move(host), {443, 80, 22});
}

QCoro::Task<std::optional<int64_t>> ServerPing::measure(QString host, std::vector<quint16> ports) {
  for (quint16 port : ports) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Released through the event loop: the coroutine resumes inside the socket's own signal.
    auto* socket = new QTcpSocket();
    auto connected = std::make_shared<OneShot<bool>>();
    QObject::connect(socket, &QTcpSocket::connected, socket,
                     [connected] { connected->finish(true); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [connected] { connected->finish(false); });
    socket->connectToHost(host, port);
    bool ok = co_await awaitOneShot(connected);
    int64_t elapsed = stopwatch.elapsed();
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    if (ok) co_return elapsed;
  }
  co_return std::nullopt;
}

}  // namespace kivo
