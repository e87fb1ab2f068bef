/*
 * Tests the devices screen against two backends: the shared development backend with its sample
 * accounts, reset before each test, and a per-test FixtureServer for answers of a chosen shape.
 * Each test sets a DevicesScreen as the navigator's root in a signed-in harness, waits for its
 * load to end, then reads the cards, header, labels and recorded requests. The tests cover the
 * header's count against the limit, row details, platform icons, the current-device tag and the
 * removal prompt, overlapping loads answering out of order, a removal in flight, and how load and
 * removal failures are shown.
 */
#include "app/features/devices/devices_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <string>
#include <vector>

#include "app/core/api/api_service.h"
#include "app/core/frame/message_bar.h"
#include "tests/support/harness/signed_in_harness.h"
#include "tests/support/fixture_server.h"

namespace kivo {
namespace {

using nlohmann::json;
using screentest::devBackend;
using screentest::SignedInHarness;

// The fixed ending of the header that follows the count.
const QString kHeaderTail =
    QStringLiteral(". У каждого устройства свой конфиг — так они не мешают друг другу.");

// The sample account "limit" holds three devices; its limit is three.
constexpr const char* kLaptop = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr const char* kPhone = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both reset and clearRequests run, so request counts start from zero in every test.
    devBackend().reset();
    devBackend().clearRequests();
  }

