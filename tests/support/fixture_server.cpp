#include "tests/support/fixture_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <thread>

namespace kivo::test {
namespace {

// Owns both OpenSSL objects, so a pair left half-built by a throwing makeSelfSigned is still
// freed; both free calls accept null.
struct KeyAndCertificate {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  ~KeyAndCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Subject and issuer context are the same certificate because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("fixture certificate extension failed");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// `commonName` tells authorities of one process apart: a trust store holding two of the same
// name and serial number checks a chain against the wrong one.
void makeSelfSigned(KeyAndCertificate& out, const std::string& commonName = "127.0.0.1") {
  out.key = EVP_EC_gen("P-256");
  if (!out.key) throw std::runtime_error("fixture key generation failed");
  out.certificate = X509_new();
  // Version value 2 means X.509 v3, which the extensions below need.
  X509_set_version(out.certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(out.certificate), 1);
  // Valid from one hour back, to absorb clock skew, until 7*24*3600 = 604800 seconds ahead.
  X509_gmtime_adj(X509_getm_notBefore(out.certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(out.certificate), 7L * 24 * 3600);
  X509_set_pubkey(out.certificate, out.key);
  X509_NAME* name = X509_get_subject_name(out.certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                             0);
  // Issuer equals subject, making the certificate self-issued; CA:TRUE plus keyCertSign then let
  // it anchor its own chain, and the alternative names cover both host spellings of baseUrl.
  X509_set_issuer_name(out.certificate, name);
  addExtension(out.certificate, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(out.certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
  addExtension(out.certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (!X509_sign(out.certificate, out.key, EVP_sha256())) {
    throw std::runtime_error("fixture certificate signing failed");
  }
}

std::string pemOf(X509* cert) {
  // The memory BIO's data pointer points into its own buffer, so the bytes are copied out before
  // BIO_free.
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

// Splits on '&' and keeps order and duplicates; empty items ("a=1&&b") are skipped, and an item
// without '=' gets an empty value. For example, "x=a%20b&flag" gives (x, "a b") and (flag, "").
// The true flag also turns '+' into a space.
std::vector<std::pair<std::string, std::string>> parseQuery(const std::string& raw) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('&', start);
    if (end == std::string::npos) end = raw.size();
    std::string item = raw.substr(start, end - start);
    if (!item.empty()) {
      size_t eq = item.find('=');
      std::string name = eq == std::string::npos ? item : item.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
      out.emplace_back(httplib::detail::decode_url(name, true),
                       httplib::detail::decode_url(value, true));
    }
    start = end + 1;
  }
  return out;
}

std::string lower(std::string s) {
  // The cast to unsigned char keeps tolower away from negative char values, which are undefined
  // for it.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string RecordedRequest::header(const std::string& lowerCaseName) const {
  auto it = headers.find(lowerCaseName);
  // Returns "" both when the header is absent and when it is empty; hasHeader tells these apart.
  return it == headers.end() ? std::string() : it->second;
}

std::vector<std::string> RecordedRequest::queryNames() const {
  std::vector<std::string> names;
  for (const auto& item : query) names.push_back(item.first);
  return names;
}

std::string RecordedRequest::queryValue(const std::string& name) const {
  for (const auto& item : query) {
    // With a repeated name, the first occurrence wins.
    if (item.first == name) return item.second;
  }
  return {};
}

nlohmann::json RecordedRequest::jsonBody() const {
  // With exceptions off, malformed JSON yields a discarded value instead of throwing.
  return nlohmann::json::parse(body, nullptr, false);
}

Route Route::json(int status, const nlohmann::json& value, std::chrono::milliseconds delay) {
  Route r;
  r.status = status;
  r.body = value.dump();
  r.delay = delay;
  return r;
}

Route Route::text(int status, std::string body, std::string contentType) {
  Route r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

Route Route::dropped() {
  Route r;
  r.dropConnection = true;
  return r;
}

Route Route::redirect(int status, std::string location) {
  Route r;
  r.status = status;
  // A non-empty content type makes handle set an empty body rather than leave the body unset.
  r.contentType = "text/plain";
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

struct FixtureServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  // Guards routes, recorded and stopped; `stopping` wakes delayed answers when the server shuts
  // down.
  mutable std::mutex mutex;
  std::condition_variable stopping;
  bool stopped = false;
  std::map<std::pair<std::string, std::string>, RouteHandler> routes;
  std::vector<RecordedRequest> recorded;

  // Records before routing, so unrouted 404 requests still show up in requests().
  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    size_t q = req.target.find('?');
    rec.rawPath = req.target.substr(0, q);
    if (q != std::string::npos) rec.rawQuery = req.target.substr(q + 1);
    rec.query = parseQuery(rec.rawQuery);
    for (const auto& [name, value] : req.headers) rec.headers[lower(name)] = value;
    rec.body = req.body;
    for (const auto& [name, file] : req.files) {
      rec.files.push_back({file.name, file.filename, file.content_type, file.content});
    }
    RouteHandler handler;
    {
      std::lock_guard lock(mutex);
      recorded.push_back(rec);
      auto it = routes.find({req.method, req.path});
      // The handler is copied out and called after the lock is released. A handler may therefore
      // call on() or requests() on this server without deadlocking the non-recursive mutex.
      if (it != routes.end()) handler = it->second;
    }
    if (!handler) {
      res.status = 404;
      return;
    }
    Route route = handler(rec);
    if (route.delay.count() > 0) {
      std::unique_lock lock(mutex);
      // The wait releases the mutex and ends early once the destructor sets stopped, so a shutdown
      // doesn't sit out the full delay.
      stopping.wait_for(lock, route.delay, [this] { return stopped; });
    }
    res.status = route.status;
    for (const auto& [name, value] : route.headers) res.set_header(name, value);
    if (route.dropConnection) {
      // Announces 1000 body bytes, then the provider fails on its first call, so the connection
      // ends without a body.
      res.set_content_provider(1000, route.contentType,
                               [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (route.chunked) {
      res.set_chunked_content_provider(
          route.contentType, [body = route.body](size_t offset, httplib::DataSink& sink) {
            // Sends the body in 64 KiB pieces. A 150000-byte body goes out as 65536, 65536 and
            // 18464 bytes, then done(). An empty body calls done() at once.
            const size_t size = std::min<size_t>(64 * 1024, body.size() - offset);
            if (size > 0 && !sink.write(body.data() + offset, size)) return false;
            if (offset + size >= body.size()) sink.done();
            return true;
          });
      return;
    }
    // With an empty body and an empty content type, as in Route::text(204, "", ""), nothing is set
    // and no body is sent.
    if (!route.body.empty() || !route.contentType.empty()) {
      res.set_content(route.body, route.contentType);
    }
  }
};

FixtureServer::FixtureServer(Scheme scheme) : _impl(std::make_unique<Impl>()), _scheme(scheme) {
  if (scheme == Scheme::https) {
    KeyAndCertificate kc;
    makeSelfSigned(kc);
    _certificatePem = pemOf(kc.certificate);
    _impl->server = std::make_unique<httplib::SSLServer>(kc.certificate, kc.key);
    if (!static_cast<httplib::SSLServer*>(_impl->server.get())->is_valid()) {
      throw std::runtime_error("fixture TLS server failed to start");
    }
  } else {
    _impl->server = std::make_unique<httplib::Server>();
  }
  auto& srv = *_impl->server;
  // One request per connection, so stopping never waits on an idle keep-alive connection.
  srv.set_keep_alive_max_count(1);
  auto handler = [impl = _impl.get()](const httplib::Request& req, httplib::Response& res) {
    impl->handle(req, res);
  };
  // The ".*" pattern sends every path of these five methods to handle; other methods, such as
  // HEAD, match none of these registrations.
  srv.Get(".*", handler);
  srv.Post(".*", handler);
  srv.Put(".*", handler);
  srv.Patch(".*", handler);
  srv.Delete(".*", handler);
  // Binding first makes the port known before the constructor returns; a failed bind throws before
  // any thread starts.
  _port = srv.bind_to_any_port("127.0.0.1");
  if (_port <= 0) throw std::runtime_error("fixture server could not bind 127.0.0.1");
  // The constructor then yields until the server runs, so a request sent right after construction
  // is accepted.
  _impl->thread = std::thread([impl = _impl.get()] { impl->server->listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::yield();
}

// Sets the flag and notifies before stop(), waking any delayed handler, then joins the listener
// thread.
FixtureServer::~FixtureServer() {
  {
    std::lock_guard lock(_impl->mutex);
    _impl->stopped = true;
  }
  _impl->stopping.notify_all();
  _impl->server->stop();
  if (_impl->thread.joinable()) _impl->thread.join();
}

std::string FixtureServer::baseUrl() const {
  return std::string(_scheme == Scheme::https ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(_port);
}

void FixtureServer::on(const std::string& method, const std::string& path, Route route) {
  // Each request gets its own copy of the fixed route.
  on(method, path, [route](const RecordedRequest&) { return route; });
}

void FixtureServer::on(const std::string& method, const std::string& path, RouteHandler handler) {
  std::lock_guard lock(_impl->mutex);
  // Overwrites any earlier handler for the same method and path; locked because the server thread
  // reads routes.
  _impl->routes[{method, path}] = std::move(handler);
}

void FixtureServer::serveHealthy(std::chrono::milliseconds delay) {
  on("GET", "/api/health", Route::json(200, {{"status", "ok"}}, delay));
}

std::vector<RecordedRequest> FixtureServer::requests() const {
  std::lock_guard lock(_impl->mutex);
  // Returns a copy, so callers read it without the lock while the server keeps recording.
  return _impl->recorded;
}

std::vector<RecordedRequest> FixtureServer::requestsTo(const std::string& path) const {
  std::lock_guard lock(_impl->mutex);
  std::vector<RecordedRequest> out;
  for (const auto& r : _impl->recorded) {
    // Compares the decoded path only; the query plays no part.
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void FixtureServer::clearRequests() {
  std::lock_guard lock(_impl->mutex);
  _impl->recorded.clear();
}

CertificateFiles writeSelfSignedCertificate(const std::string& folder) {
  KeyAndCertificate kc;
  std::random_device random;
  // A random name per call keeps authorities made in one process apart, even though all of them
  // share serial number 1.
  makeSelfSigned(kc, "Kivo test authority " + std::to_string(random()));
  CertificateFiles files{folder + "/certificate.pem", folder + "/key.pem", pemOf(kc.certificate)};
  // Closes the file even when the writer fails, then throws if either the write or the close went
  // wrong; the key is written unencrypted.
  auto write = [](const std::string& path, auto writer) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    const bool ok = writer(file);
    if (std::fclose(file) != 0 || !ok) throw std::runtime_error("cannot write " + path);
  };
  write(files.certificateFile,
        [&](FILE* file) { return PEM_write_X509(file, kc.certificate) == 1; });
  write(files.keyFile, [&](FILE* file) {
    return PEM_write_PrivateKey(file, kc.key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  return files;
}

void trustCertificate(const std::string& pem) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  // Only configurations taken from the default after this call see the new anchor; a PEM with no
  // certificate adds nothing.
  config.addCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(pem)));
  QSslConfiguration::setDefaultConfiguration(config);
}

}  // namespace kivo::test
