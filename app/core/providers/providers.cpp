/*
 * Keeps the user's split-tunnel and app choices in the preferences store, builds the shared
 * service objects and backend reads on top of that store, and derives the routes and mode given to
 * the tunnel. Each notifier's build reads its value and keeps the store in _prefs, so its setters
 * rely on build having run first. Setters change state before awaiting the write, and saved turns
 * a failed write into std::runtime_error. The derived providers watch the split flag, the manual
 * routes, the selected service ids and the cached catalogue, and merge them into one list with
 * duplicates removed.
 */
#include "app/core/providers/providers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "app/core/api/api_service.h"
#include "app/core/api/endpoint_discovery.h"
#include "app/core/auth/token_store.h"
#include "app/core/push/push_service.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/update/update_service.h"

namespace kivo {
namespace {

// Strips whitespace at both ends; the unsigned char parameter keeps std::isspace defined for bytes
// above 127. For "  a.com \n" the result is "a.com". For an all-blank text, begin passes end, so
// the result is empty.
std::string trimmed(const std::string& text) {
  const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), isBlank);
  auto end = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
  return begin < end ? std::string(begin, end) : std::string();
}

// A linear scan, used throughout to keep these lists free of duplicates.
bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The store reports a failed save as false; the caller of the operation must learn of it.
// The awaited value goes to a local first: GCC 12 never frees the frame of a task awaited inside
// an if condition.
QCoro::Task<void> saved(QCoro::Task<bool> write) {
  const bool ok = co_await std::move(write);
  if (!ok) throw std::runtime_error("the preferences could not be saved");
}

// Any flaw makes the whole cache read as empty rather than partial: empty text, invalid JSON, a
// non-array, a non-object element, or anything RoutingService::fromJson throws.
std::vector<RoutingService> decodeCatalog(const std::string& text) {
  if (text.empty()) return {};
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return {};
  std::vector<RoutingService> out;
  try {
    for (const auto& item : doc) {
      if (!item.is_object()) return {};
      out.push_back(RoutingService::fromJson(item));
    }
  } catch (...) {
    return {};
  }
  return out;
}

}  // namespace

// ---- persisted choices ----

bool SplitEnabledNotifier::build() {
  // The store kept here is the one set writes to later.
  _prefs = ref().watch(sharedPrefsProvider);
  return readSetting(*_prefs, settings::splitEnabled);
}

QCoro::Task<void> SplitEnabledNotifier::set(bool enabled) {
  // State changes first, so the choice holds for this run even when saved throws below.
  setState(enabled);
  co_await saved(writeSetting(*_prefs, settings::splitEnabled, enabled));
}

SplitMode SplitModeNotifier::build() {
  _prefs = ref().watch(sharedPrefsProvider);
  // The stored flag is true for includeListed and false for excludeListed.
  return readSetting(*_prefs, settings::splitModeInclude) ? SplitMode::includeListed
                                                          : SplitMode::excludeListed;
}

QCoro::Task<void> SplitModeNotifier::set(SplitMode mode) {
  setState(mode);
  co_await saved(
      writeSetting(*_prefs, settings::splitModeInclude, mode == SplitMode::includeListed));
}

std::vector<std::string> ExcludedRoutesNotifier::build() {
  _prefs = ref().watch(sharedPrefsProvider);
  return readSetting(*_prefs, settings::splitExcludedRoutes);
}

QCoro::Task<void> ExcludedRoutesNotifier::add(std::string route) {
  // Trimming comes before the duplicate check, so " a.com " and "a.com" count as one route. An
  // empty or repeated value returns without writing.
  const std::string value = trimmed(route);
  if (value.empty() || contains(state(), value)) co_return;
  auto next = state();
  next.push_back(value);
  setState(next);
  co_await saved(writeSetting(*_prefs, settings::splitExcludedRoutes, std::move(next)));
}

QCoro::Task<void> ExcludedRoutesNotifier::remove(std::string route) {
  // Compares the route as given, without trimming. A route not in the list returns without
  // writing.
  if (!contains(state(), route)) co_return;
  auto next = state();
  // The erase-remove pair drops every copy of the route.
  next.erase(std::remove(next.begin(), next.end(), route), next.end());
  setState(next);
  co_await saved(writeSetting(*_prefs, settings::splitExcludedRoutes, std::move(next)));
}

std::vector<RoutingService> ServiceCatalogNotifier::build() {
  _prefs = ref().watch(sharedPrefsProvider);
  // A missing cache reads as the empty string, which decodeCatalog turns into an empty list.
  return decodeCatalog(readSetting(*_prefs, settings::routingServicesCache).value_or(""));
}

