#pragma once

// A scriptable HTTP(S) server on 127.0.0.1 with an ephemeral port, running on its own thread,
// for real round trips in tests. Routes are matched by method and exact path (no query).

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kivo::test {

struct RecordedFile {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;                                        // percent-decoded; routes match on it
  std::string rawPath;                                     // as sent
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in the order sent
  std::string rawQuery;                                    // as sent, still encoded
  std::map<std::string, std::string> headers;              // names in lower case
  std::string body;
  std::vector<RecordedFile> files;  // parts of a multipart form

  bool hasHeader(const std::string& lowerCaseName) const { return headers.count(lowerCaseName); }
  std::string header(const std::string& lowerCaseName) const;
  std::vector<std::string> queryNames() const;
  std::string queryValue(const std::string& name) const;  // "" when absent
  nlohmann::json jsonBody() const;  // discarded value when the body is no JSON
};

struct Route {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::chrono::milliseconds delay{0};
  std::vector<std::pair<std::string, std::string>> headers;
  // Sends the status line and headers, then closes the connection mid-body.
  bool dropConnection = false;
  // Sends the body in chunked transfer coding, so no Content-Length announces its size.
  bool chunked = false;

  static Route dropped();
  static Route json(int status, const nlohmann::json& value,
                    std::chrono::milliseconds delay = std::chrono::milliseconds{0});
  static Route text(int status, std::string body, std::string contentType = "text/plain");
  static Route redirect(int status, std::string location);
};

using RouteHandler = std::function<Route(const RecordedRequest&)>;

class FixtureServer {
 public:
  enum class Scheme { http, https };

  explicit FixtureServer(Scheme scheme = Scheme::http);
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  int port() const { return _port; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", no trailing slash.
  std::string baseUrl() const;

  // Replaces the route for (method, path). Unrouted requests get 404 with an empty body.
  void on(const std::string& method, const std::string& path, Route route);
  void on(const std::string& method, const std::string& path, RouteHandler handler);
  // The health answer EndpointDiscovery accepts, optionally delayed.
  void serveHealthy(std::chrono::milliseconds delay = std::chrono::milliseconds{0});

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requestsTo(const std::string& path) const;
  void clearRequests();

  // PEM of the self-signed certificate (HTTPS only), made when the server starts; it is its own
  // authority and names 127.0.0.1 and localhost.
  const std::string& certificatePem() const { return _certificatePem; }

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
  int _port = 0;
  Scheme _scheme;
  std::string _certificatePem;
};

// Adds a PEM certificate to the trust anchors of every later Qt TLS connection in this process.
void trustCertificate(const std::string& pem);

// A self-signed certificate like the HTTPS fixture's (its own authority, for 127.0.0.1 and
// localhost, of a name of its own) written as PEM files into `folder`, for servers that load
// their own.
struct CertificateFiles {
  std::string certificateFile;
  std::string keyFile;
  std::string certificatePem;
};
CertificateFiles writeSelfSignedCertificate(const std::string& folder);

}  // namespace kivo::test
