#pragma once

// Whether the internet answers at all: two plain-HTTP connectivity checks probed in parallel. Never
// fails; every problem is a negative answer.
//
// The probe opens its own short-lived QNetworkAccessManager rather than the HTTP facility: it needs
// separate open and header limits, no redirects and a forced close, which the facility's single
// inactivity limit does not express. Its replies count among the requests in flight, so the
// module's end stops them too.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <vector>

class QNetworkAccessManager;

namespace kivo {

class Reachability {
 public:
  struct Limits {
    std::chrono::milliseconds open{4000};     // until the request is sent
    std::chrono::milliseconds headers{4000};  // from then until the response headers
  };

  Reachability() = delete;

  // True when either connectivity-check address of the settings answers 204 or 200.
  static QCoro::Task<bool> online();
  // The same over the given addresses (tests point them at local servers).
  static QCoro::Task<bool> online(std::vector<QString> urls, Limits limits);

  // One probe on `client`: true for a status 204 or 200, redirects not followed; the body is
  // read to its end and discarded.
  static QCoro::Task<bool> _probe(QNetworkAccessManager& client, QString url, Limits limits);
};

}  // namespace kivo
