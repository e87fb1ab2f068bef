#include "app/core/http/http_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>

namespace kivo::http {
namespace {

// Every reply of every client that has not ended yet. A client lives as long as the call that
// made it, so a call left waiting when its owner goes away would keep its manager's network
// thread busy into the process's exit; the registry lets the owner end such calls first.
struct InFlight {
  std::mutex mutex;
  std::set<QNetworkReply*> replies;
  std::set<HttpClient*> clients;
  bool ending = false;  // endAllClients() is under way: no request starts
};

InFlight& inFlight() {
  static InFlight* registry = new InFlight;  // outlives every client, exit handlers included
  return *registry;
}

// Deeper documents are taken as text: a hostile answer must not exhaust the stack of code that
// later walks or copies the value.
constexpr int kMaxJsonDepth = 200;

bool nestingWithinLimit(const std::string& body) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : body) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool isJsonMediaType(const std::string& mediaType) {
  if (mediaType == "application/json" || mediaType == "text/json") return true;
  return mediaType.size() > 5 && mediaType.ends_with("+json");
}

std::string mediaTypeOf(const QByteArray& contentType) {
  QByteArray type = contentType;
  int semicolon = type.indexOf(';');
  if (semicolon >= 0) type.truncate(semicolon);
  return type.trimmed().toLower().toStdString();
}

std::string describe(const QUrl& url) {
  // Scheme, host, port and path only: queries may carry sign-in nonces.
  return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toStdString();
}

TransportError::Kind kindOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::TimeoutError:
      return TransportError::Kind::timeout;
    case QNetworkReply::SslHandshakeFailedError:
      return TransportError::Kind::tls;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
      return TransportError::Kind::tooManyRedirects;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::UnknownNetworkError:
      return TransportError::Kind::connection;
    default:
      return TransportError::Kind::other;
  }
}

bool isWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() &&
         a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
             b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool isCredentialHeader(const std::string& name) {
  QByteArray lower = QByteArray::fromStdString(name).toLower();
  return lower == "authorization" || lower == "cookie" || lower == "proxy-authorization";
}

