/*
 * Tests SplitTunnelScreen by building a fresh SignedInHarness in each test, opening the screen as
 * the navigator's root, and driving it by object name through clicks, typing and key presses. Each
 * test then checks the harness's preference store, the provider container, and the labels and
 * visibility of widgets. SetUp resets the dev backend before every test, so a fault set by one
 * test cannot reach the next. The fixture's helpers do three jobs: open the screen, expand the
 * section that holds the route input, and read the stored route list or the page's message bar.
 */
#include "app/features/settings/split_tunnel_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <optional>
#include <string>

#include "app/core/diagnostics/log_store.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/frame/message_bar.h"
#include "app/features/settings/category_section.h"
#include "app/features/settings/mode_option.h"
#include "tests/support/harness/signed_in_harness.h"
#include "tests/support/screen/focus_probe.h"
#include "tests/support/screen/page_width.h"

namespace kivo {
namespace {

using screentest::devBackend;
using screentest::SignedInHarness;
using split_parts::CategorySection;

class SplitScreen : public ::testing::Test {
 protected:
  // Runs before each test body, so a fault injected by an earlier test (as the catalogue test
  // does) is gone before any harness is built.
  void SetUp() override { devBackend().reset(); }

  // The flush lets pending events and the screen's startup work run before a test looks at
  // widgets. The raw pointer is returned only so that tests can address the page, as message()
  // does.
  SplitTunnelScreen* open(SignedInHarness& h) {
    auto ctx = h.context();
    auto* screen = new SplitTunnelScreen(ctx);
    h.navigator().setRoot(screen);
    h.flush();
    return screen;
  }
  // ASSERT_TRUE inside a void helper returns from the helper only: a failed click marks the test
  // failed, but the test body keeps running.
  void expandAdvanced(SignedInHarness& h) { ASSERT_TRUE(h.clickInView("advancedHeader")); }
  // A key that was never written reads as an empty list, so tests can compare with plain vectors
  // in every case.
  std::vector<std::string> storedRoutes(SignedInHarness& h) {
    return h.store->getStringList("split_excluded_routes").value_or(std::vector<std::string>{});
  }
  // Gives an empty string while the bar is hidden, which lets the waitFor loops below poll for "a
  // message appeared" by non-emptiness.
  QString message(SignedInHarness& h, QWidget* page) {
    auto& bar = h.navigator().messagesFor(page);
    return bar.isShowing() ? bar.text() : QString();
  }
};

TEST_F(SplitScreen, AddsRoutesAfterItsChecksAndKeepsDuplicatesOut) {
  SignedInHarness h;
  open(h);
  expandAdvanced(h);

  // Blanks around the text and capitals: the entry is expected to be stored as "example.com", so
  // the input is trimmed and lowercased before it is checked and stored.
  ASSERT_TRUE(h.typeInView("routeInput", "  Example.COM "));
  ASSERT_TRUE(h.clickInView("addRoute"));
  EXPECT_EQ(storedRoutes(h), std::vector<std::string>{"example.com"});
  EXPECT_NE(h.find("route:example.com"), nullptr);
  EXPECT_EQ(h.label("routesCaption"), "В обход VPN (1)");
  EXPECT_TRUE(h.find<AppTextField>("routeInput")->text().isEmpty());

  // Refused: the error line, the text kept, nothing stored.
  ASSERT_TRUE(h.typeInView("routeInput", "my_host.com"));
  ASSERT_TRUE(h.clickInView("addRoute"));
  EXPECT_EQ(h.label("routeError"), SplitTunnelScreen::kRouteErrorText);
  EXPECT_EQ(h.find<AppTextField>("routeInput")->text(), "my_host.com");
  EXPECT_EQ(storedRoutes(h).size(), 1u);

  // A blank field changes nothing, not even the shown error.
  ASSERT_TRUE(h.typeInView("routeInput", "   "));
  ASSERT_TRUE(h.clickInView("addRoute"));
  // The error from the refused host is still expected after a blank add, so a blank input leaves
  // the screen before the error line is touched.
  EXPECT_EQ(h.label("routeError"), SplitTunnelScreen::kRouteErrorText);

  // The same route again (Enter this time): the list stays, the field and the error clear.
  ASSERT_TRUE(h.typeInView("routeInput", "EXAMPLE.com"));
  // Focus goes to the editor inside AppTextField, so the Return press checks the keyboard path to
  // adding rather than the button.
  h.find<AppTextField>("routeInput")->input()->setFocus();
  h.press(Qt::Key_Return);
  // "EXAMPLE.com" lowercases to the stored "example.com", so the list keeps one entry. The
  // duplicate still clears the field and the earlier error.
  EXPECT_EQ(storedRoutes(h), std::vector<std::string>{"example.com"});
  EXPECT_TRUE(h.find<AppTextField>("routeInput")->text().isEmpty());
  EXPECT_FALSE(h.visible("routeError"));

  // An IPv6 prefix is accepted as typed and appended after the first entry, so the stored list
  // keeps insertion order.
  ASSERT_TRUE(h.typeInView("routeInput", "2001:db8::/32"));
  ASSERT_TRUE(h.clickInView("addRoute"));
  EXPECT_EQ(storedRoutes(h), (std::vector<std::string>{"example.com", "2001:db8::/32"}));
  EXPECT_EQ(h.label("routesCaption"), "В обход VPN (2)");

  // The remove button's object name carries the stored, normalised form of the route.
  ASSERT_TRUE(h.clickInView("removeRoute:example.com"));
  EXPECT_EQ(storedRoutes(h), std::vector<std::string>{"2001:db8::/32"});
  EXPECT_EQ(h.find("route:example.com"), nullptr);
}

TEST_F(SplitScreen, ALongRouteOrServiceNameNeverWidensThePage) {
  SignedInHarness h;
  open(h);
  ASSERT_TRUE(h.waitFor([&] { return h.find("category:Банки") != nullptr; }));
  ASSERT_TRUE(h.clickInView("categoryHeader:Банки"));
  // Changing the label text in place stands for a long name arriving from the backend, without
  // changing the dev backend's catalogue.
  auto* sber = h.find("service:sber");
  ASSERT_NE(sber, nullptr);
  // The catalogue's names come from the backend.
  sber->findChild<QLabel*>()->setText(QStringLiteral("Сбербанк Онлайн для бизнеса и частных лиц"));
  expandAdvanced(h);
  // No hyphen or space to break at.
  const QString route =
      QStringLiteral("averylongsubdomainofacompany.internalservices.examplecompany.com");
  // The route and the service name both have no point to wrap at, so only eliding or clipping can
  // keep them inside their place.
  ASSERT_TRUE(h.typeInView("routeInput", route));
  ASSERT_TRUE(h.clickInView("addRoute"));
  ASSERT_NE(h.find(QStringLiteral("route:") + route), nullptr);
  // The flush lets the layout settle after the new row and the longer label before widths are
  // measured.
  h.flush();
  // Joining the offenders into one string makes a failure print every widget that is too wide; an
  // empty string means none are.
  EXPECT_EQ(test::widerThanTheirPlace(h.window()).join("\n").toStdString(), "");
}

TEST_F(SplitScreen, ModeDecidesTheTextsAndIsStored) {
  SignedInHarness h;
  open(h);
  expandAdvanced(h);
  ASSERT_TRUE(h.typeInView("routeInput", "8.8.8.8"));
  ASSERT_TRUE(h.clickInView("addRoute"));
  // In the default exclude mode, the hint says the listed addresses go past the VPN.
  EXPECT_EQ(h.label("routesHint"), "Эти адреса пойдут мимо VPN.");

  ASSERT_TRUE(h.clickInView("modeInclude"));
  // One click updates both the stored flag and the in-memory provider, so the chosen mode is both
  // persisted and in effect.
  EXPECT_EQ(h.store->getBool("split_mode_include"), true);
  EXPECT_EQ(h.container().read(splitModeProvider), SplitMode::includeListed);
  EXPECT_EQ(h.label("routesHint"), "Эти адреса пойдут через VPN.");
  EXPECT_EQ(h.label("servicesHint"),
            "Выбранные сервисы пойдут через VPN. Надёжнее, чем вводить IP вручную.");
  // The caption's wording follows the mode, while its count (1) stays with the list.
  EXPECT_EQ(h.label("routesCaption"), "Через VPN (1)");
  EXPECT_TRUE(h.find<split_parts::ModeOption>("modeInclude")->isSelected());
  EXPECT_FALSE(h.find<split_parts::ModeOption>("modeExclude")->isSelected());

  ASSERT_TRUE(h.clickInView("modeExclude"));
  EXPECT_EQ(h.store->getBool("split_mode_include"), false);
  EXPECT_EQ(h.label("routesCaption"), "В обход VPN (1)");
}

TEST_F(SplitScreen, ModesAndCategoryHeadersShowTheFocusRingAfterTabOnly) {
  SignedInHarness h;
  open(h);
  ASSERT_TRUE(h.waitFor([&] { return h.find("category:Банки") != nullptr; }));
  ASSERT_TRUE(h.find<split_parts::ModeOption>("modeExclude")->isSelected());
  // The selected mode too: its accent border must not hide the ring.
  for (const char* name : {"modeExclude", "modeInclude", "categoryHeader:Банки"}) {
    // ringFault gives an empty string when the ring shows after a Tab focus. Streaming the name
    // identifies which control failed.
    EXPECT_EQ(test::FocusProbe::ringFault(h.find(name), &h.window()), "") << name;
  }
}

TEST_F(SplitScreen, SwitchedOffTheRulesAreDimmedAndInertButKept) {
  SignedInHarness h;
  open(h);
  ASSERT_TRUE(h.clickInView("modeInclude"));
  EXPECT_EQ(h.label("splitStatus"), "Включено. Работают правила ниже.");

  ASSERT_TRUE(h.clickInView("splitSwitch"));
  // settle() lets the switch's effects finish before the opacity and the stored flag are read.
  h.settle();
  EXPECT_EQ(h.store->getBool("split_enabled"), false);
  EXPECT_EQ(h.label("splitStatus"), "Выключено. Весь трафик идёт через VPN, настройки сохранены.");
  auto* rules = h.find("splitRules");
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(rules->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  // The rules container is dimmed to 40% opacity rather than hidden, so the kept settings stay
  // readable.
  EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
  // A non-empty unusableReason means the harness finds the control not usable, so the dimmed rules
  // also stop taking input.
  EXPECT_FALSE(h.unusableReason(h.find("modeExclude")).isEmpty());
  EXPECT_FALSE(h.unusableReason(h.find("advancedHeader")).isEmpty());

  ASSERT_TRUE(h.clickInView("splitSwitch"));
  h.settle();
  EXPECT_EQ(h.store->getBool("split_enabled"), true);
  // On switching back, the effect is removed entirely rather than left at full opacity.
  EXPECT_EQ(rules->graphicsEffect(), nullptr);
  EXPECT_TRUE(h.find<split_parts::ModeOption>("modeInclude")->isSelected());
  EXPECT_TRUE(h.unusableReason(h.find("modeExclude")).isEmpty());
}

TEST_F(SplitScreen, FailedSaveIsLoggedAndToldNeverLostSilently) {
  // With unwritable preferences, every store write made by the screen fails.
  SignedInHarness h("active", /*unwritablePrefs=*/true);
  auto* screen = open(h);
  // The log is cleared after opening, so the search below sees only lines written after the switch
  // was clicked.
  LogStore::i().clear();

  ASSERT_TRUE(h.clickInView("splitSwitch"));
  EXPECT_FALSE(h.container().read(splitEnabledProvider));  // in effect until the app restarts
  // The store's writer thread reports the failure through the event loop.
  ASSERT_TRUE(h.waitFor([&] { return !message(h, screen).isEmpty(); }));
  EXPECT_EQ(message(h, screen), SplitTunnelScreen::kSaveFailedText);
  EXPECT_TRUE(h.navigator().messagesFor(screen).isError());
  const auto& lines = LogStore::i().lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("[SPLIT] split switch not saved") != std::string::npos;
  }));

