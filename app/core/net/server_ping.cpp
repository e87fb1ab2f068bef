#include "app/core/net/server_ping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>

#include "app/core/base/one_shot.h"
#include "app/core/state/time_source.h"

namespace kivo {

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
    // Stopped as soon as the attempt ends: a list of thousands of servers would otherwise keep
    // thousands of sleeping limits alive for their whole length. The limit ends the attempt
    // from a posted call, because the attempt's end destroys this timer, and a timer must not
    // be destroyed inside its own tick.
    auto limit = TimeSource::current().every(attemptLimit, [connected] {
      QMetaObject::invokeMethod(
          qApp, [connected] { connected->finish(false); }, Qt::QueuedConnection);
    });
    socket->connectToHost(host, port);
    bool ok = co_await awaitOneShot(connected);
    limit.reset();
    int64_t elapsed = stopwatch.elapsed();
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    if (ok) co_return elapsed;
  }
  co_return std::nullopt;
}

}  // namespace kivo
