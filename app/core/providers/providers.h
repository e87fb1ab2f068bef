#pragma once

// The module's provider graph: the service objects, the backend reads, the persisted choices and
// the effective split-tunnel settings derived from them.
//
// The persisted-choice notifiers set their state first and then await the store's write, and throw
// std::runtime_error when the save failed, so the choice holds for this run while the caller tells
// the user. `authProvider` lives with its controller (flows/auth_controller.h), `isTvProvider` with
// the root view (app.h).

#include "app/core/api/records.h"
#include "app/core/state/preferences_store.h"
#include "app/core/state/provider_container.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/vpn/split_tunnel.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

class ApiService;
class EndpointDiscovery;
class TokenStore;
class UpdateService;
class PushService;

// ---- persisted choices ----

class SplitEnabledNotifier : public Notifier<bool> {
 public:
  bool build() override;
  QCoro::Task<void> set(bool enabled);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
};

class SplitModeNotifier : public Notifier<SplitMode> {
 public:
  SplitMode build() override;
  QCoro::Task<void> set(SplitMode mode);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
};

// The user's manual routes, in the user's order.
class ExcludedRoutesNotifier : public Notifier<std::vector<std::string>> {
 public:
  std::vector<std::string> build() override;
  QCoro::Task<void> add(std::string route);
  QCoro::Task<void> remove(std::string route);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
};

// The cached catalogue of ready-made route services.
class ServiceCatalogNotifier : public Notifier<std::vector<RoutingService>> {
 public:
  std::vector<RoutingService> build() override;
  // Fetches and caches the catalogue; a failure keeps what is shown and is not reported.
  QCoro::Task<void> refresh();

 private:
  std::shared_ptr<PreferencesStore> _prefs;
};

// A set of texts in insertion order, kept under the key of the subclass.
class PersistedStringSet : public Notifier<std::vector<std::string>> {
 public:
  std::vector<std::string> build() override;
  // Adds (`selected`) or removes one trimmed value; no change, no write.
  QCoro::Task<void> set(std::string value, bool selected);

 protected:
  virtual const Setting<std::vector<std::string>>& setting() const = 0;
  QCoro::Task<void> _persist();

 private:
  std::shared_ptr<PreferencesStore> _prefs;
};

class SelectedServicesNotifier : public PersistedStringSet {
 protected:
  const Setting<std::vector<std::string>>& setting() const override {
    return settings::splitPresets;
  }
};

class OnboardingDoneNotifier : public Notifier<bool> {
 public:
  bool build() override;
  QCoro::Task<void> complete();

 private:
  std::shared_ptr<PreferencesStore> _prefs;
};

// The highest news id seen; it only ever rises.
class NewsSeenNotifier : public Notifier<int64_t> {
 public:
  int64_t build() override;
  QCoro::Task<void> markSeen(int64_t id);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
};

// ---- services ----

// Supplied at start-up; reading it unsupplied fails with "sharedPrefsProvider must be overridden".
// Whether the device is a TV; false unless the module entry supplies the host's answer.
extern const Provider<bool> isTvProvider;
extern const Provider<std::shared_ptr<PreferencesStore>> sharedPrefsProvider;
extern const Provider<std::shared_ptr<EndpointDiscovery>> endpointDiscoveryProvider;
extern const Provider<std::shared_ptr<TokenStore>> tokenStoreProvider;
extern const Provider<std::shared_ptr<ApiService>> apiServiceProvider;
extern const Provider<std::shared_ptr<UpdateService>> updateServiceProvider;
extern const Provider<std::shared_ptr<PushService>> pushServiceProvider;

// ---- backend reads ----

extern const FutureProvider<Subscription> subscriptionProvider;
extern const FutureProvider<Account> accountProvider;
extern const FutureProvider<std::vector<NewsItem>> newsProvider;
extern const FutureProvider<std::optional<FamilyInfo>> familyProvider;
extern const FutureProvider<ReferralOverview> referralOverviewProvider;
extern const FutureProvider<std::vector<Tariff>> tariffsProvider;
extern const FutureProvider<ProxyAccess> proxyAccessProvider;
// Kept alive; -1 means the sign-in has expired.
extern const FutureProvider<int64_t> supportUnreadProvider;

// ---- choices and what derives from them ----

extern const NotifierProvider<SplitEnabledNotifier> splitEnabledProvider;
extern const NotifierProvider<SplitModeNotifier> splitModeProvider;
extern const NotifierProvider<ExcludedRoutesNotifier> excludedRoutesProvider;
extern const NotifierProvider<ServiceCatalogNotifier> serviceCatalogProvider;
extern const NotifierProvider<SelectedServicesNotifier> selectedServiceIdsProvider;
extern const NotifierProvider<OnboardingDoneNotifier> onboardingDoneProvider;
extern const NotifierProvider<NewsSeenNotifier> newsSeenProvider;

// The routes and mode handed to AwgVpn.connect.
extern const Provider<std::vector<std::string>> effectiveSplitRoutesProvider;
extern const Provider<SplitMode> effectiveSplitModeProvider;

}  // namespace kivo
