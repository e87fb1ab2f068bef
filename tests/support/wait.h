#pragma once

// Waiting in real time for work the test does not drive itself: HTTP answers from the fixture
// servers' threads, queued calls, real timers. Virtual time stands still meanwhile.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <functional>

namespace kivo::test {

// Runs the event loop (deferred deletes included) until `done` holds or `limit` has passed, and
// says whether it holds. `done` is asked once more after the last round, so a condition met just
// as the limit passes still counts.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    // One pass over what is queued now, not a time slice: events that the pass posts wait for
    // the next round, so `done` is asked between them and the wait stops where it holds.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace kivo::test
