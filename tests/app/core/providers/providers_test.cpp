/*
 * Tests the provider container over a PreferencesStore file and a fake catalogue API. The fixture
 * writes preferences through a throwaway store (store), then start() loads a fresh store from disk
 * and builds a Container that overrides sharedPrefsProvider and apiServiceProvider with it. Reads
 * therefore reflect exactly what is on disk. The tests cover the default values and how effective
 * split routes are built from manual routes and the selected catalogue services. They also cover
 * which notifier calls write the file, unreadable catalogue caches, and catalogue refresh with its
 * failure path.
 */
#include "app/core/providers/providers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/core/api/api_service.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using Routes = std::vector<std::string>;

// The name is set equal to the id, matching the "name" field the cached JSON is compared against
// in the refresh test.
RoutingService service(std::string id, Routes cidrs, Routes ips, Routes domains) {
  RoutingService s;
  s.id = std::move(id);
  s.name = s.id;
  s.cidrs = std::move(cidrs);
  s.ips = std::move(ips);
  s.domains = std::move(domains);
  return s;
}

// Returns the catalog field, or throws ApiException when failing is set, so tests can switch the
// API between success and failure.
class FakeCatalogApi : public ApiService {
 public:
  FakeCatalogApi() : ApiService(nullptr, nullptr) {}
  QCoro::Task<std::vector<RoutingService>> routingServices() override {
    if (failing) throw ApiException("Сервер недоступен. Проверьте интернет и попробуйте снова.");
    // A copy: QCoro moves from a non-const lvalue given to co_return.
    std::vector<RoutingService> answer = catalog;
    co_return answer;
  }
  std::vector<RoutingService> catalog;
  bool failing = false;
};

class ProvidersTest : public ::testing::Test {
 protected:
  ProvidersTest() { test::ensureCoreApplication(); }

  QString prefsPath() const { return dir.path() + "/prefs.json"; }

  // A container over the store as it is on disk now, the way the module starts.
  std::unique_ptr<Container> start() {
    // A fresh load on each call picks up earlier store() writes; prefs is kept so tests can read
    // what the notifiers wrote.
    prefs = PreferencesStore::load(prefsPath());
    return std::make_unique<Container>(std::vector<Override>{
        sharedPrefsProvider.overrideWithValue(prefs), apiServiceProvider.overrideWithValue(api)});
  }
  // The writer is a separate store dropped after the write, so start() must be called afterwards
  // for a container to see the values.
  void store(std::function<QCoro::Task<bool>(PreferencesStore&)> write) {
    auto writer = PreferencesStore::load(prefsPath());
    test::runTask(write(*writer));
  }
  // Whether an operation wrote the file: it is removed first and only a write brings it back.
  template <class Op>
  bool writes(Op op) {
    // Removing the file first means any later existence comes from a write made by op.
    QFile::remove(prefsPath());
    test::runTask(op());
    return QFile::exists(prefsPath());
  }

  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<FakeCatalogApi> api = std::make_shared<FakeCatalogApi>();
};

TEST_F(ProvidersTest, PreferencesMustBeSupplied) {
  // No overrides at all, so reading a provider that needs the preferences throws ProviderException
  // with this message.
  Container bare;
  try {
    bare.read(splitEnabledProvider);
    FAIL() << "expected a failure";
  } catch (const ProviderException& e) {
    EXPECT_STREQ(e.what(), "sharedPrefsProvider must be overridden");
  }
}

// On an empty profile split is enabled in exclude mode, every list is empty, onboarding is not
// done and news seen is 0.
TEST_F(ProvidersTest, FreshProfileLeavesTheTunnelConfigurationUnchanged) {
  auto c = start();
  EXPECT_TRUE(c->read(splitEnabledProvider));
  EXPECT_EQ(c->read(splitModeProvider), SplitMode::excludeListed);
  EXPECT_TRUE(c->read(excludedRoutesProvider).empty());
  EXPECT_TRUE(c->read(serviceCatalogProvider).empty());
  EXPECT_TRUE(c->read(selectedServiceIdsProvider).empty());
  EXPECT_FALSE(c->read(onboardingDoneProvider));
  EXPECT_EQ(c->read(newsSeenProvider), 0);
  EXPECT_TRUE(c->read(effectiveSplitRoutesProvider).empty());
  EXPECT_EQ(c->read(effectiveSplitModeProvider), SplitMode::excludeListed);
}

