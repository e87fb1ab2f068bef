// The harness other screen tests stand on: its checks must catch a click a user could not make.

#include "tests/support/screen/screen_harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/core/frame/dialogs.h"
#include "app/core/providers/providers.h"
#include "app/core/state/preferences_store.h"

namespace kivo {
namespace {

// Pointers into one test page; every widget is a child of page, so they all go with it.
struct Form {
  QWidget* page;
  QLineEdit* email;
  QPushButton* send;
  QPushButton* disabled;
  QPushButton* hidden;
  QLabel* status;
};

// Builds a prefilled email field, an enabled send button, a disabled and a hidden button, and a
// status label that send fills with the field's text; the harness finds each widget by its object
// name.
Form form() {
  Form f;
  f.page = new QWidget;
  auto* layout = new QVBoxLayout(f.page);
  f.email = new QLineEdit(f.page);
  f.email->setObjectName("email");
  f.email->setText("old@example.com");
  f.send = new QPushButton("Отправить", f.page);
  f.send->setObjectName("send");
  f.disabled = new QPushButton("Нельзя", f.page);
  f.disabled->setObjectName("disabled");
  f.disabled->setEnabled(false);
  f.hidden = new QPushButton("Скрыта", f.page);
  f.hidden->setObjectName("hidden");
  f.hidden->hide();
  f.status = new QLabel(f.page);
  f.status->setObjectName("status");
  // The lambda copies f, which holds only pointers, so it reads the live widgets after form
  // returns.
  QObject::connect(f.send, &QPushButton::clicked, f.status,
                   [f] { f.status->setText("Отправлено: " + f.email->text()); });
  for (QWidget* w : {static_cast<QWidget*>(f.email), static_cast<QWidget*>(f.send),
                     static_cast<QWidget*>(f.disabled), static_cast<QWidget*>(f.hidden),
                     static_cast<QWidget*>(f.status)}) {
    layout->addWidget(w);
  }
  layout->addStretch(1);
  return f;
}

TEST(ScreenHarnessTest, TypesClicksAndReadsWhatTheUserSees) {
  test::ScreenHarness h;
  Form f = form();
  h.navigator().setRoot(f.page);
  // The harness window opens at 400 by 720, the size the grab below must also have.
  EXPECT_EQ(h.window().size(), QSize(400, 720));

  ASSERT_TRUE(h.typeInto("email", "пользователь@example.com"));
  EXPECT_EQ(f.email->text(), "пользователь@example.com") << "the old text is replaced";
  ASSERT_TRUE(h.click("send"));
  // The joined texts go into the failure message so a miss shows everything the harness read.
  EXPECT_TRUE(h.texts().contains("Отправлено: пользователь@example.com")) << h.texts().join("|");
  EXPECT_TRUE(h.buttonTexts().contains("Отправить"));
  // A hidden button's text is left out of what the user sees.
  EXPECT_FALSE(h.buttonTexts().contains("Скрыта"));

  const QString png = h.dataDir() + "/form.png";
  ASSERT_TRUE(h.grabPng(png));
  QImage image(png);
  // The saved image is in device pixels, so the logical size is scaled by its pixel ratio.
  EXPECT_EQ(image.size(), QSize(400, 720) * image.devicePixelRatio());
}

TEST(ScreenHarnessTest, RefusesClicksAUserCouldNotMake) {
  test::ScreenHarness h;
  Form f = form();
  h.navigator().setRoot(f.page);
  int sent = 0;
  QObject::connect(f.send, &QPushButton::clicked, [&] { ++sent; });

  // Each refused action must report a nonfatal failure whose message contains the given words; a
  // harness that silently clicked would fail these checks.
  EXPECT_NONFATAL_FAILURE(h.click("disabled"), "disabled");
  EXPECT_NONFATAL_FAILURE(h.click("hidden"), "not visible");
  EXPECT_NONFATAL_FAILURE(h.click("missing"), "not found");
  EXPECT_NONFATAL_FAILURE(h.typeInto("send", "x"), "holds no text field");

  DialogSpec spec;
  spec.title = "Подтвердите";
  spec.buttons = {{"ok", "Готово", DialogButtonRole::confirm}};
  spec.objectName = "confirm";
  auto waiting = showDecisionDialog(h.overlays(), spec);
  // While the dialog is up, the send button under it counts as covered, and the message names the
  // overlay by its objectName.
  EXPECT_NONFATAL_FAILURE(h.click("send"), "covered by the overlay \"confirm\"");
  EXPECT_EQ(sent, 0);
  // Clicking the dialog's button closes it, after which send is reachable again and its click
  // counts once.
  EXPECT_TRUE(h.click("ok"));
  EXPECT_TRUE(h.click("send"));
  EXPECT_EQ(sent, 1);
}

TEST(ScreenHarnessTest, RefusesAWidgetScrolledOutOfView) {
  test::ScreenHarness h;
  auto* scroll = new QScrollArea;
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  // The spacing pushes the button 3000 pixels down, far below the scroll area's view.
  layout->addSpacing(3000);
  auto* far = new QPushButton("Внизу", content);
  far->setObjectName("far");
  layout->addWidget(far);
  scroll->setWidget(content);
  h.navigator().setRoot(scroll);
  h.flush();
  EXPECT_NONFATAL_FAILURE(h.click("far"), "outside the visible area");
  // clickInView accepts the same button that click refused for being out of view.
  EXPECT_TRUE(h.clickInView("far"));
}

TEST(ScreenHarnessTest, GivesScreensAContainerOverATemporaryStoreAndVirtualTime) {
  test::ScreenHarness h;
  AppContext ctx = h.context();
  EXPECT_EQ(&ctx.navigator, &h.navigator());
  EXPECT_EQ(&ctx.desktop, &h.desktop());
  EXPECT_EQ(ctx.container.read(sharedPrefsProvider), h.prefs());
  // The harness's own preferences file lives under its temporary data folder.
  EXPECT_TRUE(h.prefs()->filePath().startsWith(h.dataDir()));
  {
    // A test that brings its own preferences reads and writes through prefs() what the screens
    // see.
    QTemporaryDir dir;
    auto own = PreferencesStore::load(dir.filePath("prefs.json"));
    // An override for the preferences provider replaces the harness's own store, and prefs()
    // returns that same object.
    test::ScreenHarness other({sharedPrefsProvider.overrideWithValue(own)});
    EXPECT_EQ(other.prefs(), own);
    EXPECT_EQ(other.context().container.read(sharedPrefsProvider), own);
  }

  const QDateTime start = TimeSource::current().now();
  // The virtual clock starts at a fixed moment, whatever the wall clock says.
  EXPECT_EQ(start, QDateTime(QDate(2026, 3, 14), QTime(12, 0)));
  h.advance(std::chrono::minutes(5));
  // Advancing by five minutes moves the virtual clock by exactly 300 seconds.
  EXPECT_EQ(TimeSource::current().now(), start.addSecs(300));
}

}  // namespace
}  // namespace kivo
