/*
 * Tests for the news screen against a fixture server: date and accent helpers, the stored seen
 * mark, how cards draw, refreshes, and the update-check card. The News fixture serves two
 * pictures, one a real PNG and one plain text labelled as a PNG. serve() installs the banners
 * answer, and show() may store a seen mark before it pushes a NewsScreen and flushes. NewsUpdate
 * instead signs in on the dev backend and sets whether a newer build exists before the screen is
 * built.
 */
#include "app/features/news/news_screen.h"

#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>

#include "app/core/commerce/commerce.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/gradient_button.h"
#include "tests/support/harness/commerce_harness.h"

namespace kivo::commercetest {
namespace {

// formatNewsDate writes the day without a leading zero, a short month and the year, so noon on 5
// May 2026 gives "5 мая 2026". newsAccent maps three colour names, and any other name, empty
// included, falls back to theme::accent().
TEST(NewsParts, DatesAndAccents) {
  struct Case {
    QDate date;
    QString text;
  };
  const std::vector<Case> dates = {{QDate(2026, 5, 5), "5 мая 2026"},
                                   {QDate(2025, 12, 31), "31 дек 2025"},
                                   {QDate(2026, 1, 1), "1 янв 2026"},
                                   {QDate(2026, 6, 15), "15 июн 2026"}};
  for (const Case& c : dates) {
    EXPECT_EQ(formatNewsDate(QDateTime(c.date, QTime(12, 0))), c.text);
  }
  EXPECT_EQ(newsAccent("purple"), theme::brandStart());
  EXPECT_EQ(newsAccent("green"), theme::success());
  EXPECT_EQ(newsAccent("orange"), commerce::orangeAccent());
  EXPECT_EQ(newsAccent("blue"), theme::accent());
  EXPECT_EQ(newsAccent("red"), theme::accent());
  EXPECT_EQ(newsAccent(""), theme::accent());
}

// Encodes a 32×18 RGB image as PNG in memory, so /media/ok.png returns bytes that really decode as
// a picture.
QByteArray png() {
  QImage image(32, 18, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class News : public Commerce {
 protected:
  void SetUp() override {
    Commerce::SetUp();
    server.serveHealthy();
    Route picture;
    picture.body = png().toStdString();
    picture.contentType = "image/png";
    server.on("GET", "/media/ok.png", picture);
    // The HTTP answer succeeds and claims to be an image, but the body cannot decode, so the card
    // reaches its failed state without any network error.
    server.on("GET", "/media/broken.png", Route::text(200, "not a picture", "image/png"));
  }
  // On 200 the items are wrapped as {"banners": items}; any other status sends only a "detail"
  // text, which the screen is expected to show as its error.
  void serve(json items, int status = 200) {
    server.on("GET", "/api/banners/active",
              Route::json(status, status == 200 ? json{{"banners", items}}
                                                : json{{"detail", "Новости недоступны"}}));
  }
  // markSeen runs to completion before the screen exists, so the screen starts from that stored
  // mark; page is a QPointer and turns null if the screen is deleted.
  NewsScreen* show(std::optional<int64_t> seen = std::nullopt) {
    open("", server.baseUrl());
    if (seen) test::runTask(h->container().notifier(newsSeenProvider).markSeen(*seen));
    AppContext c = ctx();
    page = new NewsScreen(c);
    h->navigator().push(page);
    h->flush();
    return page;
  }
  // Reads the provider's value; the tests also read the prefs key to show the mark was stored.
  int64_t seen() { return h->container().read(newsSeenProvider); }
  bool listShown() { return find("newsList") != nullptr; }

  FixtureServer server;
  QPointer<NewsScreen> page;
};

// With ids 3, 9 and 5, a stored 4 rises to 9, the largest id and not the last one listed; a stored
// 12 stays at 12; an empty list and a 500 both leave 4, and only the empty 200 shows newsEmpty.
TEST_F(News, TheSeenMarkRisesToTheNewestShownAndNeverFalls) {
  const json items = json::array(
      {{{"id", 3}, {"title", "a"}}, {{"id", 9}, {"title", "b"}}, {{"id", 5}, {"title", "c"}}});
  struct Case {
    json items;
    int status;
    int64_t stored, expected;
  };
  const std::vector<Case> cases = {
      {items, 200, 4, 9},
      {items, 200, 12, 12},
      {json::array(), 200, 4, 4},
      {items, 500, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items.dump() + " " + std::to_string(c.stored));
    // Each case drops the previous harness, then installs its answer before show(), so the first
    // request gets that case's answer.
    h.reset();
    serve(c.items, c.status);
    show(c.stored);
    if (c.status == 200) {
      ASSERT_TRUE(waitFor([&] { return listShown(); }));
    } else {
      // Virtual time moves in 1 s steps for up to 180 s, so the error view can appear without the
      // test waiting in real time.
      ASSERT_TRUE(advanceUntil([&] { return visible("newsError"); }, 180s, 1s));
      EXPECT_EQ(text("newsErrorText"), "Новости недоступны");
    }
    h->flush();
    EXPECT_EQ(seen(), c.expected);
    EXPECT_EQ(profile->prefs->getInt("news_last_seen_id").value_or(-1), c.expected);
    EXPECT_EQ(visible("newsEmpty"), c.items.empty() && c.status == 200);
  }
}

// Card 4 has a date, the unknown colour "red" and a working image; card 3's image cannot decode;
// card 2 has no date. Card 1 is of kind "update", so it is drawn as updateCard_1 and not as
// newsCard_1, and its body text is left out.
TEST_F(News, CardsShowTheirDateAccentAndPictureOrFallback) {
  const std::string media = server.baseUrl() + "/media/";
  serve(json::array({
      {{"id", 4},
       {"title", "Красная"},
       {"body", "Текст"},
       {"color", "red"},
       {"image_url", media + "ok.png"},
       {"created_at", "2026-05-05T10:00:00"}},
      {{"id", 3}, {"title", "Сломанная"}, {"image_url", media + "broken.png"}},
      {{"id", 2}, {"title", "Без даты"}},
      {{"id", 1}, {"title", "Обновление вышло"}, {"kind", "update"}, {"body", "не показывается"}},
  }));
  show();
  // Both images must leave the loading state before their final states are compared.
  ASSERT_TRUE(waitFor([&] {
    auto* ok = find<NewsImage>("newsImage_4");
    auto* broken = find<NewsImage>("newsImage_3");
    return ok && broken && ok->state() != NewsImage::State::loading &&
           broken->state() != NewsImage::State::loading;
  }));
  EXPECT_EQ(find<NewsImage>("newsImage_4")->state(), NewsImage::State::loaded);
  EXPECT_EQ(find<NewsImage>("newsImage_3")->state(), NewsImage::State::failed);
  const QStringList texts = h->texts();
  EXPECT_TRUE(texts.contains("5 мая 2026"));
  EXPECT_TRUE(texts.contains("Новость"));
  EXPECT_TRUE(texts.contains("Обновление"));
  EXPECT_FALSE(texts.contains("не показывается"));
  EXPECT_TRUE(visible("updateCard_1"));
  EXPECT_FALSE(visible("newsCard_1"));
}

// The second answer is held back 300 ms. Right after the refresh the old card is still listed and
// no spinner has taken its place; once "Вторая" arrives, the seen mark rises to 2.
TEST_F(News, ARefreshKeepsTheListUntilTheNewAnswer) {
  serve(json::array({{{"id", 1}, {"title", "Первая"}}}));
  show();
  ASSERT_TRUE(waitFor([&] { return listShown(); }));
  server.on(
      "GET", "/api/banners/active",
      Route::json(200, {{"banners", json::array({{{"id", 2}, {"title", "Вторая"}}})}}, 300ms));
  ASSERT_TRUE(h->click("newsRefresh"));
  EXPECT_TRUE(h->texts().contains("Первая"));
  EXPECT_EQ(find("newsSpinner"), nullptr);
  ASSERT_TRUE(waitFor([&] { return h->texts().contains("Вторая"); }));
  EXPECT_EQ(seen(), 2);
}

// Twelve cards with 300-character bodies make the list more than 400 px tall. The refresh puts id
// 13 first after a 300 ms delay, and the scroll offset must stay at 400 both while waiting and
// after the new list is built.
TEST_F(News, ARefreshKeepsTheReadersPlace) {
  json items = json::array();
  for (int id = 12; id >= 1; --id) {
    items.push_back({{"id", id}, {"title", "Новость " + std::to_string(id)},
                     {"body", std::string(300, 'x')}});
  }
  serve(items);
  show();
  ASSERT_TRUE(waitFor([&] { return listShown(); }));
  auto* scroll = find<QScrollArea>("newsScroll");
  ASSERT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() > 400; }));
  scroll->verticalScrollBar()->setValue(400);
  items.insert(items.begin(), json{{"id", 13}, {"title", "Свежая"}});
  server.on("GET", "/api/banners/active", Route::json(200, {{"banners", items}}, 300ms));
  ASSERT_TRUE(h->click("newsRefresh"));
  h->flush();
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 400);
  ASSERT_TRUE(waitFor([&] { return find("newsCard_13") != nullptr; }));
  h->flush();
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 400);
}