QCoro::Task<void> ServiceCatalogNotifier::refresh() {
  try {
    auto api = ref().read(apiServiceProvider);
    // State changes only after the fetch succeeds. The cache is stored in the toJson form that
    // decodeCatalog reads back in build.
    std::vector<RoutingService> fetched = co_await api->routingServices();
    nlohmann::ordered_json cache = nlohmann::ordered_json::array();
    for (const auto& service : fetched) cache.push_back(service.toJson());
    setState(std::move(fetched));
    // A failed cache write throws inside this try, so the catch below hides it as well.
    co_await saved(writeSetting(*_prefs, settings::routingServicesCache, cache.dump()));
  } catch (...) {
    // The catalogue is a convenience: the screen keeps showing the one it has.
  }
}

std::vector<std::string> PersistedStringSet::build() {
  _prefs = ref().watch(sharedPrefsProvider);
  std::vector<std::string> out;
  // Drops repeats on load and keeps the first occurrence: ["a","b","a"] gives ["a","b"].
  for (auto& item : readSetting(*_prefs, setting())) {
    if (!contains(out, item)) out.push_back(std::move(item));
  }
  return out;
}

QCoro::Task<void> PersistedStringSet::set(std::string value, bool selected) {
  const std::string item = trimmed(value);
  // When contains equals selected, the value is already where the caller wants it. Adding a
  // present value or removing an absent one returns with no write.
  if (item.empty() || contains(state(), item) == selected) co_return;
  auto next = state();
  if (selected) {
    next.push_back(item);
  } else {
    next.erase(std::remove(next.begin(), next.end(), item), next.end());
  }
  setState(std::move(next));
  co_await _persist();
}

QCoro::Task<void> PersistedStringSet::_persist() {
  // Writes the state as it stands when the write starts.
  co_await saved(writeSetting(*_prefs, setting(), state()));
}

bool OnboardingDoneNotifier::build() {
  _prefs = ref().watch(sharedPrefsProvider);
  return readSetting(*_prefs, settings::onboardingDone);
}

QCoro::Task<void> OnboardingDoneNotifier::complete() {
  setState(true);
  co_await saved(writeSetting(*_prefs, settings::onboardingDone, true));
}

int64_t NewsSeenNotifier::build() {
  _prefs = ref().watch(sharedPrefsProvider);
  return readSetting(*_prefs, settings::newsLastSeen);
}

QCoro::Task<void> NewsSeenNotifier::markSeen(int64_t id) {
  // A lower or equal id is ignored: with state 7, markSeen(5) neither changes state nor writes.
  if (id <= state()) co_return;
  setState(id);
  co_await saved(writeSetting(*_prefs, settings::newsLastSeen, id));
}

// ---- services ----

const Provider<bool> isTvProvider{"isTvProvider", [](Ref) { return false; }};

// Throws until start-up overrides it; every provider that watches it below depends on that
// override.
const Provider<std::shared_ptr<PreferencesStore>> sharedPrefsProvider{
    "sharedPrefsProvider", [](Ref) -> std::shared_ptr<PreferencesStore> {
      throw ProviderException("sharedPrefsProvider must be overridden");
    }};

const Provider<std::shared_ptr<EndpointDiscovery>> endpointDiscoveryProvider{
    "endpointDiscoveryProvider",
    [](Ref ref) { return std::make_shared<EndpointDiscovery>(ref.watch(sharedPrefsProvider)); }};

const Provider<std::shared_ptr<TokenStore>> tokenStoreProvider{
    "tokenStoreProvider",
    [](Ref ref) { return std::make_shared<TokenStore>(ref.watch(sharedPrefsProvider)); }};

const Provider<std::shared_ptr<ApiService>> apiServiceProvider{
    "apiServiceProvider", [](Ref ref) {
      return std::make_shared<ApiService>(ref.watch(endpointDiscoveryProvider),
                                          ref.watch(tokenStoreProvider));
    }};

const Provider<std::shared_ptr<UpdateService>> updateServiceProvider{
    "updateServiceProvider",
    [](Ref ref) { return std::make_shared<UpdateService>(ref.watch(apiServiceProvider)); }};

const Provider<std::shared_ptr<PushService>> pushServiceProvider{
    "pushServiceProvider", [](Ref ref) {
      return std::make_shared<PushService>(ref.watch(apiServiceProvider),
                                           ref.watch(sharedPrefsProvider));
    }};