  DevicesScreen* open(SignedInHarness& h) {
    auto ctx = h.context();
    auto* screen = new DevicesScreen(ctx);
    h.navigator().setRoot(screen);
    // flush lets the screen begin its load before the test goes on.
    h.flush();
    return screen;
  }
  bool loaded(SignedInHarness& h, DevicesScreen* screen) {
    return h.waitFor([&] { return !screen->isLoading(); });
  }
  size_t requests(const std::string& method, const std::string& prefix) {
    size_t n = 0;
    for (const auto& r : devBackend().requests()) {
      // rfind(prefix, 0) == 0 is a prefix match, so one call counts every path under a prefix for
      // the given method.
      n += r.method == method && r.path.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
  }
  QStringList cards(SignedInHarness& h) {
    QStringList names;
    for (auto* w : h.window().findChildren<QWidget*>()) {
      // Cards are named "device:<id>", and mid(7) drops those seven characters; names are sorted
      // so that layout order does not matter.
      if (w->isVisible() && w->objectName().startsWith("device:")) names << w->objectName().mid(7);
    }
    names.sort();
    return names;
  }
};

struct HeaderCase {
  const char* name;
  json answer;
  QString header;
  bool emptyText;
};

TEST_F(DevicesTest, HeaderCountsDevicesAgainstTheLimitAndRowsTellPlatformAndAddress) {
  test::FixtureServer server;
  server.serveHealthy();
  const json laptop = {
      {"device_id", "d1"}, {"name", "Ноутбук"}, {"platform", "windows"}, {"ip", "10.66.0.3"}};
  const json bare = {{"device_id", "d2"}, {"name", "Старый телефон"}};
  const HeaderCase cases[] = {
      {"limit five", {{"devices", {laptop, bare}}, {"limit", 5}}, "Подключено 2 из 5", false},
      {"no limit sent", {{"devices", {laptop}}}, "Подключено 1 из 3", false},
      {"no devices", {{"devices", json::array()}, {"limit", 3}}, "Подключено 0 из 3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/api/awg/devices", test::Route::json(200, c.answer));
    SignedInHarness h("", false, server.baseUrl());
    auto* screen = open(h);
    ASSERT_TRUE(loaded(h, screen));
    EXPECT_EQ(h.label("devicesHeader"), c.header + kHeaderTail);
    EXPECT_EQ(h.visible("devicesEmpty"), c.emptyText);
    if (c.emptyText) {
      EXPECT_EQ(h.label("devicesEmpty"), "Пока нет устройств");
    }
  }

  server.on("GET", "/api/awg/devices", test::Route::json(200, {{"devices", {laptop, bare}}}));
  SignedInHarness h("", false, server.baseUrl());
  auto* screen = open(h);
  ASSERT_TRUE(loaded(h, screen));
  auto details = [&](const char* id) {
    return h.find(QString("device:") + id)->findChild<QLabel*>("deviceDetails")->text();
  };
  EXPECT_EQ(details("d1"), "windows · 10.66.0.3");
  // With neither a platform nor an address, the details show only "unknown".
  EXPECT_EQ(details("d2"), "unknown");  // no platform, no address
}

TEST(DevicesIcons, PlatformWordsPickTheirMarks) {
  const std::pair<const char*, const char*> cases[] = {
      {"android", "android"},         {"ios", "apple"},       {"macos", "apple"},
      {"windows", "desktop_windows"}, {"linux", "computer"},  {"telegram", "send"},
      {"unknown", "devices"},         {"Windows", "devices"}, {"", "devices"},
  };
  for (const auto& [platform, icon] : cases) {
    EXPECT_EQ(DevicesScreen::_iconFor(platform), QString(icon)) << platform;
  }
}

TEST_F(DevicesTest, CurrentDeviceIsTaggedAndItsRemovalWarnsOfIt) {
  SignedInHarness h("limit");
  // Storing the laptop's id as device_id makes it the current device.
  test::runTask(h.store->setString("device_id", kLaptop));
  auto* screen = open(h);
  ASSERT_TRUE(loaded(h, screen));
  EXPECT_EQ(cards(h), (QStringList{kPhone, "11112222333344445555666677778888", kLaptop}));
  auto* laptopCard = h.find(QString("device:") + kLaptop);
  ASSERT_NE(laptopCard->findChild<QLabel*>("currentDeviceTag"), nullptr);
  EXPECT_EQ(laptopCard->findChild<QLabel*>("currentDeviceTag")->text(), "это устройство");
  EXPECT_EQ(h.find(QString("device:") + kPhone)->findChild<QLabel*>("currentDeviceTag"), nullptr);

  ASSERT_TRUE(h.click(QString("removeDevice:") + kLaptop));
  EXPECT_TRUE(h.texts().contains("Удалить устройство?"));
  EXPECT_TRUE(h.texts().contains(
      "Это текущее устройство. После удаления VPN на нём перестанет подключаться, пока вы не "
      "войдёте снова."));
  // Cancel, then a press outside, then Escape: nothing is sent.
  ASSERT_TRUE(h.click("cancel"));
  ASSERT_TRUE(h.click(QString("removeDevice:") + kPhone));
  EXPECT_TRUE(h.texts().contains(
      "«iPhone» потеряет доступ к VPN. Слот освободится для другого устройства."));
  // A press at (5, 5) on the overlay host, outside the dialog, dismisses it.
  QTest::mouseClick(&h.overlays(), Qt::LeftButton, {}, QPoint(5, 5));
  h.flush();
  ASSERT_TRUE(h.click(QString("removeDevice:") + kPhone));
  h.press(Qt::Key_Escape);
  // None of the three dismissals (cancel, outside press, Escape) sent a DELETE.
  EXPECT_EQ(requests("DELETE", "/api/awg/devices/"), 0u);
  EXPECT_EQ(cards(h).size(), 3u);

  ASSERT_TRUE(h.click(QString("removeDevice:") + kPhone));
  ASSERT_TRUE(h.click("remove"));
  ASSERT_TRUE(h.waitFor([&] { return !screen->isLoading() && cards(h).size() == 2; }));
  EXPECT_EQ(requests("DELETE", std::string("/api/awg/devices/") + kPhone), 1u);
  // After the removal and its reload, the header counts 2 of 3.
  EXPECT_EQ(h.label("devicesHeader"), "Подключено 2 из 3" + kHeaderTail);
}

TEST_F(DevicesTest, AnOlderLoadAnsweringLastNeverBringsARemovedDeviceBack) {
  SignedInHarness h("limit");
  auto* screen = open(h);
  ASSERT_TRUE(loaded(h, screen));
  ASSERT_EQ(cards(h).size(), 3u);

  // The reload's answer (three devices) is held back; the removal and the load after it are not.
  devBackend().setFault("/api/awg/devices",
                        devbackend::Fault::delayed(std::chrono::milliseconds(800)).on("GET").once());
  ASSERT_TRUE(h.click("refreshDevices"));
  EXPECT_TRUE(h.visible("refreshSpinner"));
  // The second GET is the refresh, whose answer is held back.
  ASSERT_TRUE(h.waitFor([&] { return requests("GET", "/api/awg/devices") == 2; }));

  ASSERT_TRUE(h.click(QString("removeDevice:") + kPhone));
  ASSERT_TRUE(h.click("remove"));
  // The third GET is the reload after the removal, and it answers before the held one.
  ASSERT_TRUE(h.waitFor([&] { return requests("GET", "/api/awg/devices") == 3; }));
  // Both answers in, the held one last.
  ASSERT_TRUE(h.waitFor([&] {
    const auto log = devBackend().requestsTo("/api/awg/devices");
    return log.size() == 3 && !screen->isLoading();
  }));
  // The wait outlasts the 800 ms delay, so the stale three-device answer arrives and must be
  // ignored.
  QTest::qWait(1000);
  h.flush();
  EXPECT_EQ(cards(h).size(), 2u);
  EXPECT_EQ(h.find(QString("device:") + kPhone), nullptr);
  EXPECT_EQ(h.label("devicesHeader"), "Подключено 2 из 3" + kHeaderTail);
}

TEST_F(DevicesTest, ADeviceBeingRemovedCannotBeRemovedTwice) {
  SignedInHarness h("limit");
  auto* screen = open(h);
  ASSERT_TRUE(loaded(h, screen));
  devBackend().setFault("/api/awg/devices/{id}",
                        devbackend::Fault::delayed(std::chrono::milliseconds(400)).on("DELETE"));

  ASSERT_TRUE(h.click(QString("removeDevice:") + kPhone));
  ASSERT_TRUE(h.click("remove"));
  EXPECT_TRUE(screen->isRemoving(kPhone));
  EXPECT_TRUE(h.visible(QString("removingDevice:") + kPhone));
  // While a removal runs, the device's remove button gives way to a removing indicator.
  EXPECT_EQ(h.find(QString("removeDevice:") + kPhone), nullptr);
  // Another device stays removable meanwhile.
  EXPECT_TRUE(h.unusableReason(h.find(QString("removeDevice:") + kLaptop)).isEmpty());

  ASSERT_TRUE(h.waitFor([&] { return !screen->isRemoving(kPhone) && !screen->isLoading(); }));
  EXPECT_EQ(requests("DELETE", "/api/awg/devices/"), 1u);
  EXPECT_EQ(cards(h).size(), 2u);
}

TEST_F(DevicesTest, FailuresAreToldAndKeepWhatIsShown) {
  SignedInHarness h("limit");
  // once makes only the first load fail, so the retry succeeds.
  const auto expired = devbackend::Fault::error(401, "Сессия истекла").once();
  devBackend().setFault("/api/awg/devices", expired);
  auto* screen = open(h);
  EXPECT_TRUE(h.visible("devicesSpinner"));
  ASSERT_TRUE(loaded(h, screen));
  EXPECT_EQ(h.label("devicesError"), "Сессия истекла");
  // The header stays hidden while the load error is shown.
  EXPECT_FALSE(h.visible("devicesHeader"));

  // The desktop's pull-down: the refresh button (or F5) retries.
  ASSERT_TRUE(h.click("refreshDevices"));
  ASSERT_TRUE(loaded(h, screen));
  EXPECT_FALSE(h.visible("devicesError"));
  EXPECT_EQ(cards(h).size(), 3u);

  // A failed reload keeps the list and shows no error.
  devBackend().setFault("/api/awg/devices", expired);
  h.press(Qt::Key_F5);
  // The third GET is the reload started by F5.
  ASSERT_TRUE(h.waitFor([&] { return requests("GET", "/api/awg/devices") == 3; }));
  ASSERT_TRUE(loaded(h, screen));
  EXPECT_EQ(cards(h).size(), 3u);
  EXPECT_FALSE(h.visible("devicesError"));

  // A refused removal: the backend's message, the device kept, no reload.
  devBackend().setFault("/api/awg/devices/{id}",
                        devbackend::Fault::error(500, "Сервер перегружен").on("DELETE"));
  ASSERT_TRUE(h.click(QString("removeDevice:") + kPhone));
  ASSERT_TRUE(h.click("remove"));
  ASSERT_TRUE(h.waitFor([&] { return !screen->isRemoving(kPhone); }));
  auto& bar = h.navigator().messagesFor(screen);
  EXPECT_EQ(bar.text(), "Сервер перегружен");
  EXPECT_TRUE(bar.isError());
  // Still three GETs: a refused removal triggers no reload.
  EXPECT_EQ(requests("GET", "/api/awg/devices"), 3u);
  EXPECT_TRUE(h.visible(QString("removeDevice:") + kPhone));
}

TEST_F(DevicesTest, ATransportFailureShowsTheFixedTexts) {
  test::FixtureServer server;
  server.serveHealthy();
  // A dropped connection gives no backend message, so the screen shows its own fixed text.
  server.on("GET", "/api/awg/devices", test::Route::dropped());
  SignedInHarness h("", false, server.baseUrl());
  auto* screen = open(h);
  ASSERT_TRUE(loaded(h, screen));
  EXPECT_EQ(h.label("devicesError"), DevicesScreen::kLoadFailedText);
}

}  // namespace
}  // namespace kivo
