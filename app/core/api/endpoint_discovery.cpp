/*
 * Checks each candidate backend at "/api/health" and picks one base address, which it stores in
 * the preferences as the last good endpoint. discover moves the stored address to the front when
 * it is still a candidate, creates one _probe task per address before awaiting any, then collects
 * the results in list order. _choose then picks the winner. Probes share one HTTP client whose
 * connect, send and receive timeouts all equal probeTimeout. When no probe is healthy, the stored
 * address stays unchanged.
 */
#include "app/core/api/endpoint_discovery.h"

#include <QElapsedTimer>

#include <algorithm>

#include "app/core/base/settings.h"
#include "app/core/state/settings_catalogue.h"

namespace kivo {
namespace {

// Equal to 2^30 = 1,073,741,824 ms, so a probe without a latency sorts after any measured one
// below that.
constexpr int64_t kMissingLatency = int64_t{1} << 30;

}  // namespace

// An empty candidate list falls back to Settings::current().backendCandidates.
EndpointDiscovery::EndpointDiscovery(std::shared_ptr<PreferencesStore> prefs,
                                     std::vector<std::string> candidates,
                                     std::chrono::milliseconds probeTimeout)
    : _prefs(std::move(prefs)),
      _candidates(candidates.empty() ? Settings::current().backendCandidates
                                     : std::move(candidates)) {
  http::ClientOptions options;
  options.connectTimeout = probeTimeout;
  options.receiveTimeout = probeTimeout;
  options.sendTimeout = probeTimeout;
  _probeClient = std::make_unique<http::HttpClient>(std::move(options));
}

std::optional<std::string> EndpointDiscovery::lastGood() const {
  return readSetting(*_prefs, settings::lastGoodEndpoint);
}

// Decoded JSON must be an object whose "status" is the string "ok". Otherwise the raw text is
// searched for the exact bytes "status":"ok", so an undecoded {"status": "ok"}, with a space,
// fails.
bool EndpointDiscovery::_looksHealthy(const http::Response& response) {
  if (response.json) {
    if (!response.json->is_object()) return false;
    auto it = response.json->find("status");
    return it != response.json->end() && it->is_string() && it->get<std::string>() == "ok";
  }
  return response.body.find("\"status\":\"ok\"") != std::string::npos;
}

// Latency counts from before the request to its answer. A non-200 answer keeps its latency but is
// not ok, while an exception clears both.
QCoro::Task<EndpointProbe> EndpointDiscovery::_probe(std::string url) {
  EndpointProbe probe{url, false, std::nullopt};
  QElapsedTimer stopwatch;
  stopwatch.start();
  try {
    http::Response response =
        co_await _probeClient->get(QString::fromStdString(url) + QStringLiteral("/api/health"));
    probe.latencyMs = stopwatch.elapsed();
    probe.ok = response.status == 200 && _looksHealthy(response);
  } catch (...) {
    probe.ok = false;
    probe.latencyMs.reset();
  }
  co_return probe;
}

QCoro::Task<DiscoveryResult> EndpointDiscovery::discover() {
  std::vector<std::string> working = _candidates;
  std::optional<std::string> last = lastGood();
  bool lastIsCandidate = false;
  if (last) {
    auto it = std::find(working.begin(), working.end(), *last);
    if (it != working.end()) {
      lastIsCandidate = true;
      // Front placement decides ties: with equal latencies, the stable sort in _choose keeps the
      // earlier address.
      working.erase(it);
      working.insert(working.begin(), *last);
    }
  }

  std::vector<QCoro::Task<EndpointProbe>> running;
  running.reserve(working.size());
  for (const auto& url : working) running.push_back(_probe(url));
  std::vector<EndpointProbe> probes;
  for (auto& task : running) {
    EndpointProbe probe = co_await std::move(task);
    probes.push_back(std::move(probe));
  }
  std::optional<std::string> chosen =
      _choose(std::move(probes), lastIsCandidate ? last : std::nullopt);
  if (!chosen) co_return DiscoveryResult{};
  co_await writeSetting(*_prefs, settings::lastGoodEndpoint, *chosen);
  co_return DiscoveryResult{chosen};
}

// Unhealthy probes are dropped first. For probes a (ok, 120 ms), b (ok, 80 ms) and c (failed), a
// last good address of a returns a; without one, b wins by lower latency.
std::optional<std::string> EndpointDiscovery::_choose(std::vector<EndpointProbe> probes,
                                                      const std::optional<std::string>& lastGood) {
  std::vector<EndpointProbe> healthy;
  for (auto& probe : probes) {
    if (probe.ok) healthy.push_back(std::move(probe));
  }
  if (healthy.empty()) return std::nullopt;
  if (lastGood) {
    for (const auto& probe : healthy) {
      if (probe.url == *lastGood) return *lastGood;
    }
  }
  std::stable_sort(healthy.begin(), healthy.end(), [](const auto& a, const auto& b) {
    return a.latencyMs.value_or(kMissingLatency) < b.latencyMs.value_or(kMissingLatency);
  });
  return healthy.front().url;
}

}  // namespace kivo