// ---- backend reads ----

namespace {

// Turns an ApiService member call into a compute function. The shared_ptr in the coroutine frame
// keeps the service alive until the call's task completes.
template <class T, class Call>
typename FutureProvider<T>::Compute backendRead(Call call) {
  return [call](Ref ref) -> QCoro::Task<T> {
    std::shared_ptr<ApiService> api = ref.watch(apiServiceProvider);
    co_return co_await call(*api);
  };
}

}  // namespace

const FutureProvider<Subscription> subscriptionProvider{
    "subscriptionProvider",
    backendRead<Subscription>([](ApiService& api) { return api.subscription(); })};
const FutureProvider<Account> accountProvider{
    "accountProvider", backendRead<Account>([](ApiService& api) { return api.me(); })};
const FutureProvider<std::vector<NewsItem>> newsProvider{
    "newsProvider", backendRead<std::vector<NewsItem>>([](ApiService& api) { return api.news(); })};
const FutureProvider<std::optional<FamilyInfo>> familyProvider{
    "familyProvider",
    backendRead<std::optional<FamilyInfo>>([](ApiService& api) { return api.familyInfo(); })};
const FutureProvider<ReferralOverview> referralOverviewProvider{
    "referralOverviewProvider",
    backendRead<ReferralOverview>([](ApiService& api) { return api.referralOverview(); })};
const FutureProvider<std::vector<Tariff>> tariffsProvider{
    "tariffsProvider",
    backendRead<std::vector<Tariff>>([](ApiService& api) { return api.tariffs(); })};
const FutureProvider<ProxyAccess> proxyAccessProvider{
    "proxyAccessProvider", backendRead<ProxyAccess>([](ApiService& api) { return api.proxyMe(); })};
// The keepAlive lifetime is the only difference from the other backend reads.
const FutureProvider<int64_t> supportUnreadProvider{
    "supportUnreadProvider",
    backendRead<int64_t>([](ApiService& api) { return api.supportUnread(); }),
    FutureProvider<int64_t>::Lifetime::keepAlive};

// ---- choices and what derives from them ----

const NotifierProvider<SplitEnabledNotifier> splitEnabledProvider{"splitEnabledProvider"};
const NotifierProvider<SplitModeNotifier> splitModeProvider{"splitModeProvider"};
const NotifierProvider<ExcludedRoutesNotifier> excludedRoutesProvider{"excludedRoutesProvider"};
const NotifierProvider<ServiceCatalogNotifier> serviceCatalogProvider{"serviceCatalogProvider"};
const NotifierProvider<SelectedServicesNotifier> selectedServiceIdsProvider{
    "selectedServiceIdsProvider"};
const NotifierProvider<OnboardingDoneNotifier> onboardingDoneProvider{"onboardingDoneProvider"};
const NotifierProvider<NewsSeenNotifier> newsSeenProvider{"newsSeenProvider"};

const Provider<std::vector<std::string>> effectiveSplitRoutesProvider{
    "effectiveSplitRoutesProvider", [](Ref ref) {
      std::vector<std::string> result;
      // With split tunnelling off, the route list is empty.
      if (!ref.watch(splitEnabledProvider)) return result;
      std::set<std::string> taken;
      // Trims each item and skips empty or already taken values across all sources, so manual
      // routes come first and a later repeat of one is dropped.
      auto add = [&](const std::vector<std::string>& items) {
        for (const auto& item : items) {
          std::string value = trimmed(item);
          if (value.empty() || !taken.insert(value).second) continue;
          result.push_back(std::move(value));
        }
      };
      add(ref.watch(excludedRoutesProvider));
      const auto selected = ref.watch(selectedServiceIdsProvider);
      const auto catalog = ref.watch(serviceCatalogProvider);
      // Iterates over the catalogue, so routes follow catalogue order rather than selection order.
      // A selected id missing from the catalogue adds nothing.
      if (!selected.empty()) {
        for (const auto& service : catalog) {
          if (!contains(selected, service.id)) continue;
          add(service.cidrs.empty() ? service.ips : service.cidrs);
          add(service.domains);
        }
      }
      return result;
    }};

const Provider<SplitMode> effectiveSplitModeProvider{"effectiveSplitModeProvider", [](Ref ref) {
                                                       // With split tunnelling off, the mode is
                                                       // excludeListed whatever mode is stored.
                                                       return ref.watch(splitEnabledProvider)
                                                                  ? ref.watch(splitModeProvider)
                                                                  : SplitMode::excludeListed;
                                                     }};

}  // namespace kivo
