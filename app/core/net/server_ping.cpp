#include "app/core/net/server_ping.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>

#include "app/core/net/one_shot.h"
#include "app/core/state/time_source.h"

namespace kivo {

namespace {

// Gives up on `attempt` once `limit` has passed; a later answer of the socket is ignored.
QCoro::Task<void> limitAttempt(std::shared_ptr<OneShot<bool>> attempt,
                               std::chrono::milliseconds limit) {
  co_await TimeSource::current().sleepFor(limit);
  attempt->finish(false);
}

}  // namespace

QCoro::Task<std::optional<int64_t>> ServerPing::measure(QString host) {
  return measure(std::move(host), {443, 80, 22});
}

QCoro::Task<std::optional<int64_t>> ServerPing::measure(QString host, std::vector<quint16> ports,
                                                        std::chrono::milliseconds attemptLimit) {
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
    limitAttempt(connected, attemptLimit);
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
