/*
 * Implements the AwgVpn calls by sending named method calls over one shared method channel and
 * turning each of the three reply kinds into a value or a PlatformException. All state lives in
 * one function-local static: the messenger, the channel built on it and an optional resolver
 * override. useMessenger and useResolver replace that state, and every call reads it. connect
 * first runs the routes through _resolveRoutes, where IP and CIDR texts pass as typed and host
 * names are looked up one after another, each raced against a timer on the time source. It then
 * rewrites the configuration with applyRoutingMode and sends it as the "conf" argument. stats,
 * isTv and extDiag turn every failure into a default value.
 */
#include "app/core/vpn/awg_vpn.h"

#include <QCoreApplication>
#include <QHostInfo>

#include <cmath>
#include <memory>
#include <optional>
#include <set>

#include "app/core/base/one_shot.h"
#include "app/core/state/time_source.h"
#include "engine/method_channel.h"

namespace kivo {
namespace {

using engine::EncodableValue;

// Shared by every call. channel is null until a messenger is installed and again after
// useMessenger(nullptr), and that is what makes invoke throw kNotImplemented.
struct ChannelState {
  engine::BinaryMessenger* messenger = nullptr;
  std::unique_ptr<engine::MethodChannel> channel;
  // Empty unless useResolver installed one; lookupWithinLimit then falls back to systemResolve.
  AwgVpn::HostResolver resolver;
};

ChannelState& channelState() {
  static ChannelState state;
  return state;
}

// error is set only when success is false; invoke rethrows it as it stands.
struct CallOutcome {
  bool success = false;
  EncodableValue value;
  std::optional<PlatformException> error;
};

// One method call; the answer's value on success, PlatformException otherwise.
QCoro::Task<EncodableValue> invoke(std::string method, EncodableValue arguments = {}) {
  auto& state = channelState();
  if (!state.channel) {
    throw PlatformException(PlatformException::kNotImplemented,
                            "no messenger for channel " + std::string(AwgVpn::kChannelName));
  }
  // Held by all three reply callbacks, so whichever one the channel calls can finish it, whether
  // the reply comes inside InvokeMethod or later.
  auto answer = std::make_shared<OneShot<CallOutcome>>();
  auto result = std::make_unique<engine::MethodResultFunctions>(
      [answer](const EncodableValue& value) {
        answer->finish(CallOutcome{true, value, {}});
      },
      [answer](const std::string& code, const std::optional<std::string>& message,
               const EncodableValue& details) {
        answer->finish(CallOutcome{false, {}, PlatformException(code, message, details)});
      },
      [answer, method]() {
        answer->finish(CallOutcome{
            false,
            {},
            PlatformException(PlatformException::kNotImplemented,
                              "no implementation of " + method + " on " + AwgVpn::kChannelName)});
      });
  state.channel->InvokeMethod(method, arguments, std::move(result));
  CallOutcome outcome = co_await awaitOneShot(answer);
  if (!outcome.success) throw *outcome.error;
  co_return outcome.value;
}

QCoro::Task<std::vector<QHostAddress>> systemResolve(const QString& host) {
  auto answer = std::make_shared<OneShot<std::vector<QHostAddress>>>();
  // A lookup error and a lookup that finds nothing both finish with an empty list; the application
  // object is the callback's context.
  QHostInfo::lookupHost(host, QCoreApplication::instance(), [answer](const QHostInfo& info) {
    std::vector<QHostAddress> addresses;
    if (info.error() == QHostInfo::NoError) {
      for (const auto& address : info.addresses()) addresses.push_back(address);
    }
    answer->finish(std::move(addresses));
  });
  co_return co_await awaitOneShot(answer);
}

using LookupAnswer = std::optional<std::vector<QHostAddress>>;  // none: the limit passed

// Any exception from the resolver becomes an empty list, which is why resolver failures never
// reach connect.
QCoro::Task<void> runLookup(std::shared_ptr<OneShot<LookupAnswer>> answer,
                            AwgVpn::HostResolver resolver, QString host) {
  std::vector<QHostAddress> addresses;
  try {
    addresses = co_await resolver(host);
  } catch (...) {
    addresses.clear();
  }
  answer->finish(std::move(addresses));
}

// Finishes the same one-shot with nullopt once kLookupLimit (4 s) has passed on the time source.
QCoro::Task<void> runLookupLimit(std::shared_ptr<OneShot<LookupAnswer>> answer) {
  co_await TimeSource::current().sleepFor(AwgVpn::kLookupLimit);
  answer->finish(std::nullopt);
}

// A lookup that does not answer in time adds nothing; its late answer is dropped.
QCoro::Task<std::vector<QHostAddress>> lookupWithinLimit(const QString& host) {
  auto answer = std::make_shared<OneShot<LookupAnswer>>();
  AwgVpn::HostResolver resolver = channelState().resolver;
  if (!resolver) resolver = systemResolve;
  // Both tasks are started without being awaited and race to finish one shared one-shot; this
  // coroutine resumes on whichever finishes it first.
  runLookupLimit(answer);
  runLookup(answer, resolver, host);
  LookupAnswer addresses = co_await awaitOneShot(answer);
  // A timeout (nullopt) and an empty lookup both add no addresses.
  co_return addresses.value_or(std::vector<QHostAddress>{});
}

std::string addressText(const QHostAddress& address) {
  bool isV4 = false;
  quint32 v4 = address.toIPv4Address(&isV4);
  // The protocol check keeps an address that Qt reports as IPv6 in IPv6 form even when it converts
  // to IPv4, so a mapped address prints as ::ffff:10.0.0.1.
  if (isV4 && address.protocol() == QAbstractSocket::IPv4Protocol) return formatIpv4(v4);
  Q_IPV6ADDR v6 = address.toIPv6Address();
  std::array<uint8_t, 16> bytes{};
  for (int i = 0; i < 16; ++i) bytes[i] = v6[i];
  return formatIpv6(bytes);
}

std::string trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

// Integer reading of a counter: integers as they are, fractions truncated; anything
// else (or a number no 64-bit integer can hold) is no counter.
std::optional<int64_t> counterValue(const engine::EncodableMap& map, const char* key) {
  auto it = map.find(EncodableValue(key));
  // A missing or null counter reads as 0, not as a failure.
  if (it == map.end() || it->second.IsNull()) return 0;
  if (const auto* v = std::get_if<int32_t>(&it->second)) return *v;
  if (const auto* v = std::get_if<int64_t>(&it->second)) return *v;
  if (const auto* v = std::get_if<double>(&it->second)) {
    // 9.2e18 stays just under 2^63 (about 9.223e18), so the truncated value always fits in int64.
    if (!std::isfinite(*v) || std::fabs(*v) >= 9.2e18) return std::nullopt;
    return static_cast<int64_t>(std::trunc(*v));
  }
  return std::nullopt;
}

}  // namespace

void AwgVpn::useMessenger(engine::BinaryMessenger* messenger) {
  auto& state = channelState();
  state.messenger = messenger;
  // Each install builds a fresh channel on the new messenger; nullptr drops the channel, so later
  // calls throw kNotImplemented.
  state.channel =
      messenger ? std::make_unique<engine::MethodChannel>(messenger, kChannelName) : nullptr;
}

void AwgVpn::useResolver(HostResolver resolver) { channelState().resolver = std::move(resolver); }

QCoro::Task<std::vector<std::string>> AwgVpn::_resolveRoutes(std::vector<std::string> routes) {
  std::vector<std::string> out;
  std::set<std::string> taken;
  auto take = [&](std::string text) {
    if (taken.insert(text).second) out.push_back(std::move(text));
  };
  for (const auto& route : routes) {
    std::string entry = trimmed(route);
    if (entry.empty()) continue;
    if (parseCidrOrIp(entry) || parseV6CidrOrIp(entry)) {
      take(entry);
      continue;
    }
    // Each host name is awaited before the next starts, so n names can take up to n × 4 s.
    const std::vector<QHostAddress> addresses =
        co_await lookupWithinLimit(QString::fromStdString(entry));
    for (const auto& address : addresses) take(addressText(address));
  }
  co_return out;
}

QCoro::Task<void> AwgVpn::connect(std::string conf, SplitMode mode,
                                  std::vector<std::string> routes) {
  std::vector<std::string> resolved = co_await _resolveRoutes(std::move(routes));
  std::string rewritten = applyRoutingMode(conf, mode, resolved);
  engine::EncodableMap arguments{{EncodableValue("conf"), EncodableValue(std::move(rewritten))}};
  // The host receives the rewritten configuration only; the mode and routes are already folded
  // into its AllowedIPs lines.
  co_await invoke("connect", EncodableValue(std::move(arguments)));
}

QCoro::Task<void> AwgVpn::disconnect() { co_await invoke("disconnect"); }

QCoro::Task<std::string> AwgVpn::status() {
  EncodableValue answer = co_await invoke("status");
  if (answer.IsNull()) co_return "invalid";
  if (const auto* text = std::get_if<std::string>(&answer)) co_return *text;
  // Any other answer type is an error here, unlike stats and isTv, which fall back to defaults.
  throw PlatformException("invalid_answer", "status answer is not a text");
}

QCoro::Task<TrafficStats> AwgVpn::stats() {
  EncodableValue answer;
  try {
    answer = co_await invoke("stats");
  } catch (...) {
    co_return TrafficStats{};
  }
  if (answer.IsNull()) co_return TrafficStats{};
  const auto* map = std::get_if<engine::EncodableMap>(&answer);
  if (!map) co_return TrafficStats{};
  auto rx = counterValue(*map, "rx");
  auto tx = counterValue(*map, "tx");
  // Both counters must read for either to be reported; a fraction such as 10.7 counts as 10, while
  // a text or an out-of-range number gives (0, 0).
  if (!rx || !tx) co_return TrafficStats{};
  co_return TrafficStats{*rx, *tx};
}

QCoro::Task<bool> AwgVpn::isTv() {
  try {
    EncodableValue answer = co_await invoke("isTv");
    // A non-bool answer also ends as false.
    if (const auto* value = std::get_if<bool>(&answer)) co_return *value;
  } catch (...) {
  }
  co_return false;
}

QCoro::Task<std::vector<std::string>> AwgVpn::extDiag() {
  std::vector<std::string> lines;
  try {
    EncodableValue answer = co_await invoke(kExtDiagMethod);
    if (const auto* list = std::get_if<engine::EncodableList>(&answer)) {
      for (const auto& item : *list) {
        const auto* text = std::get_if<std::string>(&item);
        // One non-text item discards the whole list, not just that item; an answer that is not a
        // list gives an empty list.
        if (!text) co_return std::vector<std::string>{};
        lines.push_back(*text);
      }
    }
  } catch (...) {
    lines.clear();
  }
  co_return lines;
}

}  // namespace kivo
