// The server frame: the route table, bearer checks, faults, the request log and the public API.

#include "tools/dev_backend/dev_backend.h"

#include <sodium.h>

#include <cctype>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

// Cap on the request log. When it is reached, handle erases the oldest tenth (2000 entries) at
// once, so the 20001st logged request finds 20000 entries and leaves 18001.
constexpr size_t kMaxLoggedRequests = 20000;

// Password members never reach the request log.
std::string maskedBody(const httplib::Request& request) {
  // An empty body is logged as an empty text, not as JSON.
  if (request.body.empty()) return {};
  // Multipart uploads are logged only by their size, since their parts may be binary.
  if (request.is_multipart_form_data()) {
    return "<multipart, " + std::to_string(request.body.size()) + " bytes>";
  }
  // The false argument makes malformed text parse to a discarded value instead of throwing.
  json value = json::parse(request.body, nullptr, false);
  // Anything but an object (an array, a scalar or malformed text) is logged as sent, cut to its
  // first 2000 bytes plus an ellipsis.
  if (!value.is_object()) {
    return request.body.size() > 2000 ? request.body.substr(0, 2000) + "…" : request.body;
  }
  // Only top-level members are checked: any key containing "password" (such as "new_password")
  // whose value is a text becomes "***". Nested objects and non-text values stay as they are.
  for (auto& [key, member] : value.items()) {
    if (key.find("password") != std::string::npos && member.is_string()) member = "***";
  }
  // The logged text is the parsed object in compact form, not the client's original spacing.
  return value.dump();
}

// Gives the text after "Bearer " exactly as written. A missing header or another scheme gives "",
// which handle then passes to accountOfToken.
std::string bearerOf(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  // rfind starting at position 0 tests only for the prefix at the very start.
  if (header.rfind(prefix, 0) != 0) return {};
  return header.substr(prefix.size());
}