// Waits for the checkUpdate control, which the other tests here press.
class NewsUpdate : public Commerce {
 protected:
  NewsScreen* show(bool available) {
    open("active");
    dev().setUpdateAvailable(available);
    AppContext c = ctx();
    page = new NewsScreen(c);
    h->navigator().push(page);
    h->flush();
    EXPECT_TRUE(waitFor([&] { return find("checkUpdate") != nullptr; }));
    return page;
  }
  QPointer<NewsScreen> page;
};

// The check is delayed 300 ms, so the second button click and card->act() both land while it runs.
// Only one overlay may appear, and still only one after 400 ms, with one request to
// windows-latest. Escape closes the overlay, and the check and the loading state then end.
TEST_F(NewsUpdate, PressedTwiceItChecksOnce) {
  show(true);
  dev().setFault("/api/app/windows-latest", devbackend::Fault::delayed(300ms));
  ASSERT_TRUE(h->click("checkUpdate"));
  EXPECT_TRUE(find<GradientButton>("checkUpdate")->isLoading());
  find<GradientButton>("checkUpdate")->click();  // ignored while the check runs
  auto* card = h->window().findChild<UpdateHelpCard*>();
  ASSERT_NE(card, nullptr);
  card->act();
  // One offer: the flow's question, asked once.
  ASSERT_TRUE(waitFor([&] { return h->overlays().count() == 1; }));
  QTest::qWait(400);
  h->flush();
  EXPECT_EQ(h->overlays().count(), 1);
  EXPECT_EQ(requestsTo("/api/app/windows-latest"), 1u);
  h->press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !card->isChecking(); }));
  EXPECT_FALSE(find<GradientButton>("checkUpdate")->isLoading());
}