std::string sanitizedFileName(const std::string& name) {
  // The name goes into a quoted header parameter: quotes and line breaks would end it early.
  std::string out;
  for (char c : name) {
    if (c == '"' || c == '\r' || c == '\n' || c == '\\') {
      out.push_back('_');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> Response::header(const std::string& lowerCaseName) const {
  auto it = headers.find(lowerCaseName);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

QString pathSegment(const std::string& segment) {
  if (segment == "." || segment == "..") {
    return segment == "." ? QStringLiteral("%2E") : QStringLiteral("%2E%2E");
  }
  return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(segment)));
}

std::optional<nlohmann::json> decodeJson(const std::string& body) {
  if (!nestingWithinLimit(body)) return std::nullopt;
  auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

struct HttpClient::Request {
  QByteArray method;
  QString path;
  Query query;
  std::optional<nlohmann::ordered_json> json;
  std::optional<MultipartFile> multipart;
  QString downloadPath;
  ProgressCallback onProgress;
  QIODevice* sink = nullptr;
};

struct HttpClient::Hop {
  QByteArray method;
  QUrl url;
  bool withBody;
  bool withCredentials;
};

struct HttpClient::Exchange {
  Response response;
  std::optional<QByteArray> location;  // set when the answer is a hop to follow
};

InFlightRequest::InFlightRequest(QNetworkReply* reply) : _reply(reply) {
  std::lock_guard lock(inFlight().mutex);
  inFlight().replies.insert(_reply);
}

InFlightRequest::~InFlightRequest() {
  std::lock_guard lock(inFlight().mutex);
  inFlight().replies.erase(_reply);
}

HttpClient::HttpClient(ClientOptions options)
    : _options(std::move(options)), _manager(std::make_unique<QNetworkAccessManager>()) {
  _manager->setAutoDeleteReplies(false);
  std::lock_guard lock(inFlight().mutex);
  inFlight().clients.insert(this);
}

HttpClient::~HttpClient() {
  std::lock_guard lock(inFlight().mutex);
  inFlight().clients.erase(this);
}

QUrl HttpClient::resolve(const QString& pathOrUrl) const {
  QUrl direct(pathOrUrl, QUrl::StrictMode);
  if (direct.isValid() && !direct.scheme().isEmpty() && !direct.host().isEmpty()) return direct;
  return QUrl(_options.baseUrl + pathOrUrl, QUrl::StrictMode);
}

QCoro::Task<Response> HttpClient::get(const QString& path, Query query) {
  Request request{"GET", path, std::move(query), {}, {}, {}, {}};
  co_return co_await _send(std::move(request));
}

QCoro::Task<Response> HttpClient::post(const QString& path,
                                       std::optional<nlohmann::ordered_json> body, Query query) {
  Request request{"POST", path, std::move(query), std::move(body), {}, {}, {}};
  co_return co_await _send(std::move(request));
}

QCoro::Task<Response> HttpClient::patch(const QString& path,
                                        std::optional<nlohmann::ordered_json> body, Query query) {
  Request request{"PATCH", path, std::move(query), std::move(body), {}, {}, {}};
  co_return co_await _send(std::move(request));
}

QCoro::Task<Response> HttpClient::del(const QString& path,
                                      std::optional<nlohmann::ordered_json> body, Query query) {
  Request request{"DELETE", path, std::move(query), std::move(body), {}, {}, {}};
  co_return co_await _send(std::move(request));
}

QCoro::Task<Response> HttpClient::postMultipart(const QString& path, MultipartFile file,
                                                Query query) {
  Request request{"POST", path, std::move(query), {}, std::move(file), {}, {}};
  co_return co_await _send(std::move(request));
}

QCoro::Task<Response> HttpClient::download(const QString& pathOrUrl, const QString& filePath,
                                           ProgressCallback onProgress) {
  Request request{"GET", pathOrUrl, {}, {}, {}, filePath, std::move(onProgress)};
  co_return co_await _send(std::move(request));
}

QCoro::Task<Response> HttpClient::download(const QString& pathOrUrl, QIODevice& sink,
                                           ProgressCallback onProgress) {
  Request request{"GET", pathOrUrl, {}, {}, {}, {}, std::move(onProgress), &sink};
  co_return co_await _send(std::move(request));
}

QCoro::Task<Response> HttpClient::_send(Request request) {
  QUrl url = resolve(request.path);
  if (!request.query.empty()) {
    QByteArray encoded;
    for (const auto& [name, value] : request.query) {
      if (!encoded.isEmpty()) encoded += '&';
      encoded += QUrl::toPercentEncoding(QString::fromStdString(name));
      encoded += '=';
      encoded += QUrl::toPercentEncoding(QString::fromStdString(value));
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
  }
  if (!isWebAddress(url)) {
    throw TransportError(TransportError::Kind::invalidAddress,
                         "invalid request address: " + describe(url));
  }
  if (_options.requestHook) _options.requestHook(url);

  std::unique_ptr<QFile> ownFile;
  QIODevice* file = request.sink;
  if (!request.downloadPath.isEmpty()) {
    ownFile = std::make_unique<QFile>(request.downloadPath);
    if (!ownFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      throw TransportError(TransportError::Kind::other,
                           "cannot write download file: " + ownFile->errorString().toStdString());
    }
    file = ownFile.get();
  }

  const QUrl first = url;
  Hop hop{request.method, url, true, true};
  for (int redirects = 0;; ++redirects) {
    Exchange exchange = co_await _exchange(request, hop, file);
    if (!exchange.location) {
      if (ownFile) ownFile->close();
      co_return std::move(exchange.response);
    }
    const std::string where = describe(hop.url);
    if (redirects >= _options.maxRedirects) {
      throw TransportError(TransportError::Kind::tooManyRedirects,
                           "request failed: " + where + ": too many redirects");
    }
    QUrl next = hop.url.resolved(QUrl::fromEncoded(*exchange.location));
    if (!isWebAddress(next)) {
      throw TransportError(TransportError::Kind::invalidAddress,
                           "invalid redirect address: " + describe(next));
    }
    // Without a hook to judge the hop, an answer over TLS never leads to a plain address.
    if (!_options.requestHook && hop.url.scheme() == QLatin1String("https") &&
        next.scheme() != QLatin1String("https")) {
      throw TransportError(TransportError::Kind::tooManyRedirects,
                           "request failed: " + where + ": insecure redirect");
    }
    const int status = exchange.response.status;
    // Only a POST turns into a GET on a 301/302; any other method keeps its body as on a 307/308.
    const bool keepsMethod = status == 307 || status == 308 ||
                             ((status == 301 || status == 302) && hop.method != "POST");
    const bool bodyFollows = hop.withBody && (request.json || request.multipart) && keepsMethod;
    // A password or code meant for one server is never sent on to another.
    if (bodyFollows && !sameOrigin(hop.url, next)) {
      throw TransportError(TransportError::Kind::invalidAddress,
                           "request failed: " + where + ": redirect of a body to another origin");
    }
    if (_options.requestHook) _options.requestHook(next);
    if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
      hop.method = "GET";
      hop.withBody = false;
    }
    hop.url = next;
    // A bearer token or cookie meant for one server must not reach another it redirects to.
    hop.withCredentials = sameOrigin(first, next);
  }
}

QCoro::Task<HttpClient::Exchange> HttpClient::_exchange(const Request& request, const Hop& hop,
                                                        QIODevice* file) {
  QNetworkRequest qreq(hop.url);
  for (const auto& [name, value] : _options.defaultHeaders) {
    if (!hop.withCredentials && isCredentialHeader(name)) continue;
    qreq.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  // Hops are taken here rather than inside Qt, so that each one passes the hook and a redirect's
  // own body never reaches the caller or the download file.
  qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    QNetworkRequest::ManualRedirectPolicy);

  std::unique_ptr<QHttpMultiPart> multipart;
  QByteArray payload;
  if (hop.withBody && request.multipart) {
    multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart part;
    std::string disposition = "form-data; name=\"" +
                              sanitizedFileName(request.multipart->fieldName) + "\"; filename=\"" +
                              sanitizedFileName(request.multipart->fileName) + "\"";
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QString::fromStdString(disposition));
    part.setHeader(QNetworkRequest::ContentTypeHeader,
                   request.multipart->contentType.empty()
                       ? QStringLiteral("application/octet-stream")
                       : QString::fromStdString(request.multipart->contentType));
    part.setBody(request.multipart->bytes);
    multipart->append(part);
  } else if (hop.withBody && request.json) {
    payload = QByteArray::fromStdString(
        request.json->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    qreq.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  }

  {
    std::lock_guard lock(inFlight().mutex);
    if (inFlight().ending || !_manager) {
      throw TransportError(TransportError::Kind::other,
                           "request not started, the network is closed: " + describe(hop.url));
    }
  }
  QNetworkReply* raw = nullptr;
  if (multipart) {
    raw = _manager->sendCustomRequest(qreq, hop.method, multipart.get());
  } else if (!payload.isEmpty() || hop.method == "POST" || hop.method == "PATCH") {
    raw = _manager->sendCustomRequest(qreq, hop.method, payload);
  } else {
    raw = _manager->sendCustomRequest(qreq, hop.method);
  }
  std::unique_ptr<QNetworkReply> reply(raw);
  const InFlightRequest entry(raw);  // declared after the reply: leaves the registry first

  // Decided from the status line and headers, which Qt delivers before any body byte.
  auto isHop = [&] {
    if (!_options.followRedirects) return false;
    QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && isRedirectStatus(status.toInt()) && reply->hasRawHeader("Location");
  };

  bool timedOut = false;
  bool tooLarge = false;
  QTimer idle;
  idle.setSingleShot(true);
  auto limit = std::max(_options.connectTimeout, _options.receiveTimeout);
  if (_options.sendTimeout.count() > 0) limit = std::max(limit, _options.sendTimeout);
  auto restartIdle = [&idle, limit] {
    if (limit.count() > 0) idle.start(limit);
  };
  QObject::connect(&idle, &QTimer::timeout, reply.get(), [&] {
    timedOut = true;
    reply->abort();
  });
  QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), restartIdle);
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), restartIdle);

  QByteArray body;
  bool writeFailed = false;
  int64_t written = 0;
  auto overDownloadLimit = [&](int64_t more) {
    return _options.maxDownloadBytes > 0 && written + more > _options.maxDownloadBytes;
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
    restartIdle();
    if (!reply->isOpen()) return;
    QByteArray chunk = reply->readAll();
    if (isHop()) return;
    if (file) {
      if (overDownloadLimit(chunk.size())) {
        tooLarge = true;
        reply->abort();
        return;
      }
      written += chunk.size();
      if (file->write(chunk) != chunk.size()) {
        writeFailed = true;
        reply->abort();
      }
      return;
    }
    if (body.size() + chunk.size() > _options.maxBodyBytes) {
      tooLarge = true;
      reply->abort();
      return;
    }
    body += chunk;
  });
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [&](qint64 received, qint64 total) {
                     restartIdle();
                     if (!request.onProgress || isHop()) return;
                     // Qt's last report of an unannounced size gives the received count as total.
                     if (!reply->hasRawHeader("Content-Length")) total = -1;
                     request.onProgress(received, total);
                   });

  restartIdle();
  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
  idle.stop();
  reply->disconnect();
  const bool redirect = isHop();
  QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
  if (redirect) {
    rest.clear();
  } else if (file) {
    if (!tooLarge && overDownloadLimit(rest.size())) {
      tooLarge = true;
    } else if (!tooLarge && file->write(rest) != rest.size()) {
      writeFailed = true;
    }
  } else if (!tooLarge) {
    if (body.size() + rest.size() > _options.maxBodyBytes) {
      tooLarge = true;
    } else {
      body += rest;
    }
  }

  std::string where = describe(hop.url);
  if (timedOut) throw TransportError(TransportError::Kind::timeout, "request timed out: " + where);
  if (tooLarge) throw TransportError(TransportError::Kind::other, "answer too large: " + where);
  if (writeFailed) {
    throw TransportError(TransportError::Kind::other, "cannot write download file: " + where);
  }

  QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Codes below 200 are network and proxy failures (a body cut short among them); the others only
  // mirror the HTTP status, which the caller inspects itself.
  int code = static_cast<int>(reply->error());
  bool transportFailure = code != 0 && code < 200;
  if (!statusAttr.isValid() || transportFailure) {
    throw TransportError(kindOf(reply->error()),
                         "request failed: " + where + ": " + reply->errorString().toStdString());
  }

  Exchange exchange;
  if (redirect) exchange.location = reply->rawHeader("Location");
  Response& response = exchange.response;
  response.status = statusAttr.toInt();
  response.finalUrl = hop.url;
  for (const auto& [name, value] : reply->rawHeaderPairs()) {
    response.headers[name.toLower().toStdString()] = value.toStdString();
  }
  response.contentType = mediaTypeOf(reply->rawHeader("Content-Type"));
  if (!file && !redirect) {
    response.body = body.toStdString();
    if (isJsonMediaType(response.contentType)) response.json = decodeJson(response.body);
  }
  co_return exchange;
}

