#pragma once

// The module's one HTTP facility, over QNetworkAccessManager. Every status code is returned to the
// caller (no status validation); only transport failures raise, as TransportError.
//
// - The time-outs act as one inactivity limit, the larger of them restarted on every byte and
//   header, because QNetworkAccessManager does not report the phases apart.
// - A plain body that ends short of its Content-Length is a transport error: Qt can finish such a
//   reply without one when the peer closes the connection.
// - Redirects are followed here, one request per hop (redirect_policy.h), so the hook and the
//   origin rules see every hop; a redirect's body never reaches the response or the file.
// - Each client has its own manager; a fresh client per backend call.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace kivo::http {

struct Hop;

// Query parameters in the order they are sent; names and values are percent-encoded.
using Query = std::vector<std::pair<std::string, std::string>>;
using Headers = std::vector<std::pair<std::string, std::string>>;

class TransportError : public std::runtime_error {
 public:
  enum class Kind { timeout, connection, tls, tooManyRedirects, invalidAddress, other };
  TransportError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}
  Kind kind() const { return _kind; }

 private:
  Kind _kind;
};

struct Response {
  int status = 0;
  std::string contentType;                     // the media type, lower case, without parameters
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // raw bytes (empty for downloads)
  // The decoded value when the answer declared JSON and decoded cleanly (scalars at top level
  // included); otherwise none and the body is text.
  std::optional<nlohmann::json> json;
  QUrl finalUrl;  // after redirects

  bool isJsonObject() const { return json && json->is_object(); }
  std::optional<std::string> header(const std::string& lowerCaseName) const;
};

struct MultipartFile {
  std::string fieldName = "file";
  std::string fileName;
  QByteArray bytes;
  // "type/subtype"; empty sends the default for file parts (application/octet-stream).
  std::string contentType;
};

// Called with the address of the first request and of every redirect hop before it is taken;
// throwing refuses the hop, and the exception leaves the request unchanged.
using RequestHook = std::function<void(const QUrl&)>;
// Bytes received so far and the total (-1 when unknown).
using ProgressCallback = std::function<void(int64_t received, int64_t total)>;

struct ClientOptions {
  QString baseUrl;  // prefix of every relative path; absolute addresses are used as they are
  std::chrono::milliseconds connectTimeout{8000};
  std::chrono::milliseconds receiveTimeout{8000};
  std::chrono::milliseconds sendTimeout{0};  // 0: none
  Headers defaultHeaders;
  // 301, 302, 303, 307 and 308 answers with a Location are followed hop by hop, at most
  // `maxRedirects` of them; a 303, or a 301/302 after a POST, continues as a GET without body.
  // Without a hook an HTTPS request never continues to plain HTTP. Authorization and cookie
  // headers go only to the first request's origin.
  bool followRedirects = true;
  int maxRedirects = 5;
  RequestHook requestHook;
  // Answers larger than this fail as a transport error (downloads have their own limit).
  int64_t maxBodyBytes = 64 * 1024 * 1024;
  // Downloads longer than this fail as a transport error; 0: no limit.
  int64_t maxDownloadBytes = 0;
};

class HttpClient {
 public:
  explicit HttpClient(ClientOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  QCoro::Task<Response> get(const QString& path, Query query = {});
  // A body, when given, is sent as JSON ("application/json"), members in their given order.
  QCoro::Task<Response> post(const QString& path, std::optional<nlohmann::ordered_json> body = {},
                             Query query = {});
  QCoro::Task<Response> patch(const QString& path, std::optional<nlohmann::ordered_json> body = {},
                              Query query = {});
  QCoro::Task<Response> del(const QString& path, std::optional<nlohmann::ordered_json> body = {},
                            Query query = {});
  QCoro::Task<Response> postMultipart(const QString& path, MultipartFile file, Query query = {});

  // Streams the final answer's body into `filePath` (created or truncated) whatever the status;
  // redirect bodies are never written and the returned response has an empty body. On a
  // transport failure the partial file is left for the caller to remove.
  QCoro::Task<Response> download(const QString& pathOrUrl, const QString& filePath,
                                 ProgressCallback onProgress = {});
  // The same into a device the caller opened for writing and keeps.
  QCoro::Task<Response> download(const QString& pathOrUrl, QIODevice& sink,
                                 ProgressCallback onProgress = {});

  const ClientOptions& options() const { return _options; }

  // Resolves a relative path against the base address (query not included).
  QUrl resolve(const QString& pathOrUrl) const;

 private:
  struct Request;
  struct Exchange;
  QCoro::Task<Response> _send(Request request);
  QCoro::Task<Exchange> _exchange(const Request& request, const Hop& hop, QIODevice* file);

  friend void endAllClients();

  ClientOptions _options;
  std::unique_ptr<QNetworkAccessManager> _manager;  // none once the network was ended
};

// Percent-encodes one path segment so that an identifier cannot change the path or the query.
QString pathSegment(const std::string& segment);

// Requests of every client in the process that have not ended, and a way to end them: an owner
// going away (a window, the process) lets them finish or aborts them, so that none is left
// running on a network thread while the process exits. An aborted request fails with a
// transport error.
size_t requestsInFlight();
void abortRequestsInFlight();

// The end of the module's network use (its exit): aborts every request in flight and drops every
// client's manager, which ends and joins its network thread, so none runs into the process's
// static destruction. A client that exists then fails every later request with a transport
// error; clients made afterwards work as usual.
void endAllClients();

// Counts a reply of a manager of its own among the requests in flight while it lives, so the
// calls above end it as well.
class InFlightRequest {
 public:
  explicit InFlightRequest(QNetworkReply* reply);
  ~InFlightRequest();
  InFlightRequest(const InFlightRequest&) = delete;
  InFlightRequest& operator=(const InFlightRequest&) = delete;

 private:
  QNetworkReply* _reply;
};

}  // namespace kivo::http