// Each {name} becomes one capture group matching a non-empty segment without '/', and regex
// metacharacters are escaped so literal text matches as is. For example, "/api/payment/{id}"
// becomes "/api/payment/([^/]+)".
std::string patternToRegex(const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '{') {
      // Jumps to the closing brace so the name inside is skipped; the loop's ++i resumes after it.
      i = pattern.find('}', i);
      out += "([^/]+)";
    } else if (std::string(".+*?()[]^$|\\").find(c) != std::string::npos) {
      // A "." in a path thus matches only a point, not any character.
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// Status and headers are copied first; then the body is one of three: cut off, none, or the reply
// text.
void sendReply(const Reply& reply, httplib::Response& response) {
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (reply.drop) {
    // Announces 1000 bytes but the provider fails at once, so the connection ends after the
    // headers and the client sees the transport failure that Fault::dropped promises.
    response.set_content_provider(1000, reply.contentType,
                                  [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  }
  // With no body, only the status and headers go out.
  if (reply.body.empty()) return;
  // Given through a provider of known length, which the library sends as it is: it would
  // otherwise compress every JSON answer with brotli at its slowest setting when the client
  // accepts it, which takes a quarter of a second for a list of a thousand servers.
  auto body = std::make_shared<const std::string>(reply.body);
  // The shared pointer keeps the text alive for the provider, which the library calls after
  // sendReply returns. Each call writes the slice starting at offset.
  response.set_content_provider(
      body->size(), reply.contentType,
      [body](size_t offset, size_t length, httplib::DataSink& sink) {
        return sink.write(body->data() + offset, length);
      });
}

}  // namespace

// dump(-1) gives compact JSON, and contentType keeps its default of application/json.
Reply jsonReply(int status, const json& value) {
  Reply r;
  r.status = status;
  // Sample texts are UTF-8; logged bodies may not be, and must not break the answer.
  r.body = value.dump(-1, ' ', false, json::error_handler_t::replace);
  return r;
}

Reply detailReply(int status, const std::string& detail) {
  return jsonReply(status, {{"detail", detail}});
}

// Lower-cases the header, splits off a port, requires the port to be ':' plus 1 to 5 digits, then
// compares the name. "LocalHost:8080" passes as "localhost" with ":8080", while "localhost:" fails
// because a lone colon is too short.
bool isLoopbackHostHeader(const std::string& host) {
  std::string name;
  for (char c : host) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  size_t end = name.size();
  // A bracketed IPv6 literal keeps its brackets, and its port starts after ']': "[::1]:80" splits
  // into "[::1]" and ":80".
  if (name.starts_with('[')) {
    end = name.find(']');
    if (end == std::string::npos) return false;
    ++end;
  } else if (size_t colon = name.find(':'); colon != std::string::npos) {
    // For other names, the first colon ends the name.
    end = colon;
  }
  const std::string port = end < name.size() ? name.substr(end) : std::string();
  if (!port.empty()) {
    if (port[0] != ':' || port.size() < 2 || port.size() > 6) return false;
    for (size_t i = 1; i < port.size(); ++i) {
      if (port[i] < '0' || port[i] > '9') return false;
    }
  }
  // With no port, end is the full length, so bare is the whole name. An empty header gives "" and
  // fails.
  const std::string bare = name.substr(0, end);
  return bare == "127.0.0.1" || bare == "localhost" || bare == "[::1]";
}

// Any one of three tests suffices. handle calls this only for control routes that already passed
// the Host check.
bool isOwnControlRequest(const httplib::Request& request) {
  if (request.method == "GET" || request.method == "HEAD") return true;
  if (request.has_header(kControlHeader)) return true;
  return request.has_header("Origin") &&
         lowerCase(request.get_header_value("Origin")) ==
             "http://" + lowerCase(request.get_header_value("Host"));
}

Reply htmlReply(int status, const std::string& html) {
  Reply r;
  r.status = status;
  r.body = html;
  r.contentType = "text/html; charset=utf-8";
  return r;
}

// A body that is not an object, including the discarded value of a failed parse, gives "". So does
// a member holding a number or null.
std::string Call::text(const char* key) const {
  if (!body.is_object()) return {};
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Delay stays 0, drop false and times -1, so the fault applies to every request until cleared.
Fault Fault::error(int status, std::string detail) {
  Fault f;
  f.status = status;
  f.detail = std::move(detail);
  return f;
}

// Status stays empty and drop false, so the real handler still answers, only later.
Fault Fault::delayed(std::chrono::milliseconds by) { return Fault().delayedBy(by); }

Fault Fault::dropped() {
  Fault f;
  f.drop = true;
  return f;
}

// These copy the fault and change one member, so calls chain: Fault::error(503).on("POST").once()
// fails only the next POST.
Fault Fault::delayedBy(std::chrono::milliseconds by) const {
  Fault f = *this;
  f.delay = by;
  return f;
}

Fault Fault::on(std::string onlyMethod) const {
  Fault f = *this;
  f.method = std::move(onlyMethod);
  return f;
}

Fault Fault::once() const {
  Fault f = *this;
  f.times = 1;
  return f;
}

// status is written as null when absent, a shape fromJson accepts back. detail and method appear
// only when set.
json Fault::toJson() const {
  json out = {{"delay_ms", delay.count()}, {"drop", drop}, {"times", times}};
  out["status"] = status ? json(*status) : json(nullptr);
  if (!detail.empty()) out["detail"] = detail;
  if (!method.empty()) out["method"] = method;
  return out;
}

// Missing or null members keep Fault's defaults. A present member of the wrong type throws
// std::invalid_argument naming its key.
Fault Fault::fromJson(const json& j) {
  if (!j.is_object()) throw std::invalid_argument("a fault is an object");
  Fault f;
  // Only JSON integers count: 2.5 or "5" throw rather than being rounded or parsed.
  auto number = [&](const char* key) -> std::optional<int64_t> {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_integer()) throw std::invalid_argument(std::string(key) + ": a number");
    return it->get<int64_t>();
  };
  if (auto s = number("status")) {
    if (*s < 100 || *s > 599) throw std::invalid_argument("status: 100 to 599");
    f.status = static_cast<int>(*s);
  }
  // A negative delay becomes 0.
  if (auto d = number("delay_ms")) f.delay = std::chrono::milliseconds(std::max<int64_t>(0, *d));
  // Any count is kept; takeFault runs down only positive ones, so 0 or a negative count lasts
  // until cleared.
  if (auto t = number("times")) f.times = static_cast<int>(*t);
  if (auto it = j.find("drop"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) throw std::invalid_argument("drop: true or false");
    f.drop = it->get<bool>();
  }
  // Each key is paired with the address of the member it fills, so both texts share one check.
  for (auto [key, target] : {std::pair{"detail", &f.detail}, std::pair{"method", &f.method}}) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) {
      if (!it->is_string()) throw std::invalid_argument(std::string(key) + ": a text");
      *target = it->get<std::string>();
    }
  }
  // A fault with none of these would change nothing; {"times": 1} alone therefore throws.
  if (!f.status && !f.drop && f.delay.count() == 0) {
    throw std::invalid_argument("a fault needs a status, a delay or drop");
  }
  return f;
}