  // The clock moves on before the second round. The mode click that follows must also end in the
  // same failure text.
  h.advance(std::chrono::seconds(5));
  ASSERT_TRUE(h.clickInView("splitSwitch"));
  ASSERT_TRUE(h.clickInView("modeInclude"));
  ASSERT_TRUE(h.waitFor([&] { return !message(h, screen).isEmpty(); }));
  EXPECT_EQ(message(h, screen), SplitTunnelScreen::kSaveFailedText);
}

TEST_F(SplitScreen, SearchFindsServicesAcrossCategoriesInAnyCase) {
  SignedInHarness h;
  open(h);
  ASSERT_TRUE(h.waitFor([&] { return h.find("category:Видео") != nullptr; }));
  // Uncategorised services join a real "Другое" group at the end.
  EXPECT_NE(h.find("category:Другое"), nullptr);
  // Categories start collapsed, so a service row exists but is not visible.
  EXPECT_FALSE(h.visible("service:youtube"));  // closed until opened

  ASSERT_TRUE(h.clickInView("categoryHeader:Банки"));
  EXPECT_TRUE(h.visible("service:sber"));
  ASSERT_TRUE(h.clickInView("serviceSwitch:sber"));
  // Switching a service on persists its id in split_presets.
  EXPECT_EQ(h.store->getStringList("split_presets"), std::vector<std::string>{"sber"});

  // A category name in capitals: all its services, open.
  ASSERT_TRUE(h.typeInView("serviceSearch", "ВИДЕО"));
  EXPECT_TRUE(h.visible("service:youtube"));
  EXPECT_TRUE(h.visible("service:kinopoisk"));
  EXPECT_EQ(h.find("category:Банки"), nullptr);

  // Part of a Cyrillic name, mixed case: matches across categories.
  ASSERT_TRUE(h.typeInView("serviceSearch", "  теЛЕ"));
  EXPECT_TRUE(h.visible("service:telegram"));
  EXPECT_EQ(h.find("category:Видео"), nullptr);

  ASSERT_TRUE(h.typeInView("serviceSearch", "нет такого"));
  // A query matching nothing shows the "nothing found" placeholder instead of an empty list.
  EXPECT_TRUE(h.visible("servicesNothingFound"));

  // The close mark restores the sections as they were: Банки open, Видео closed.
  ASSERT_TRUE(h.clickInView("serviceSearchClear"));
  EXPECT_TRUE(h.find<QLineEdit>("serviceSearch")->text().isEmpty());
  EXPECT_FALSE(h.visible("servicesNothingFound"));
  EXPECT_FALSE(h.visible("serviceSearchClear"));
  EXPECT_TRUE(h.visible("service:sber"));
  EXPECT_FALSE(h.visible("service:youtube"));
}

