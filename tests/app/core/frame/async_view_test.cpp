/*
 * Tests AsyncView, which shows a loading placeholder, then a widget built from a FutureProvider's
 * value, or an error card when the provider throws. A global FakeSource steers the provider: each
 * computation sleeps 100 ms of virtual time, counts a call, and either throws or returns the
 * current value, so h.advance decides when results arrive. The fixture resets the source and roots
 * the view; start installs a builder that reuses the current label.
 */
#include "app/core/frame/async_view.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <stdexcept>

#include "app/core/state/time_source.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/ring_push_button.h"
#include "tests/support/screen/focus_probe.h"
#include "tests/support/screen/screen_harness.h"

namespace kivo {
namespace {

using std::chrono::milliseconds;

// What the provider's computation answers; each computation takes 100 ms of virtual time.
struct FakeSource {
  int calls = 0;
  bool failing = false;
  QString value = "Премиум";
};
// The source is global because the provider's lambda captures nothing; the fixture constructor
// resets it for every test.
FakeSource source;

const FutureProvider<QString> planProvider{
    "planProvider", [](Ref) -> QCoro::Task<QString> {
      co_await TimeSource::current().sleepFor(milliseconds(100));
      ++source.calls;
      if (source.failing) {
        // This exception text is what the error card shows under its heading (504).
        throw std::runtime_error("Сервер недоступен");
      }
      QString answer = source.value;
      co_return answer;
    }};

class AsyncViewTest : public ::testing::Test {
 protected:
  AsyncViewTest() {
    source = FakeSource{};
    view = new AsyncView<QString>(h.container(), planProvider);
    h.navigator().setRoot(view);
  }
  void start() {
    // The builder receives the widget currently shown and updates it when it is already a QLabel,
    // so a refresh keeps the same object, which 477 checks.
    view->setBuilder([this](const QString& plan, QWidget* current) -> QWidget* {
      ++builds;
      auto* label = qobject_cast<QLabel*>(current);
      if (label == nullptr) {
        label = new QLabel;
        label->setObjectName("plan");
      }
      label->setText(plan);
      return label;
    });
  }
  // Past every automatic retry of a failing computation.
  void outlastRetries() { h.advance(milliseconds(60'000)); }

  test::ScreenHarness h;
  AsyncView<QString>* view = nullptr;
  int builds = 0;
};

TEST_F(AsyncViewTest, ShowsTheSkeletonThenTheData) {
  start();
  EXPECT_TRUE(view->showsLoading());
  EXPECT_NE(h.find("skeleton"), nullptr);
  EXPECT_TRUE(h.find("skeleton")->isVisible());
  h.advance(milliseconds(100));
  EXPECT_TRUE(view->showsData());
  EXPECT_EQ(h.find<QLabel>("plan")->text(), "Премиум");
}

TEST_F(AsyncViewTest, ARefreshKeepsTheShownDataUntilTheNewValueArrives) {
  start();
  h.advance(milliseconds(100));
  QLabel* shown = h.find<QLabel>("plan");
  source.value = "Семейный";

  // A refresh with data already on screen shows no skeleton; the old text stays until the new
  // value is built.
  view->refresh();
  h.flush();
  EXPECT_TRUE(view->showsData()) << "no skeleton while refreshing";
  EXPECT_EQ(shown->text(), "Премиум");
  h.advance(milliseconds(100));
  EXPECT_EQ(h.find<QLabel>("plan"), shown) << "the builder updated the widget in place";
  EXPECT_EQ(shown->text(), "Семейный");
  EXPECT_EQ(source.calls, 2);
}

TEST_F(AsyncViewTest, AFailedRefreshKeepsTheDataUnlessAskedToShowTheError) {
  start();
  h.advance(milliseconds(100));
  source.failing = true;
  view->refresh();
  // By default a failed refresh keeps the shown data. After setShowErrorOverData(true), the next
  // failure replaces the data with the error card.
  outlastRetries();
  EXPECT_TRUE(view->showsData());
  EXPECT_EQ(h.find<QLabel>("plan")->text(), "Премиум");

  view->setShowErrorOverData(true);
  view->refresh();
  outlastRetries();
  EXPECT_TRUE(view->showsError());
}

TEST_F(AsyncViewTest, AFailureShowsTheErrorCardAndRetryLoadsAgain) {
  source.failing = true;
  start();
  outlastRetries();
  ASSERT_TRUE(view->showsError());
  const QStringList texts = h.texts();
  EXPECT_TRUE(texts.contains("Не удалось загрузить")) << texts.join(" | ");
  EXPECT_TRUE(texts.contains("Сервер недоступен")) << texts.join(" | ");
  EXPECT_TRUE(h.find("errorCard")->isVisible());
  // The count is taken after the automatic retries, so exactly one more computation from the retry
  // click is measured.
  const int callsBefore = source.calls;

  source.failing = false;
  ASSERT_TRUE(h.click("retry"));
  EXPECT_TRUE(view->showsLoading());
  h.advance(milliseconds(100));
  EXPECT_EQ(source.calls, callsBefore + 1);
  EXPECT_TRUE(view->showsData());
  EXPECT_EQ(h.find<QLabel>("plan")->text(), "Премиум");
}

TEST_F(AsyncViewTest, RetryShowsTheFocusRingOnlyAfterTheKeyboard) {
  source.failing = true;
  start();
  outlastRetries();
  ASSERT_TRUE(view->showsError());
  QWidget* retry = h.find("retry");
  ASSERT_NE(retry, nullptr);
  // Another stop for Tab to come from.
  auto* away = new RingPushButton("Назад", theme::focusRing(), 10, &h.window());
  away->show();
  // The check passes when FocusProbe reports no fault for retry, with away as the other focus
  // stop.
  EXPECT_EQ(test::FocusProbe::ringFault(retry, away), "");
}

TEST(LoadingPlaceholder, SkeletonHasTwoBoxesAndTheSpinnerIsCentred) {
  test::ScreenHarness h;
  QWidget* skeleton = makeLoadingPlaceholder(LoadingLook::skeleton);
  h.navigator().setRoot(skeleton);
  h.flush();
  // Two boxes of 150 and 300 px with a 14 px gap between them.
  EXPECT_EQ(h.find("skeleton")->sizeHint().height(), 150 + 14 + 300);

  QWidget* spinnerArea = makeLoadingPlaceholder(LoadingLook::spinner);
  h.navigator().setRoot(spinnerArea);
  h.flush();
  QWidget* spinner = h.find("spinner");
  ASSERT_NE(spinner, nullptr);
  const QPoint centre = spinner->mapTo(&h.window(), spinner->rect().center());
  // The spinner's centre sits at the middle of the 400×720 test window.
  EXPECT_NEAR(centre.x(), 200, 2);
  EXPECT_NEAR(centre.y(), 360, 2);
}

}  // namespace
}  // namespace kivo
