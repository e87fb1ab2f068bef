#include "app/core/net/reachability.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "app/core/base/settings.h"
#include "app/core/http/http_client.h"

namespace kivo {

QCoro::Task<bool> Reachability::online() {
  std::vector<QString> urls;
  for (const auto& url : Settings::current().connectivityCheckUrls) {
    urls.push_back(QString::fromStdString(url));
  }
  return online(std::move(urls), Limits{});
}

QCoro::Task<bool> Reachability::online(std::vector<QString> urls, Limits limits) {
  // A client for this check alone. It is released through the event loop because the last
  // probe resumes this coroutine from inside its reply's signal.
  auto* client = new QNetworkAccessManager();
  std::vector<QCoro::Task<bool>> probes;
  for (const auto& url : urls) probes.push_back(_probe(*client, url, limits));
  bool any = false;
  for (auto& probe : probes) any = (co_await probe) || any;
  // Dropping the client closes its kept-alive connections.
  client->deleteLater();
  co_return any;
}

QCoro::Task<bool> Reachability::_probe(QNetworkAccessManager& client, QString url, Limits limits) {
  QUrl target(url);
  if (!target.isValid() || target.host().isEmpty()) co_return false;
  QNetworkRequest request(target);
  // A captive portal's redirect must count as its own status.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  QPointer<QNetworkReply> reply = client.get(request);
  if (!reply) co_return false;
  const http::InFlightRequest entry(reply.data());

  auto timedOut = std::make_shared<bool>(false);
  auto* phase = new QTimer(reply);
  phase->setSingleShot(true);
  QNetworkReply* raw = reply.data();
  QObject::connect(phase, &QTimer::timeout, raw, [raw, timedOut] {
    *timedOut = true;
    raw->abort();
  });
  QObject::connect(raw, &QNetworkReply::requestSent, phase,
                   [phase, limits] { phase->start(limits.headers); });
  QObject::connect(raw, &QNetworkReply::metaDataChanged, phase, [phase] { phase->stop(); });
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw] { raw->readAll(); });
  phase->start(limits.open);

  if (!raw->isFinished()) co_await qCoro(raw).waitForFinished();
  if (!reply) co_return false;  // the client went away
  phase->stop();
  int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  bool ok =
      !*timedOut && raw->error() == QNetworkReply::NoError && (status == 204 || status == 200);
  raw->disconnect();
  raw->deleteLater();
  co_return ok;
}

}  // namespace kivo
