#pragma once

// One GUI process per user: a lock file in the user's runtime folder marks the first instance,
// and a local socket beside it lets a second instance ask the first to bring its window back.

#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

#include "host/runner/entry.h"

namespace kivo {

class SingleInstance {
 public:
  // `folder` must be private to the user (the runtime folder by default).
  explicit SingleInstance(QString folder = QString());
  ~SingleInstance();

  InstanceGuard Acquire();
  // From a second instance: asks the first to restore and raise its window.
  bool ActivateFirst();
  // In the first instance: what to do when a second one asks.
  void SetActivationHandler(std::function<void()> handler) { _onActivate = std::move(handler); }

 private:
  QString _lockPath;
  QString _socketPath;
  std::unique_ptr<QLockFile> _lock;
  std::unique_ptr<QLocalServer> _server;
  std::function<void()> _onActivate;
};

}  // namespace kivo