TEST_F(SplitScreen, BadgeCountsSelectedServicesHiddenBySearch) {
  SignedInHarness h;
  open(h);
  ASSERT_TRUE(h.waitFor([&] { return h.find("category:Видео") != nullptr; }));
  ASSERT_TRUE(h.clickInView("categoryHeader:Видео"));
  ASSERT_TRUE(h.clickInView("service:youtube"));  // the row, not only its switch, flips it
  ASSERT_TRUE(h.clickInView("serviceSwitch:kinopoisk"));
  EXPECT_EQ(h.find<CategorySection>("category:Видео")->selectedCount(), 2);
  EXPECT_TRUE(h.find<QAbstractButton>("serviceSwitch:youtube")->isChecked());

  ASSERT_TRUE(h.typeInView("serviceSearch", "кино"));
  EXPECT_FALSE(h.visible("service:youtube"));
  // YouTube is hidden by the filter but still counted, so the badge reports every selection in the
  // category and not only the visible rows.
  EXPECT_EQ(h.find<CategorySection>("category:Видео")->selectedCount(), 2);

  ASSERT_TRUE(h.clickInView("serviceSwitch:kinopoisk"));
  EXPECT_EQ(h.find<CategorySection>("category:Видео")->selectedCount(), 1);
  // Unticking kinopoisk leaves youtube as the only stored preset.
  EXPECT_EQ(h.store->getStringList("split_presets"), std::vector<std::string>{"youtube"});
}