TEST_F(ProvidersTest, EffectiveRoutesJoinManualRoutesAndSelectedServicesInCatalogueOrder) {
  struct Case {
    const char* what;
    Routes manual;
    Routes selected;
    Routes expected;
  };
  // The cache as the app writes it: the catalogue's records in order.
  const std::string catalog =
      R"([{"id":"first","name":"first","domains":["d1.test","d2.test"],"ips":["192.0.2.1"],)"
      R"("cidrs":["203.0.113.0/24"]},)"
      R"({"id":"second","name":"second","domains":[],"ips":["198.51.100.7"],"cidrs":[]},)"
      R"({"id":"third","name":"third","domains":["d3.test"],"ips":[],"cidrs":[" 10.0.0.0/8 "]}])";
  const std::vector<Case> cases{
      {"the example",
       {"10.0.0.0/8", "d1.test"},
       {"second", "first"},
       {"10.0.0.0/8", "d1.test", "203.0.113.0/24", "d2.test", "198.51.100.7"}},
      {"blanks and duplicates",
       {"  10.0.0.0/8  ", "", "   "},
       {"third"},
       {"10.0.0.0/8", "d3.test"}},
      {"services only", {}, {"second"}, {"198.51.100.7"}},
      {"manual only", {"10.1.0.0/16"}, {}, {"10.1.0.0/16"}},
      {"unknown id", {}, {"missing"}, {}},
  };
  for (const auto& c : cases) {
    // Each case rewrites the cache, the manual routes and the selection, so no case inherits
    // another's values.
    store([&](PreferencesStore& p) -> QCoro::Task<bool> {
      co_await p.setString("routing_services_cache_v1", catalog);
      co_await p.setStringList("split_excluded_routes", c.manual);
      co_return co_await p.setStringList("split_presets", c.selected);
    });
    auto container = start();
    EXPECT_EQ(container->read(effectiveSplitRoutesProvider), c.expected) << c.what;
  }
}

// The stored include mode and route sit on disk while split itself is left at its default,
// enabled.
TEST_F(ProvidersTest, SplitOffGivesNoRoutesAndExcludeModeWhateverIsStored) {
  store([](PreferencesStore& p) -> QCoro::Task<bool> {
    co_await p.setBool("split_mode_include", true);
    co_return co_await p.setStringList("split_excluded_routes", Routes(1, "10.0.0.0/8"));
  });
  auto c = start();
  std::vector<Routes> heard;
  auto sub = c->listen(effectiveSplitRoutesProvider, [&](const Routes& r) { heard.push_back(r); });
  EXPECT_EQ(c->read(effectiveSplitModeProvider), SplitMode::includeListed);

  // Turning split off empties the effective routes and reports exclude mode despite the stored
  // include flag; the listener hears that single empty list.
  test::runTask(c->notifier(splitEnabledProvider).set(false));
  EXPECT_TRUE(c->read(effectiveSplitRoutesProvider).empty());
  EXPECT_EQ(c->read(effectiveSplitModeProvider), SplitMode::excludeListed);
  EXPECT_EQ(heard, std::vector<Routes>{Routes{}});

  // While split is off, adding a route does not change the empty effective routes, so the listener
  // is not called.
  test::runTask(c->notifier(excludedRoutesProvider).add("10.2.0.0/16"));
  EXPECT_EQ(heard.size(), 1u);
  // Turning split back on emits both stored routes, the new one appended after the older one.
  test::runTask(c->notifier(splitEnabledProvider).set(true));
  EXPECT_EQ(heard.back(), (Routes{"10.0.0.0/8", "10.2.0.0/16"}));
}

TEST_F(ProvidersTest, ExcludedRoutesTrimOnAddMatchExactlyOnRemoveAndWriteOnlyChanges) {
  auto c = start();
  auto& routes = c->notifier(excludedRoutesProvider);
  EXPECT_TRUE(writes([&] { return routes.add("  10.0.0.0/8 "); }));
  EXPECT_EQ(prefs->getStringList("split_excluded_routes"), Routes{"10.0.0.0/8"});
  EXPECT_FALSE(writes([&] { return routes.add("10.0.0.0/8"); }));
  EXPECT_FALSE(writes([&] { return routes.add("   "); }));
  EXPECT_FALSE(writes([&] { return routes.remove(" 10.0.0.0/8 "); }));
  EXPECT_EQ(c->read(excludedRoutesProvider), Routes{"10.0.0.0/8"});
  EXPECT_TRUE(writes([&] { return routes.remove("10.0.0.0/8"); }));
  EXPECT_TRUE(c->read(excludedRoutesProvider).empty());
  EXPECT_EQ(prefs->getStringList("split_excluded_routes"), Routes{});
}