json LoggedRequest::toJson() const {
  return {{"sequence", sequence}, {"time", time},       {"method", method}, {"path", path},
          {"query", query},       {"account", account}, {"body", body},     {"status", status}};
}

// handle tries routes in the order added, so when two patterns match one path and method, the
// earlier wins.
void Impl::add(const std::string& method, const std::string& pattern, Access access,
               Handler handler) {
  routes.push_back(
      {method, pattern, std::regex(patternToRegex(pattern)), access, std::move(handler)});
}

void Impl::say(const std::string& line) const {
  if (options.verbose) std::cout << line << std::endl;
}

// The exact path is looked up before the pattern, so a fault on "/api/payment/7" wins over one on
// "/api/payment/{id}". A key whose method filter differs is skipped and the next key tried.
std::optional<Fault> Impl::takeFault(const std::string& method, const std::string& path,
                                     const std::string& pattern) {
  for (const std::string& key : {path, pattern}) {
    auto it = faults.find(key);
    if (it == faults.end()) continue;
    Fault& fault = it->second;
    if (!fault.method.empty() && fault.method != method) continue;
    // The copy outlives the erase below, so the caller still gets the fault on its last use.
    Fault taken = fault;
    if (fault.times > 0 && --fault.times == 0) faults.erase(it);
    return taken;
  }
  return std::nullopt;
}

// Matching, logging, faults and the handler all run under mutex. The lock is given up only while a
// delay waits and before sending.
void Impl::handle(const httplib::Request& request, httplib::Response& response) {
  std::unique_lock lock(mutex);
  const RouteEntry* route = nullptr;
  std::smatch match;
  bool pathKnown = false;
  // The first route matching both path and method is taken. A path match with another method only
  // records that the path exists, for the 405 below.
  for (const auto& entry : routes) {
    if (!std::regex_match(request.path, match, entry.regex)) continue;
    pathKnown = true;
    if (entry.method == request.method) {
      route = &entry;
      break;
    }
  }
  // Unknown paths and methods are logged; only matched control routes are left out.
  const bool logged = !route || route->access != Access::control;
  LoggedRequest entry;
  if (logged) {
    // Numbers rise by one per logged request and continue across clearRequests and reset, which
    // leave sequence alone.
    entry.sequence = ++sequence;
    entry.time = isoUtc(Clock::now());
    entry.method = request.method;
    entry.path = request.path;
    const size_t q = request.target.find('?');
    if (q != std::string::npos) entry.query = request.target.substr(q + 1);
    entry.body = maskedBody(request);
    // The account is recorded whenever the token is valid, open routes included.
    if (AccountRecord* a = state.accountOfToken(bearerOf(request))) entry.account = a->login;
  }

  Reply reply;
  std::optional<Fault> fault;
  if (!route) {
    reply =
        pathKnown ? detailReply(405, "Метод не поддерживается") : detailReply(404, "Не найдено");
  } else if (route->access == Access::control && !isLoopbackHostHeader(request.get_header_value("Host"))) {
    // A web page whose name was rebound to 127.0.0.1 sends its own name: it never controls us.
    reply = detailReply(403, "Доступ только с этого компьютера");
  } else if (route->access == Access::control && !isOwnControlRequest(request)) {
    // A form or script of another site that the browser sends on without asking.
    reply = detailReply(403, "Запрос другого сайта отклонён");
  } else {
    // Control routes are never faulted, so a fault set on a /dev path has no effect.
    if (route->access != Access::control) {
      fault = takeFault(request.method, request.path, route->pattern);
    }
    // A delay-only fault falls through to the real handler; its delay is added below.
    if (fault && (fault->status || fault->drop)) {
      reply = fault->drop
                  ? Reply{}
                  : detailReply(*fault->status,
                                fault->detail.empty() ? "Сбой, включённый на /dev" : fault->detail);
      // A dropped reply keeps Reply's status 200 but never sends a body, and the log records 0.
      reply.drop = fault->drop;
    } else {
      Call call{request, {}, json(json::value_t::discarded), nullptr};
      // Group 0 is the whole path, so params start at group 1, one per {name} in pattern order,
      // URL-decoded with '+' left as is.
      for (size_t i = 1; i < match.size(); ++i) {
        call.params.push_back(httplib::detail::decode_url(match[i].str(), false));
      }
      call.body = json::parse(request.body, nullptr, false);
      // Only account routes resolve the token here; open handlers get a null account even with a
      // valid token.
      if (route->access == Access::account) {
        call.account = state.accountOfToken(bearerOf(request));
      }
      if (route->access == Access::account && !call.account) {
        reply = detailReply(401, "Сессия истекла, войдите снова");
      } else {
        try {
          // The handler runs with mutex held, so it must not call DevBackend methods, which lock
          // the same std::mutex again.
          reply = route->handler(*this, call);
        } catch (const std::exception& e) {
          // Any std::exception reaches the client as a 500 carrying its message.
          reply = detailReply(500, std::string("Внутренняя ошибка: ") + e.what());
        }
      }
    }
    // The longer delay wins: a handler delay of 2 s with a fault of 500 ms waits 2 s.
    if (fault) reply.delay = std::max(reply.delay, fault->delay);
  }
  if (logged) {
    entry.status = reply.drop ? 0 : reply.status;
    // A long session of polls must not grow the log without end.
    if (log.size() >= kMaxLoggedRequests)
      log.erase(log.begin(), log.begin() + kMaxLoggedRequests / 10);
    log.push_back(std::move(entry));
  }
  // wait_for releases the mutex while waiting, so other requests and test calls go on. stop sets
  // stopping and notifies wake, ending the wait early.
  if (reply.delay.count() > 0) {
    wake.wait_for(lock, reply.delay, [this] { return stopping; });
  }
  lock.unlock();
  sendReply(reply, response);
}

