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

#include "app/core/http/json_decoding.h"
#include "app/core/http/redirect_policy.h"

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

// The request for one hop: the default headers (those with credentials only where the hop
// may carry them) and redirects left to the client. Hops are taken by the client rather than
// inside Qt, so that each one passes the hook and a redirect's own body never reaches the caller
// or the download file.
QNetworkRequest requestFor(const Hop& hop, const Headers& defaultHeaders) {
  QNetworkRequest qreq(hop.url);
  for (const auto& [name, value] : defaultHeaders) {
    if (!hop.withCredentials && isCredentialHeader(name)) continue;
    qreq.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    QNetworkRequest::ManualRedirectPolicy);
  return qreq;
}

std::unique_ptr<QHttpMultiPart> multipartBody(const MultipartFile& file) {
  auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  QHttpPart part;
  std::string disposition = "form-data; name=\"" + sanitizedFileName(file.fieldName) +
                            "\"; filename=\"" + sanitizedFileName(file.fileName) + "\"";
  part.setHeader(QNetworkRequest::ContentDispositionHeader, QString::fromStdString(disposition));
  part.setHeader(QNetworkRequest::ContentTypeHeader,
                 file.contentType.empty() ? QStringLiteral("application/octet-stream")
                                          : QString::fromStdString(file.contentType));
  part.setBody(file.bytes);
  multipart->append(part);
  return multipart;
}

QByteArray jsonBody(const nlohmann::ordered_json& json) {
  return QByteArray::fromStdString(
      json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Sends the hop's request, unless the network is closed.
QNetworkReply* startRequest(QNetworkAccessManager* manager, const QNetworkRequest& qreq,
                            const Hop& hop, QHttpMultiPart* multipart, const QByteArray& payload) {
  {
    std::lock_guard lock(inFlight().mutex);
    if (inFlight().ending || !manager) {
      throw TransportError(
          TransportError::Kind::other,
          "request not started, the network is closed: " + describeAddress(hop.url));
    }
  }
  if (multipart) return manager->sendCustomRequest(qreq, hop.method, multipart);
  if (!payload.isEmpty() || hop.method == "POST" || hop.method == "PATCH") {
    return manager->sendCustomRequest(qreq, hop.method, payload);
  }
  return manager->sendCustomRequest(qreq, hop.method);
}

// Whether the answer is a hop to follow, decided from the status line and headers, which Qt
// delivers before any body byte.
bool isHopAnswer(const QNetworkReply& reply, bool followRedirects) {
  if (!followRedirects) return false;
  QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  return status.isValid() && isRedirectStatus(status.toInt()) && reply.hasRawHeader("Location");
}

// Takes in one answer while it runs: its body in memory or into `file` (never a redirect's), an
// idle timer that aborts a stalled exchange, the size limits and the progress reports.
class Reception {
 public:
  Reception(QNetworkReply& reply, QIODevice* file, const ClientOptions& options,
            const ProgressCallback& onProgress)
      : _reply(reply), _file(file), _options(options) {
    _idle.setSingleShot(true);
    _limit = std::max(options.connectTimeout, options.receiveTimeout);
    if (options.sendTimeout.count() > 0) _limit = std::max(_limit, options.sendTimeout);
    QObject::connect(&_idle, &QTimer::timeout, &reply, [this] {
      timedOut = true;
      _reply.abort();
    });
    QObject::connect(&reply, &QNetworkReply::uploadProgress, &reply, [this] { restartIdle(); });
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &reply, [this] { restartIdle(); });
    QObject::connect(&reply, &QNetworkReply::readyRead, &reply, [this] { take(); });
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &reply,
                     [this, &onProgress](qint64 received, qint64 total) {
                       restartIdle();
                       if (!onProgress || isHop()) return;
                       // Qt's last report of an unannounced size gives the received count as
                       // total.
                       if (!_reply.hasRawHeader("Content-Length")) total = -1;
                       onProgress(received, total);
                     });
    restartIdle();
  }

  // Once the reply finished: what it still holds, unless it is a hop.
  void finish() {
    _idle.stop();
    _reply.disconnect();
    redirect = isHop();
    QByteArray rest = _reply.isOpen() ? _reply.readAll() : QByteArray();
    if (redirect) return;
    if (_file) {
      if (!tooLarge && overDownloadLimit(rest.size())) {
        tooLarge = true;
      } else if (!tooLarge && _file->write(rest) != rest.size()) {
        writeFailed = true;
      } else {
        _written += rest.size();
      }
    } else if (!tooLarge) {
      if (body.size() + rest.size() > _options.maxBodyBytes) {
        tooLarge = true;
      } else {
        body += rest;
      }
    }
  }

  // A cut-short answer as the transport error it is.
  void throwIfCut(const std::string& where) const {
    if (timedOut) {
      throw TransportError(TransportError::Kind::timeout, "request timed out: " + where);
    }
    if (tooLarge) {
      throw TransportError(TransportError::Kind::other, "answer too large: " + where);
    }
    if (writeFailed) {
      throw TransportError(TransportError::Kind::other, "cannot write download file: " + where);
    }
    // Qt can finish a reply whose connection closed before the announced length without an
    // error; an encoded body's length counts the encoded bytes, so only a plain one is checked.
    const int status = _reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!redirect && status != 204 && status != 304 && !_reply.hasRawHeader("Content-Encoding")) {
      bool known = false;
      const qint64 announced = _reply.rawHeader("Content-Length").trimmed().toLongLong(&known);
      const qint64 received = _file ? _written : body.size();
      if (known && received < announced) {
        throw TransportError(TransportError::Kind::connection, "answer cut short: " + where);
      }
    }
  }

  QByteArray body;
  bool redirect = false;
  bool timedOut = false;
  bool tooLarge = false;
  bool writeFailed = false;

 private:
  bool isHop() const { return isHopAnswer(_reply, _options.followRedirects); }
  void restartIdle() {
    if (_limit.count() > 0) _idle.start(_limit);
  }
  bool overDownloadLimit(int64_t more) const {
    return _options.maxDownloadBytes > 0 && _written + more > _options.maxDownloadBytes;
  }
  void take() {
    restartIdle();
    if (!_reply.isOpen()) return;
    QByteArray chunk = _reply.readAll();
    if (isHop()) return;
    if (_file) {
      if (overDownloadLimit(chunk.size())) {
        tooLarge = true;
        _reply.abort();
        return;
      }
      _written += chunk.size();
      if (_file->write(chunk) != chunk.size()) {
        writeFailed = true;
        _reply.abort();
      }
      return;
    }
    if (body.size() + chunk.size() > _options.maxBodyBytes) {
      tooLarge = true;
      _reply.abort();
      return;
    }
    body += chunk;
  }

  QNetworkReply& _reply;
  QIODevice* _file;
  const ClientOptions& _options;
  std::chrono::milliseconds _limit;
  QTimer _idle;
  int64_t _written = 0;
};