TEST_F(ProvidersTest, SelectedServicesAddAndRemoveOnlyOnRealChange) {
  // The stored list repeats "a", but it reads back as {"a","b"}, with the duplicate dropped.
  store([](PreferencesStore& p) { return p.setStringList("split_presets", {"a", "b", "a"}); });
  auto c = start();
  auto& selected = c->notifier(selectedServiceIdsProvider);
  EXPECT_EQ(c->read(selectedServiceIdsProvider), (Routes{"a", "b"}));
  // set trims the id: " a " is already selected and "c" is not selected, so neither call writes.
  // Removing "a" writes, and " c " is stored as "c" at the end of the list.
  EXPECT_FALSE(writes([&] { return selected.set(" a ", true); }));
  EXPECT_FALSE(writes([&] { return selected.set("c", false); }));
  EXPECT_TRUE(writes([&] { return selected.set("a", false); }));
  EXPECT_EQ(prefs->getStringList("split_presets"), Routes{"b"});
  EXPECT_TRUE(writes([&] { return selected.set(" c ", true); }));
  EXPECT_EQ(prefs->getStringList("split_presets"), (Routes{"b", "c"}));
}

TEST_F(ProvidersTest, NewsSeenOnlyRisesAndModeAndOnboardingReadBack) {
  {
    auto c = start();
    // markSeen only raises the stored value: 5 writes, then 3 leaves 5 and writes nothing.
    EXPECT_TRUE(writes([&] { return c->notifier(newsSeenProvider).markSeen(5); }));
    EXPECT_FALSE(writes([&] { return c->notifier(newsSeenProvider).markSeen(3); }));
    EXPECT_EQ(c->read(newsSeenProvider), 5);
    test::runTask(c->notifier(newsSeenProvider).markSeen(5));  // restores the removed file
    test::runTask(c->notifier(splitModeProvider).set(SplitMode::includeListed));
    // Switching to include and back leaves the stored flag false.
    test::runTask(c->notifier(splitModeProvider).set(SplitMode::excludeListed));
    EXPECT_EQ(prefs->getBool("split_mode_include"), false);
    test::runTask(c->notifier(onboardingDoneProvider).complete());
  }
  // A second container over a fresh load reads the mode and the completed onboarding back from the
  // file.
  auto again = start();
  EXPECT_EQ(again->read(splitModeProvider), SplitMode::excludeListed);
  EXPECT_TRUE(again->read(onboardingDoneProvider));
}

TEST_F(ProvidersTest, UnreadableCatalogueCachesReadAsEmpty) {
  // Each of these reads as an empty catalogue: an empty array, no text, non-JSON, an object
  // instead of an array, an array with a non-object element, or a numeric id. A single bad record
  // empties the whole list.
  const std::vector<std::string> unreadable{"[]",
                                            "",
                                            "not json",
                                            R"({"id":"a"})",
                                            R"([{"id":"a","name":"A"}, 7])",
                                            R"([{"id":5,"name":"A"}])"};
  for (const auto& text : unreadable) {
    store([&](PreferencesStore& p) { return p.setString("routing_services_cache_v1", text); });
    EXPECT_TRUE(start()->read(serviceCatalogProvider).empty()) << text;
  }
}

TEST_F(ProvidersTest, RefreshCachesTheCatalogueAndAFailureKeepsTheShownOne) {
  api->catalog = {service("a", {"192.0.2.0/24"}, {}, {"a.test"})};
  auto c = start();
  // refresh shows the fetched catalogue and caches it as JSON. Both sides are parsed before
  // comparing, so key order and spacing don't matter.
  test::runTask(c->notifier(serviceCatalogProvider).refresh());
  EXPECT_EQ(c->read(serviceCatalogProvider), api->catalog);
  EXPECT_EQ(
      nlohmann::json::parse(prefs->getString("routing_services_cache_v1").value_or("")),
      nlohmann::json::parse(
          R"([{"id":"a","name":"a","domains":["a.test"],"ips":[],"cidrs":["192.0.2.0/24"]}])"));

  const auto shown = api->catalog;
  api->failing = true;
  api->catalog.clear();
  test::runTask(c->notifier(serviceCatalogProvider).refresh());
  EXPECT_EQ(c->read(serviceCatalogProvider), shown);
  EXPECT_EQ(start()->read(serviceCatalogProvider), shown);
}

}  // namespace
}  // namespace kivo
