/*
 * Keeps one GUI process per user with a lock file and a local socket in the same folder. Acquire
 * takes the lock without waiting. The first instance then listens on the socket. A later process
 * that finds the lock held calls ActivateFirst, which sends one line that makes the first instance
 * run its activation handler. The handler must be set before a request arrives, or that request is
 * read and dropped.
 */
#include "host/runner/posix/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kivo {
namespace {

constexpr char kActivateRequest[] = "activate\n";
constexpr int kSocketWaitMs = 2000;

}  // namespace

SingleInstance::SingleInstance(QString folder) {
  if (folder.isEmpty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  }
  QDir().mkpath(folder);
  _lockPath = folder + "/kivo-instance.lock";
  _socketPath = folder + "/kivo-instance.sock";
}

SingleInstance::~SingleInstance() = default;

InstanceGuard SingleInstance::Acquire() {
  _lock = std::make_unique<QLockFile>(_lockPath);
  // A lock left by a process that is gone is taken over; the lock file records its owner.
  if (!_lock->tryLock(0)) {
    // LockFailedError means a live process holds the lock. Any other error, such as a folder that
    // cannot be written, gives no verdict on other instances.
    return _lock->error() == QLockFile::LockFailedError ? InstanceGuard::kSecondInstance
                                                        : InstanceGuard::kUnguarded;
  }
  _server = std::make_unique<QLocalServer>();
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  // Removes a socket file that a crashed first instance may have left, which would make listen
  // fail; holding the lock shows that no live owner uses it.
  QLocalServer::removeServer(_socketPath);
  // When listen fails, the process still counts as first, but no second instance can reach it.
  if (_server->listen(_socketPath)) {
    QObject::connect(_server.get(), &QLocalServer::newConnection, _server.get(), [this] {
      while (QLocalSocket* socket = _server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
          // Each readable chunk is checked on its own for the request word.
          if (socket->readAll().contains("activate") && _onActivate) _onActivate();
        });
      }
    });
  }
  return InstanceGuard::kFirst;
}

bool SingleInstance::ActivateFirst() {
  QLocalSocket socket;
  socket.connectToServer(_socketPath);
  // Waits up to 2000 ms to connect and again to write; either timeout returns false.
  if (!socket.waitForConnected(kSocketWaitMs)) return false;
  socket.write(kActivateRequest);
  bool written = socket.waitForBytesWritten(kSocketWaitMs);
  socket.disconnectFromServer();
  return written;
}

}  // namespace kivo
