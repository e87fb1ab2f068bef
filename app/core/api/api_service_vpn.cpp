// VPN, account and content operations.

#include <cmath>
#include <utility>

#include "app/core/api/api_service.h"
#include "app/core/api/api_service_internal.h"
#include "app/core/device/device_identity.h"
#include "app/core/state/time_source.h"

namespace kivo {

using api_detail::fail;
using api_detail::okObject;
using nlohmann::json;

namespace {

// A missing or null key gives an empty list, and a non-array throws "<where>.<key>: expected a
// list". For example, listOf<AwgServer>(j, "servers", "AwgServers") on {"servers":[1]} throws
// "AwgServers.servers: expected a list of objects". Each R::fromJson can throw as well.
template <typename R>
std::vector<R> listOf(const json& object, const char* key, const char* where) {
  std::vector<R> out;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return out;
  if (!it->is_array()) throw RecordTypeError(std::string(where) + "." + key + ": expected a list");
  for (const json& item : *it) {
    if (!item.is_object()) {
      throw RecordTypeError(std::string(where) + "." + key + ": expected a list of objects");
    }
    out.push_back(R::fromJson(item));
  }
  return out;
}

// A missing or null "limit" gives 3, and an integer is returned as it is. A float is truncated
// when it is finite and within ±9.2e18, so 5.7 gives 5. Any other type throws "<where>.limit:
// expected a number".
int64_t limitOf(const json& object, const char* where) {
  auto it = object.find("limit");
  if (it == object.end() || it->is_null()) return 3;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    double d = std::trunc(it->get<double>());
    if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) return static_cast<int64_t>(d);
  }
  throw RecordTypeError(std::string(where) + ".limit: expected a number");
}

}  // namespace

// The device identity is read from the discovery's preferences before the connection opens.
// "server_id" is added only when given, "platform" is always "windows", and the app version and
// build are added only when known. A 402 becomes SubscriptionRequiredException, with its text
// built by _detail from the response and the fallback message.
QCoro::Task<AwgConfig> ApiService::awgConfig(std::optional<int64_t> serverId) {
  const auto keep = _keepAlive();
  DeviceIdentity device = co_await DeviceIdentity::current(*_discovery->prefs());
  Call call = co_await _open(true);
  http::Query query;
  if (serverId) query.emplace_back("server_id", std::to_string(*serverId));
  query.emplace_back("device_id", device.deviceId);
  query.emplace_back("name", device.name);
  query.emplace_back("platform", "windows");
  if (device.appVersion) query.emplace_back("app_version", *device.appVersion);
  if (device.appBuild) query.emplace_back("app_build", std::to_string(*device.appBuild));
  http::Response r = co_await call.client->get(QStringLiteral("/awg/me"), std::move(query));
  if (okObject(r)) co_return AwgConfig::fromJson(*r.json);
  if (r.status == 402) {
    throw SubscriptionRequiredException(_detail(r, "Нужна активная подписка"));
  }
  // Devices and limit come from "detail" when that member is an object, else from the top-level
  // object. Both {"detail":{"devices":[],"limit":5}} and {"devices":[]} are accepted, and the
  // second yields limit 3.
  if (r.status == 409 && r.isJsonObject()) {
    const json* source = &*r.json;
    auto detail = r.json->find("detail");
    if (detail != r.json->end() && detail->is_object()) source = &*detail;
    throw DeviceLimitException("Достигнут лимит устройств",
                               listOf<AwgDevice>(*source, "devices", "DeviceLimit"),
                               limitOf(*source, "DeviceLimit"));
  }
  // Reached for every other status, including a 409 whose body is not a JSON object.
  fail(r, "AmneziaWG сейчас недоступен", true);
}

// Sends at most one heartbeat per 3 hours (10,800,000 ms) after the last attempt. If the clock
// moved backwards, msecsTo is negative and the call is skipped as well. A request that fails keeps
// the new stamp, so it is not retried within the window.
QCoro::Task<void> ApiService::awgHeartbeat() {
  const auto keep = _keepAlive();
  QDateTime now = TimeSource::current().now();
  if (_lastHeartbeatAt && _lastHeartbeatAt->msecsTo(now) < 3LL * 3600 * 1000) co_return;
  // Taken before the first await, so two callers at once send one heartbeat.
  const std::optional<QDateTime> previous = std::exchange(_lastHeartbeatAt, now);
  try {
    DeviceIdentity device = co_await DeviceIdentity::current(*_discovery->prefs());
    if (!device.appVersion && !device.appBuild) {
      // With neither version nor build there is nothing to report, so the earlier stamp is
      // restored and a later call tries again.
      _lastHeartbeatAt = previous;
      co_return;
    }
    Call call = co_await _open(true);
    http::Query query{{"device_id", device.deviceId}};
    if (device.appVersion) query.emplace_back("app_version", *device.appVersion);
    if (device.appBuild) query.emplace_back("app_build", std::to_string(*device.appBuild));
    // No body is sent; the device fields travel as query parameters.
    co_await call.client->post(QStringLiteral("/awg/heartbeat"), std::nullopt, std::move(query));
  } catch (...) {
    // The heartbeat is best effort by design: nothing may reach the caller.
  }
}