// The caller holds mutex. The request log and sequence are untouched.
void Impl::resetLocked() {
  state = sampleState(Clock::now());
  faults.clear();
  connectivityFailures.clear();
  switches = defaultSwitches();
}

// The route families are added in this order, which is the order handle tries them in.
DevBackend::DevBackend(Options options) : _impl(std::make_unique<Impl>()) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  Impl& impl = *_impl;
  impl.options = options;
  impl.resetLocked();
  addAuthRoutes(impl);
  addAccountRoutes(impl);
  addVpnRoutes(impl);
  addContentRoutes(impl);
  addControlRoutes(impl);
  addConfirmPages(impl);
  addSupportRoutes(impl);
  addCommerceRoutes(impl);
  addFamilyRoutes(impl);
  addReferralRoutes(impl);

  // Giving only one of the two files is an error; both or neither are accepted.
  if (options.certificateFile.empty() != options.keyFile.empty()) {
    throw std::runtime_error("TLS takes both a certificate and a key");
  }
  if (options.certificateFile.empty()) {
    impl.server = std::make_unique<httplib::Server>();
  } else {
    auto tls = std::make_unique<httplib::SSLServer>(options.certificateFile.c_str(),
                                                    options.keyFile.c_str());
    if (!tls->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
    impl.server = std::move(tls);
  }
  auto& srv = *impl.server;
  // One request per connection, so stopping never waits on an idle keep-alive connection.
  srv.set_keep_alive_max_count(1);
  // Bodies over 32 MiB are refused by the library before handle runs.
  srv.set_payload_max_length(32 * 1024 * 1024);
  // impl lives in _impl for the object's whole life, and stop joins both threads before it goes.
  auto handler = [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.handle(req, res);
  };
  srv.Get(".*", handler);
  srv.Post(".*", handler);
  srv.Put(".*", handler);
  srv.Patch(".*", handler);
  srv.Delete(".*", handler);
  // A fixed port is bound as given; 0 lets the system pick a free one.
  if (options.port > 0) {
    if (!srv.bind_to_port("127.0.0.1", options.port)) {
      throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(options.port));
    }
    impl.port = options.port;
  } else {
    impl.port = srv.bind_to_any_port("127.0.0.1");
    if (impl.port <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
  }
  // The port is bound and known before listening starts. listen_after_bind blocks its thread until
  // server->stop.
  impl.thread = std::thread([&impl] { impl.server->listen_after_bind(); });
  impl.operatorThread = std::thread([&impl] { impl.runOperator(); });
  while (!srv.is_running()) std::this_thread::yield();
}

