#pragma once

// The dev backend's inside: its state, the route table and the helpers the route families share.
// Handlers run one at a time under Impl::mutex.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tools/dev_backend/dev_backend.h"
#include "tools/dev_backend/state.h"

namespace kivo::devbackend {

using nlohmann::json;

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
  bool drop = false;
};

Reply jsonReply(int status, const json& value);
// {"detail": text}, the error shape the client reads.
Reply detailReply(int status, const std::string& detail);
// "127.0.0.1", "localhost" or "[::1]", with or without a port (case ignored).
bool isLoopbackHostHeader(const std::string& host);
// Whether a request to a /dev route may change something: it reads only, carries the control
// header, or comes from a page of the backend itself.
bool isOwnControlRequest(const httplib::Request& request);
Reply htmlReply(int status, const std::string& html);

struct Call {
  const httplib::Request& request;
  std::vector<std::string> params;  // the {…} parts of the route pattern, decoded
  json body;                        // discarded value when the body is no JSON object
  AccountRecord* account = nullptr;

  bool hasQuery(const std::string& name) const { return request.has_param(name); }
  std::string query(const std::string& name) const { return request.get_param_value(name); }
  // A text member of the JSON body, "" when absent or not a text.
  std::string text(const char* key) const;
};

enum class Access {
  open,     // anyone
  account,  // a valid bearer token; 401 otherwise
  control,  // the /dev family: not logged, never faulted
};

using Handler = std::function<Reply(struct Impl&, Call&)>;

struct RouteEntry {
  std::string method;
  std::string pattern;
  std::regex regex;
  Access access;
  Handler handler;
};

struct Impl {
  Options options;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::thread operatorThread;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  bool stopped = false;

  State state;
  std::map<std::string, Fault> faults;
  std::map<int64_t, Fault> connectivityFailures;
  json switches;
  std::vector<LoggedRequest> log;
  int64_t sequence = 0;
  std::vector<RouteEntry> routes;

  std::string baseUrl() const {
    const bool tls = !options.certificateFile.empty();
    return std::string(tls ? "https://" : "http://") + options.hostName + ":" + std::to_string(port);
  }
  // `pattern` is a path with {name} for one segment.
  void add(const std::string& method, const std::string& pattern, Access access, Handler handler);
  void handle(const httplib::Request& request, httplib::Response& response);
  void say(const std::string& line) const;
  void resetLocked();
  void runOperator();
  // Plays the scripted operator's answers due by `until`; how many. The mutex is held.
  size_t answerDue(Clock::time_point until);

 private:
  std::optional<Fault> takeFault(const std::string& method, const std::string& path,
                                 const std::string& pattern);
};

// The route families.
void addAuthRoutes(Impl& impl);
void addAccountRoutes(Impl& impl);
void addVpnRoutes(Impl& impl);
void addContentRoutes(Impl& impl);
void addControlRoutes(Impl& impl);
void addConfirmPages(Impl& impl);
void addSupportRoutes(Impl& impl);
void addCommerceRoutes(Impl& impl);
void addFamilyRoutes(Impl& impl);
void addReferralRoutes(Impl& impl);

// The files of media/, by name.
const std::map<std::string, std::string>& mediaFiles();

// Shared helpers.
std::string isoUtc(Clock::time_point time);
std::string formatUtc(Clock::time_point time, const char* strftimeFormat);
std::string base64(const unsigned char* bytes, size_t size);
std::string randomHex(size_t bytes);
std::string randomDigits(size_t count);
std::string randomBase64Key();
std::string htmlEscape(const std::string& text);
std::string lowerCase(std::string text);
// One address: no blank (Unicode blanks such as the no-break space included), one "@", a point
// after it.
bool looksLikeEmail(const std::string& text);
std::string htmlPage(const std::string& title, const std::string& content);
json defaultSwitches();
// std::invalid_argument for an unknown switch or a value of another type than its default.
void checkSwitch(const std::string& name, const json& value);

}  // namespace kivo::devbackend