size_t requestsInFlight() {
  std::lock_guard lock(inFlight().mutex);
  return inFlight().replies.size();
}

void abortRequestsInFlight() {
  std::vector<QPointer<QNetworkReply>> replies;
  {
    std::lock_guard lock(inFlight().mutex);
    for (QNetworkReply* reply : inFlight().replies) replies.emplace_back(reply);
  }
  // Aborting resumes the waiting call, which may end others; each is checked again.
  for (const QPointer<QNetworkReply>& reply : replies) {
    if (reply && !reply->isFinished()) reply->abort();
  }
}

void endAllClients() {
  {
    std::lock_guard lock(inFlight().mutex);
    inFlight().ending = true;
  }
  // An aborted call may go on to the next candidate address; that request fails at once, but
  // its caller may still be winding down, so this goes round until nothing is left.
  for (int round = 0; round < 16 && requestsInFlight() > 0; ++round) {
    abortRequestsInFlight();
    // An aborted reply reports its end through a posted call; timers and sockets stay unpolled.
    QCoreApplication::sendPostedEvents();
  }
  // Managers released through the event loop (a connectivity check's own) go now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::vector<HttpClient*> clients;
  {
    std::lock_guard lock(inFlight().mutex);
    clients.assign(inFlight().clients.begin(), inFlight().clients.end());
  }
  // Dropping a manager ends its network thread and waits for it. A reply still held by a call
  // keeps its manager: the manager owns it.
  if (requestsInFlight() == 0) {
    for (HttpClient* client : clients) client->_manager.reset();
  }
  std::lock_guard lock(inFlight().mutex);
  inFlight().ending = false;
}

}  // namespace kivo::http