DevBackend::~DevBackend() { stop(); }

// stopping ends delayed waits, and stopped makes later calls return at once. Both are set under
// the mutex before notifying, so each woken request sees them.
void DevBackend::stop() {
  Impl& impl = *_impl;
  {
    std::lock_guard lock(impl.mutex);
    if (impl.stopped) return;
    impl.stopping = true;
    impl.stopped = true;
  }
  impl.wake.notify_all();
  impl.server->stop();
  if (impl.thread.joinable()) impl.thread.join();
  if (impl.operatorThread.joinable()) impl.operatorThread.join();
}

int DevBackend::port() const { return _impl->port; }

std::string DevBackend::baseUrl() const { return _impl->baseUrl(); }

// Replaces any fault on the same key, its remaining count included.
void DevBackend::setFault(const std::string& path, Fault fault) {
  std::lock_guard lock(_impl->mutex);
  _impl->faults[path] = std::move(fault);
}

void DevBackend::clearFault(const std::string& path) {
  std::lock_guard lock(_impl->mutex);
  _impl->faults.erase(path);
}

void DevBackend::clearFaults() {
  std::lock_guard lock(_impl->mutex);
  _impl->faults.clear();
}

void DevBackend::failConnectivityFor(int64_t serverId, Fault fault) {
  std::lock_guard lock(_impl->mutex);
  _impl->connectivityFailures[serverId] = std::move(fault);
}

void DevBackend::clearConnectivityFailures() {
  std::lock_guard lock(_impl->mutex);
  _impl->connectivityFailures.clear();
}

void DevBackend::reset() {
  std::lock_guard lock(_impl->mutex);
  _impl->resetLocked();
}

// The token is added beside existing ones, so the account's earlier sessions stay valid.
std::string DevBackend::signIn(const std::string& login) {
  std::lock_guard lock(_impl->mutex);
  AccountRecord* account = _impl->state.findAccount(login);
  if (!account) throw std::invalid_argument("no sample account " + login);
  std::string token = randomHex(32);
  _impl->state.tokens[token] = account->login;
  return token;
}

// Looks in codes before emailCodes with the identifier lower-cased, so an identifier in both gives
// the codes entry.
std::optional<std::string> DevBackend::lastCode(const std::string& identifier) const {
  std::lock_guard lock(_impl->mutex);
  for (const auto* codes : {&_impl->state.codes, &_impl->state.emailCodes}) {
    auto it = codes->find(lowerCase(identifier));
    if (it != codes->end()) return it->second;
  }
  return std::nullopt;
}

// Fails for an unknown nonce or login, or a sign-in already rejected; otherwise stores the login
// as the account record holds it.
bool DevBackend::confirmSignIn(const std::string& nonce, const std::string& login) {
  std::lock_guard lock(_impl->mutex);
  auto it = _impl->state.signIns.find(nonce);
  AccountRecord* account = _impl->state.findAccount(login);
  if (it == _impl->state.signIns.end() || !account || it->second.rejected) return false;
  it->second.login = account->login;
  return true;
}

// Returns a copy, read later without the lock.
std::vector<LoggedRequest> DevBackend::requests() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->log;
}

// Compares the logged path exactly, so a pattern such as "/api/payment/{id}" matches nothing here.
std::vector<LoggedRequest> DevBackend::requestsTo(const std::string& path) const {
  std::lock_guard lock(_impl->mutex);
  std::vector<LoggedRequest> out;
  for (const auto& r : _impl->log) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

// Numbering continues, since sequence is not reset.
void DevBackend::clearRequests() {
  std::lock_guard lock(_impl->mutex);
  _impl->log.clear();
}

}  // namespace kivo::devbackend