// A failure of the network or a proxy (a body cut short among them) as a transport error. Codes
// of 200 and above only mirror the HTTP status, which the caller inspects itself.
void throwIfTransportFailed(const QNetworkReply& reply, const std::string& where) {
  const int code = static_cast<int>(reply.error());
  const bool transportFailure = code != 0 && code < 200;
  if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || transportFailure) {
    throw TransportError(kindOf(reply.error()),
                         "request failed: " + where + ": " + reply.errorString().toStdString());
  }
}

// The status, headers and media type of the answer; its body and decoded JSON unless it went
// to a file or is a hop.
Response responseOf(const QNetworkReply& reply, const QUrl& url, const Reception& reception,
                    bool toFile) {
  Response response;
  response.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  response.finalUrl = url;
  for (const auto& [name, value] : reply.rawHeaderPairs()) {
    response.headers[name.toLower().toStdString()] = value.toStdString();
  }
  response.contentType = mediaTypeOf(reply.rawHeader("Content-Type"));
  if (!toFile && !reception.redirect) {
    response.body = reception.body.toStdString();
    if (isJsonMediaType(response.contentType)) response.json = decodeJson(response.body);
  }
  return response;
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
                         "invalid request address: " + describeAddress(url));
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
    hop = nextHop(hop, first, exchange.response.status, *exchange.location,
                  request.json || request.multipart, redirects, _options);
  }
}

QCoro::Task<HttpClient::Exchange> HttpClient::_exchange(const Request& request, const Hop& hop,
                                                        QIODevice* file) {
  QNetworkRequest qreq = requestFor(hop, _options.defaultHeaders);
  std::unique_ptr<QHttpMultiPart> multipart;
  QByteArray payload;
  if (hop.withBody && request.multipart) {
    multipart = multipartBody(*request.multipart);
  } else if (hop.withBody && request.json) {
    payload = jsonBody(*request.json);
    qreq.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  }

  std::unique_ptr<QNetworkReply> reply(
      startRequest(_manager.get(), qreq, hop, multipart.get(), payload));
  const InFlightRequest entry(reply.get());  // declared after the reply: leaves the registry first
  Reception reception(*reply, file, _options, request.onProgress);
  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
  reception.finish();

  const std::string where = describeAddress(hop.url);
  reception.throwIfCut(where);
  throwIfTransportFailed(*reply, where);
  Exchange exchange{responseOf(*reply, hop.url, reception, file != nullptr), std::nullopt};
  if (reception.redirect) exchange.location = reply->rawHeader("Location");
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
