/*
 * Holds the plumbing that every backend operation uses: resolving the base address, building a
 * client for one request, picking an error text, and the record and trim helpers. _open runs
 * discovery first and only then builds the client from its address, so each request goes to the
 * endpoint chosen for it. The heartbeat time is one static shared by every ApiService in the
 * process.
 */
#include "app/core/api/api_service.h"

#include "app/core/api/api_service_internal.h"
#include "app/core/format/format.h"

namespace kivo {

std::optional<QDateTime> ApiService::_lastHeartbeatAt;

namespace api_detail {

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key,
                                        const char* where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  // A present value of another type, such as a number, throws with a path like
  // "PaymentStatus.status" instead of reading as none.
  if (!it->is_string()) throw RecordTypeError(std::string(where) + "." + key + ": expected a text");
  return it->get<std::string>();
}

std::string trim(const std::string& s) {
  const char* blanks = " \t\r\n\f\v";
  size_t start = s.find_first_not_of(blanks);
  if (start == std::string::npos) return {};
  // For "  ab \n" the start is 2 and the last non-blank is 3, so the length is 2 and the result is
  // "ab"; an all-blank string has already returned empty.
  return s.substr(start, s.find_last_not_of(blanks) - start + 1);
}

}  // namespace api_detail

ApiService::ApiService(std::shared_ptr<EndpointDiscovery> discovery,
                       std::shared_ptr<TokenStore> tokenStore)
    : _discovery(std::move(discovery)), _tokenStore(std::move(tokenStore)) {}

QCoro::Task<std::string> ApiService::_baseUrl() {
  DiscoveryResult result = co_await _discovery->discover();
  if (!result.url) throw ApiException("Сервер недоступен. Проверьте интернет и попробуйте снова.");
  co_return *result.url + "/api";
}

std::unique_ptr<http::HttpClient> ApiService::_client(const std::string& baseUrl, bool auth) const {
  http::ClientOptions options;
  options.baseUrl = QString::fromStdString(baseUrl);
  options.connectTimeout = std::chrono::seconds(8);
  options.receiveTimeout = std::chrono::seconds(8);
  options.sendTimeout = std::chrono::milliseconds(0);
  if (auth) {
    if (auto token = _tokenStore->token()) {
      // Without a stored token the client simply has no Authorization header; nothing fails here.
      options.defaultHeaders.emplace_back("Authorization", "Bearer " + *token);
    }
  }
  return std::make_unique<http::HttpClient>(std::move(options));
}

std::string ApiService::_detail(const http::Response& response, const std::string& fallback) {
  if (response.isJsonObject()) {
    auto it = response.json->find("detail");
    if (it != response.json->end() && it->is_string()) {
      // Only a text detail counts, and it is clipped to kMaxShownDetailBytes; any other body falls
      // back.
      return clipUtf8(it->get<std::string>(), kMaxShownDetailBytes);
    }
  }
  return fallback;
}

QCoro::Task<ApiService::Call> ApiService::_open(bool auth) {
  Call call;
  call.base = co_await _baseUrl();
  call.client = _client(call.base, auth);
  co_return call;
}

void ApiService::_resetHeartbeat() { _lastHeartbeatAt.reset(); }

}  // namespace kivo