TEST_F(SplitScreen, SectionsFadeOpenAndShut) {
  SignedInHarness h;
  open(h);
  ASSERT_TRUE(h.waitFor([&] { return h.find("category:Банки") != nullptr; }));
  auto* body = h.find("categoryBody:Банки");
  ASSERT_TRUE(h.clickInView("categoryHeader:Банки"));
  EXPECT_TRUE(body->isVisible());
  // An opacity effect is attached while the rows fade in and is removed once the fade ends.
  ASSERT_NE(body->graphicsEffect(), nullptr);  // fading in
  ASSERT_TRUE(
      h.waitFor([&] { return body->graphicsEffect() == nullptr; }, std::chrono::seconds(2)));

  // Shut, opened again half-way, shut for good: the rows end hidden and without an effect.
  ASSERT_TRUE(h.clickInView("categoryHeader:Банки"));
  // While shutting, the body stays visible until the fade-out completes.
  EXPECT_TRUE(body->isVisible());
  ASSERT_TRUE(h.clickInView("categoryHeader:Банки"));
  ASSERT_TRUE(h.clickInView("categoryHeader:Банки"));
  // After three quick clicks the net result is shut: the body must end hidden with no effect left,
  // within two seconds.
  ASSERT_TRUE(h.waitFor([&] { return !body->isVisible(); }, std::chrono::seconds(2)));
  EXPECT_EQ(body->graphicsEffect(), nullptr);
}

TEST_F(SplitScreen, EmptyCatalogueShowsTheAdviceUntilARefreshLands) {
  {
    SignedInHarness h;
    // For this harness only, the catalogue endpoint answers with a server error, so the screen
    // never receives a catalogue.
    devBackend().setFault("/api/routing/services", devbackend::Fault::error(500));
    open(h);
    EXPECT_TRUE(h.visible("servicesUnavailable"));
    EXPECT_FALSE(h.visible("serviceSearch"));
    // The refresh of the opening fails; one more (awaited here) fails the same way.
    test::runTask(h.container().notifier(serviceCatalogProvider).refresh());
    h.flush();
    EXPECT_TRUE(h.visible("servicesUnavailable"));
    EXPECT_FALSE(h.visible("serviceSearch"));
  }
  devBackend().clearFaults();
  SignedInHarness h;
  open(h);
  // Even without a fault, the advice shows at opening until the catalogue arrives, and it is then
  // replaced by the search field.
  EXPECT_TRUE(h.visible("servicesUnavailable"));
  ASSERT_TRUE(h.waitFor([&] { return h.visible("serviceSearch"); }));
  EXPECT_FALSE(h.visible("servicesUnavailable"));
  EXPECT_NE(h.find("category:Мессенджеры"), nullptr);
}

}  // namespace
}  // namespace kivo