// Errors thrown by listOf or the record parser are caught here too, so a malformed list also
// yields an empty one.
QCoro::Task<std::vector<AwgServer>> ApiService::awgServers() {
  const auto keep = _keepAlive();
  try {
    Call call = co_await _open(true);
    http::Response r = co_await call.client->get(QStringLiteral("/awg/servers"));
    if (okObject(r)) co_return listOf<AwgServer>(*r.json, "servers", "AwgServers");
  } catch (...) {
    // The server list never fails; an empty list stands for every failure.
  }
  co_return std::vector<AwgServer>{};
}

// Unlike awgServers, errors propagate. A missing "limit" gives 3 through limitOf.
QCoro::Task<AwgDeviceList> ApiService::awgDevices() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->get(QStringLiteral("/awg/devices"));
  if (okObject(r)) {
    co_return AwgDeviceList{listOf<AwgDevice>(*r.json, "devices", "AwgDevices"),
                            limitOf(*r.json, "AwgDevices")};
  }
  fail(r, "Не удалось загрузить устройства", true);
}

// http::pathSegment escapes the id as one segment of the path. Only status 200 counts as success,
// so a 204 still goes to fail.
QCoro::Task<void> ApiService::awgRemoveDevice(std::string deviceId) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r =
      co_await call.client->del(QStringLiteral("/awg/devices/") + http::pathSegment(deviceId));
  if (r.status == 200) co_return;
  fail(r, "Не удалось удалить устройство", true);
}

// Reads the stored identity only; no request is made.
QCoro::Task<std::string> ApiService::currentDeviceId() {
  const auto keep = _keepAlive();
  DeviceIdentity device = co_await DeviceIdentity::current(*_discovery->prefs());
  co_return device.deviceId;
}

QCoro::Task<Subscription> ApiService::subscription() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->get(QStringLiteral("/subscription"));
  if (okObject(r)) co_return Subscription::fromJson(*r.json);
  fail(r, "Не удалось загрузить подписку", true);
}

QCoro::Task<void> ApiService::activateTrial() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->post(QStringLiteral("/subscription/trial"));
  // Only status 200 counts as success.
  if (r.status == 200) co_return;
  fail(r, "Не удалось активировать пробный период", false);
}

QCoro::Task<Account> ApiService::me() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->get(QStringLiteral("/auth/me"));
  if (okObject(r)) co_return Account::fromJson(*r.json);
  fail(r, "Не удалось загрузить аккаунт", true);
}

QCoro::Task<std::vector<NewsItem>> ApiService::news() {
  const auto keep = _keepAlive();
  // The only call in this file that opens its connection with false.
  Call call = co_await _open(false);
  http::Response r = co_await call.client->get(QStringLiteral("/banners/active"));
  if (okObject(r)) co_return listOf<NewsItem>(*r.json, "banners", "News");
  fail(r, "Не удалось загрузить новости", false);
}

QCoro::Task<std::vector<RoutingService>> ApiService::routingServices() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->get(QStringLiteral("/routing/services"));
  if (okObject(r)) co_return listOf<RoutingService>(*r.json, "services", "RoutingServices");
  fail(r, "Не удалось загрузить список сервисов", true);
}

QCoro::Task<std::optional<std::string>> ApiService::ensureProxy() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->post(QStringLiteral("/subscription/ensure-proxy"));
  // "proxy_link" is read through api_detail::optionalText, with "EnsureProxy" naming the record in
  // any type error.
  if (okObject(r)) co_return api_detail::optionalText(*r.json, "proxy_link", "EnsureProxy");
  fail(r, "Не удалось получить прокси", true);
}

QCoro::Task<ProxyAccess> ApiService::proxyMe() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->get(QStringLiteral("/proxy/me"));
  if (okObject(r)) co_return ProxyAccess::fromJson(*r.json);
  fail(r, "Не удалось загрузить данные прокси", true);
}

// Uses _client directly instead of _open. An update is returned only when "available" is boolean
// true, so {"available":false} or a missing flag gives nullopt.
QCoro::Task<std::optional<LatestApp>> ApiService::appLatestWindows() {
  const auto keep = _keepAlive();
  // Awaited outside the try, so a failure to resolve the base address reaches the caller. Only
  // failures of the request and the parsing are swallowed.
  std::string base = co_await _baseUrl();
  try {
    auto client = _client(base, false);
    http::Response r = co_await client->get(QStringLiteral("/app/windows-latest"));
    if (okObject(r)) {
      auto available = r.json->find("available");
      if (available != r.json->end() && available->is_boolean() && available->get<bool>()) {
        co_return LatestApp::fromJson(*r.json);
      }
    }
  } catch (...) {
    // An update check that fails for any reason of its own request offers no update.
  }
  co_return std::nullopt;
}

}  // namespace kivo
