#pragma once

// Chooses the backend base address before every call: all candidates probed at once on
// "/api/health", the last good one kept while healthy, else the fastest healthy one.

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/http/http_client.h"
#include "app/core/state/preferences_store.h"

namespace kivo {

struct EndpointProbe {
  std::string url;
  bool ok = false;
  std::optional<int64_t> latencyMs;
};

struct DiscoveryResult {
  std::optional<std::string> url;
};

class EndpointDiscovery {
 public:
  // `candidates` defaults to the settings' two backend addresses; `probeTimeout` bounds connect,
  // send and receive of each probe.
  explicit EndpointDiscovery(std::shared_ptr<PreferencesStore> prefs,
                             std::vector<std::string> candidates = {},
                             std::chrono::milliseconds probeTimeout = std::chrono::seconds(4));

  QCoro::Task<DiscoveryResult> discover();
  std::optional<std::string> lastGood() const;

  const std::vector<std::string>& candidates() const { return _candidates; }
  const std::shared_ptr<PreferencesStore>& prefs() const { return _prefs; }

  QCoro::Task<EndpointProbe> _probe(std::string url);
  // A JSON object whose "status" is "ok", or an undecoded text holding "\"status\":\"ok\"".
  static bool _looksHealthy(const http::Response& response);
  // The choice among probes in working-list order: the last good address while healthy, else
  // the fastest healthy one (stable, a missing latency counting as 2^30 ms).
  static std::optional<std::string> _choose(std::vector<EndpointProbe> probes,
                                            const std::optional<std::string>& lastGood);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
  std::vector<std::string> _candidates;
  std::unique_ptr<http::HttpClient> _probeClient;
};

}  // namespace kivo