// The card is held in a QPointer, so if the refresh rebuilt the card the pointer would turn null
// and the next assertion would catch it.
TEST_F(NewsUpdate, ARunningCheckSurvivesARefresh) {
  show(true);
  dev().setFault("/api/app/windows-latest", devbackend::Fault::delayed(400ms));
  ASSERT_TRUE(h->click("checkUpdate"));
  QPointer<UpdateHelpCard> card = h->window().findChild<UpdateHelpCard*>();
  ASSERT_TRUE(card && card->isChecking());
  page->refresh();
  // A second banners request confirms the refresh really ran while the check was pending.
  ASSERT_TRUE(waitFor([&] { return requestsTo("/api/banners/active") >= 2; }));
  h->flush();
  QTest::qWait(50);
  h->flush();
  ASSERT_FALSE(card.isNull());
  EXPECT_TRUE(card->isVisible());
  // The check's offer still comes.
  ASSERT_TRUE(waitFor([&] { return h->overlays().count() == 1; }));
}

// With no newer build set on the dev backend, the check ends with a message and no offer.
TEST_F(NewsUpdate, NoNewerBuildSaysSo) {
  show(false);
  ASSERT_TRUE(h->click("checkUpdate"));
  ASSERT_TRUE(waitFor([&] { return message() == "У вас установлена последняя версия"; }));
}

TEST_F(Commerce, AFailedUpdateCheckIsShown) {
  // The news are at hand, but no backend answers the check.
  std::vector<Override> extra;
  // The news come from this override without any network, so the update card appears even though
  // the base URL below never answers.
  extra.push_back(newsProvider.overrideWith([](Ref) -> QCoro::Task<std::vector<NewsItem>> {
    NewsItem update;
    update.id = 1;
    update.title = "Вышла версия";
    update.kind = "update";
    co_return std::vector<NewsItem>{update};
  }));
  open("", "http://127.0.0.1:9", std::move(extra));
  AppContext c = ctx();
  h->navigator().push(new NewsScreen(c));
  ASSERT_TRUE(waitFor([&] { return find("checkUpdate") != nullptr; }));
  ASSERT_TRUE(h->click("checkUpdate"));
  auto* card = h->window().findChild<UpdateHelpCard*>();
  // The wait is up to 15 s because a failed connection may take a while to report; the result must
  // be a non-empty message marked as an error.
  ASSERT_TRUE(waitFor([&] { return !card->isChecking(); }, 15s));
  EXPECT_FALSE(message().isEmpty());
  EXPECT_TRUE(h->navigator().messages().isError());
}

}  // namespace
}  // namespace kivo::commercetest
