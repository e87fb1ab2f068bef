/*
 * Exercises the update flow from the offer dialog through download, verification and installer
 * launch, using a fake HTTPS backend and a recorder of installer launches. Each test opens the
 * fixture with an optional UpdateSetup and roots a bare view that acts as the caller. It then runs
 * a real update check and drives the dialogs with key and button presses. Assertions cover dialog
 * labels, the message bar, requests the backend saw and launches recorded in installs.
 * UpdateFlow::isRunning is a process-wide flag, and every test checks it is cleared once the
 * flow's task ends.
 */
#include "app/core/flows/update_flow.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>

#include <sodium.h>

#include "tests/support/harness/settings_fixture.h"

namespace kivo::settingstest {
namespace {

const char* const kBadSignature = "Подпись обновления недействительна — установка отменена.";
const char* const kInsecure =
    "Обновление доступно только по незащищённому адресу — установка отменена.";
const char* const kMismatch =
    "Контрольная сумма обновления не совпала — файл повреждён или подменён.";
const char* const kDownloadFailed = "Не удалось скачать обновление";

// Returns the public half of a freshly generated libsodium signing key pair as standard base64 and
// discards the secret half. The refusal test makes this the only trusted key, so the genuine
// installer's signature cannot verify against it.
std::string strangerKey() {
  // sodium_init returns 0, or 1 if already initialised, and -1 on failure; it must run before key
  // generation.
  EXPECT_GE(sodium_init(), 0);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  std::string out(sodium_base64_ENCODED_LEN(sizeof pk, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_ENCODED_LEN includes room for the terminating NUL, which bin2base64 writes;
  // dropping the last byte leaves only the base64 characters.
  out.resize(out.size() - 1);
  return out;
}

// Helpers are called in a fixed order: openWithView sets up the session and caller, checkNow
// fetches a real UpdateCheck, offer starts the prompt, and bar and target inspect the result.
class UpdateFlowTest : public SettingsFixture {
 protected:
  // A view at the bottom of the window, the caller of the flow.
  QWidget* openWithView(UpdateSetup setup = {}) {
    open("active", std::move(setup));
    // ctx is rebuilt on every open, because the refusal test reopens the fixture with a different
    // setup for each case.
    ctx = std::make_unique<AppContext>(h().context());
    auto* view = new QWidget;
    view->setObjectName("caller");
    h().navigator().setRoot(view);
    // Flushing puts the new root on screen before any dialog is stacked above it.
    h().flush();
    return view;
  }
  UpdateCheck checkNow() {
    auto updates = h().container().read(updateServiceProvider);
    // If the check yields nothing, the expectation fails and a default-constructed UpdateCheck is
    // returned so the test can still continue.
    std::optional<UpdateCheck> check = test::runTask(updates->check());
    EXPECT_TRUE(check.has_value());
    return check.value_or(UpdateCheck{});
  }
  QCoro::Task<void> offer(QWidget* view, const UpdateCheck& check) {
    // Passing the caller as a QPointer lets the flow see it become null when the view is deleted,
    // which the caller-gone test relies on.
    return UpdateFlow::prompt(*ctx, QPointer<QWidget>(view), check);
  }
  QProgressBar* bar() const { return find<QProgressBar>("progressBar"); }
  // The installer inside the download's own folder (a name that is nowhere when there is none).
  QString target() const {
    // A download lands in a folder matching kivo-update-* under the fixture directory. With none
    // or several such folders the path runs through a folder named none, so QFile::exists on it is
    // false.
    const QStringList folders = QDir(dir.path()).entryList({"kivo-update-*"}, QDir::Dirs);
    return dir.filePath((folders.size() == 1 ? folders[0] : QString("none")) + "/kivo-70.exe");
  }

  std::unique_ptr<AppContext> ctx;
};

// Three notes cases: real text shows the caption and the notes, while a missing or whitespace-only
// value leaves both labels empty. The same view and check are reused, so each offer must end
// before the next one starts.
TEST_F(UpdateFlowTest, TheQuestionNamesTheVersionsAndShowsNotesOnlyWhenThereAreSome) {
  QWidget* view = openWithView();
  UpdateCheck check;
  check.latest.version = "1.2.9";
  check.latest.versionCode = 70;
  check.latest.url = "https://downloads.test/kivo.exe";
  check.currentVersion = "1.2.8";
  // The build number appears in parentheses after the current version in the dialog text, as in
  // "1.2.8 (61)".
  check.currentBuild = 61;
  struct Case {
    std::optional<std::string> notes;
    bool caption;
  };
  for (const Case& c :
       {Case{"Новые серверы.", true}, Case{std::nullopt, false}, Case{"  ", false}}) {
    check.latest.notes = c.notes;
    auto task = offer(view, check);
    ASSERT_TRUE(waitUntil([&] { return topName() == "updateOffer"; }));
    EXPECT_EQ(label("dialogTitle"), "Доступна версия 1.2.9");
    EXPECT_EQ(label("dialogText"), "У вас сейчас 1.2.8 (61).");
    EXPECT_EQ(label("updateNotesCaption"), c.caption ? "Что нового" : "");
    EXPECT_EQ(label("updateNotes"), c.caption ? QString::fromStdString(*c.notes) : QString());
    EXPECT_EQ(top()->findChild<QAbstractButton*>("later")->text(), "Позже");
    EXPECT_EQ(top()->findChild<QAbstractButton*>("update")->text(), "Обновить");
    // Dismissed by Escape: nothing further, and the flow is free again.
    h().press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    EXPECT_EQ(top(), nullptr);
    EXPECT_FALSE(UpdateFlow::isRunning());
  }
  // After all three dismissals, extra virtual time confirms that no delayed download request or
  // installer launch follows.
  h().advance(100ms);
  EXPECT_TRUE(https->requests().empty());
  EXPECT_TRUE(installs->started.empty());
}

TEST_F(UpdateFlowTest, RefusalsAndFailuresEndInTheirMessagesWithNothingInstalled) {
  // Serves the genuine installer bytes plus one extra byte, so the file downloads normally but its
  // digest no longer matches.
  https->on("GET", "/tampered.exe",
            Route::text(200, DevBackend::updateInstaller() + "!", "application/octet-stream"));
  struct Case {
    const char* what;
    std::string path;  // empty: the backend's plain-HTTP address
    bool strangerSigned;
    const char* message;
  };
  // Each case fails at a different stage: signature trust, an insecure address, the digest check,
  // and an HTTP 404 on the download.
  const Case cases[] = {
      {"signed by another key", "/kivo-setup.exe", true, kBadSignature},
      {"plain-http address", "", false, kInsecure},
      {"digest mismatch", "/tampered.exe", false, kMismatch},
      {"404", "/missing.exe", false, kDownloadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The backend is reset and the fixture reopened for every case, because each case publishes
    // its own path and may change the trusted keys.
    backend.reset();
    UpdateSetup setup;
    if (c.strangerSigned) setup.trustedKeys = std::vector<std::string>{strangerKey()};
    QWidget* view = openWithView(setup);
    publishUpdate(c.path);
    auto task = offer(view, checkNow());
    ASSERT_TRUE(waitUntil([&] { return topName() == "updateOffer"; }));
    pressInTop("update");
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    h().flush();
    EXPECT_EQ(message(), c.message);
    EXPECT_TRUE(h().navigator().messages().isError());
    EXPECT_EQ(top(), nullptr);
    EXPECT_FALSE(UpdateFlow::isRunning());
    EXPECT_TRUE(installs->started.empty());
    // No installer is left at the target path after any refusal. On a digest mismatch the partly
    // written .part file must be removed as well.
    EXPECT_FALSE(QFile::exists(target()));
    if (c.message == kMismatch) {
      EXPECT_FALSE(QFile::exists(target() + ".part"));
    }
    // The message bar hides after 4 s of the time source.
    h().advance(4s);
    EXPECT_EQ(message(), "");
  }
}

// A chunked response carries no announced size, and its 600 ms delay keeps the progress dialog
// open long enough to inspect.
TEST_F(UpdateFlowTest, AnUnannouncedSizeShowsTheMovingBarAndZeroPercentUntilTheEnd) {
  Route unsized = Route::text(200, DevBackend::updateInstaller(), "application/octet-stream");
  unsized.chunked = true;
  unsized.delay = 600ms;
  https->on("GET", "/unsized.exe", unsized);
  QWidget* view = openWithView();
  publishUpdate("/unsized.exe");
  auto task = offer(view, checkNow());
  ASSERT_TRUE(waitUntil([&] { return topName() == "updateOffer"; }));
  pressInTop("update");
  ASSERT_TRUE(waitUntil([&] { return topName() == "progressDialog"; }));
  // The progress dialog is not dismissible, so the download cannot be abandoned from the UI once
  // it starts.
  EXPECT_FALSE(top()->isDismissible());
  EXPECT_EQ(label("progressTitle"), "Скачиваю обновление");
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(bar()->minimum(), 0);
  EXPECT_EQ(bar()->maximum(), 0);  // running without a value
  EXPECT_EQ(label("progressPercent"), "0%");
  // The spy is attached after the dialog appears, so the zero count at 163 shows the bar never
  // received a value for the whole download.
  QSignalSpy values(bar(), &QProgressBar::valueChanged);
  // Neither Escape nor the scrim closes it.
  h().press(Qt::Key_Escape);
  EXPECT_EQ(topName(), "progressDialog");

  // Once the download ends, the installer is launched from the target path with silent,
  // non-cancellable switches, and the progress dialog is gone.
  ASSERT_TRUE(waitUntil([&] { return !installs->started.empty(); }));
  EXPECT_EQ(values.count(), 0);
  EXPECT_EQ(installs->started[0].first, target());
  EXPECT_EQ(installs->started[0].second, (QStringList{"/SILENT", "/NOCANCEL"}));
  EXPECT_EQ(top(), nullptr);
  h().advance(400ms);
  // The flow's task completes only after the installer's exit code has been recorded.
  EXPECT_EQ(installs->exits, std::vector<int>{0});
  ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
}

// progressFraction divides received by total and clamps the result to 0..1, giving no value when
// total is zero or negative. For example, 50/200 gives 0.25, 150/100 clamps to 1.0 and -5/100
// clamps to 0.0.
TEST_F(UpdateFlowTest, ProgressIsAFractionOfTheAnnouncedSizeClampedToTheWhole) {
  struct Case {
    int64_t received, total;
    std::optional<double> fraction;
  };
  const Case cases[] = {{0, 100, 0.0},         {50, 200, 0.25}, {100, 100, 1.0},
                        {150, 100, 1.0},       {-5, 100, 0.0},  {10, 0, std::nullopt},
                        {10, -1, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateFlow::progressFraction(c.received, c.total), c.fraction)
        << c.received << "/" << c.total;
  }

  openWithView();
  // The progress dialog helpers are driven directly, without a download, to check how fractions
  // are shown.
  std::unique_ptr<ProgressDialog> dialog = UpdateFlow::_openProgress(h().overlays());
  h().flush();
  // The percentage is rounded to the nearest whole number: 0.424 shows 42% and 0.425 shows 43%.
  // Only a fraction of exactly 0 switches the bar to the moving mode (maximum 0); 0.004 shows 0%
  // but keeps a determinate bar.
  const std::pair<double, QString> shown[] = {
      {0.004, "0%"}, {0.424, "42%"}, {0.425, "43%"}, {1.0, "100%"}, {0.0, "0%"}};
  for (const auto& [fraction, text] : shown) {
    UpdateFlow::_showProgress(*dialog, fraction);
    EXPECT_EQ(dialog->percent()->text(), text) << fraction;
    EXPECT_EQ(dialog->bar()->maximum() == 0, fraction == 0) << fraction;
  }
}

// While a flow is running, whether asking or downloading, further offers finish at once and add no
// overlay. After the flow ends, an offer asks again.
TEST_F(UpdateFlowTest, ASecondOfferWhileOneRunsShowsNothing) {
  Route slow = Route::text(200, DevBackend::updateInstaller(), "application/octet-stream");
  slow.delay = 700ms;
  https->on("GET", "/slow.exe", slow);
  QWidget* view = openWithView();
  publishUpdate("/slow.exe");
  const UpdateCheck check = checkNow();
  auto first = offer(view, check);
  ASSERT_TRUE(waitUntil([&] { return topName() == "updateOffer"; }));
  EXPECT_TRUE(UpdateFlow::isRunning());

  // While the question is open (a push message, the news card)...
  auto whileAsking = offer(view, check);
  h().flush();
  // The second offer returned immediately, and the overlay count of 1 shows no second question was
  // stacked.
  EXPECT_TRUE(whileAsking.isReady());
  EXPECT_EQ(h().overlays().count(), 1);

  // ...and while the download runs.
  pressInTop("update");
  ASSERT_TRUE(waitUntil([&] { return topName() == "progressDialog"; }));
  auto whileDownloading = offer(view, check);
  h().flush();
  EXPECT_TRUE(whileDownloading.isReady());
  EXPECT_EQ(h().overlays().count(), 1);
  EXPECT_EQ(topName(), "progressDialog");

  ASSERT_TRUE(waitUntil([&] { return !installs->started.empty(); }));
  h().advance(400ms);
  ASSERT_TRUE(waitUntil([&] { return first.isReady(); }));
  EXPECT_EQ(installs->started.size(), 1u);
  // The ignored offers neither launched a second installer nor fetched the file a second time.
  EXPECT_EQ(https->requestsTo("/slow.exe").size(), 1u);
  EXPECT_FALSE(UpdateFlow::isRunning());

  // Once it ended, the next offer asks again.
  auto later = offer(view, check);
  ASSERT_TRUE(waitUntil([&] { return topName() == "updateOffer"; }));
  pressInTop("later");
  ASSERT_TRUE(waitUntil([&] { return later.isReady(); }));
}

// When the caller goes away during the download, the progress dialog goes with it. The download
// still runs to its end, but nothing is installed and no message is shown.
TEST_F(UpdateFlowTest, TheDialogGoesWithItsCallerAndNothingIsInstalled) {
  Route slow = Route::text(200, DevBackend::updateInstaller(), "application/octet-stream");
  slow.delay = 500ms;
  https->on("GET", "/slow.exe", slow);
  // Replaced at the bottom of the stack (deleted later), or deleted outright.
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "deleted");
    // Requests are cleared per iteration so that the count of one at 265 covers only this
    // iteration.
    https->clearRequests();
    QWidget* view = openWithView();
    publishUpdate("/slow.exe");
    auto task = offer(view, checkNow());
    ASSERT_TRUE(waitUntil([&] { return topName() == "updateOffer"; }));
    pressInTop("update");
    ASSERT_TRUE(waitUntil([&] { return topName() == "progressDialog"; }));

    QPointer<QWidget> caller(view);
    if (replaced) {
      // Replacing the root deletes the old view through the event loop; the flush at 258 lets that
      // happen, so the QPointer becomes null.
      h().navigator().setRoot(new QWidget);
    } else {
      delete view;
    }
    h().flush();
    ASSERT_TRUE(caller.isNull());
    EXPECT_EQ(top(), nullptr);
    // The download still ends (the flow stays the only one until then); nothing follows it.
    EXPECT_TRUE(UpdateFlow::isRunning());
    // isRunning stays true until the task completes, so another offer cannot start in the
    // meantime.
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    h().advance(1s);
    EXPECT_EQ(https->requestsTo("/slow.exe").size(), 1u);
    EXPECT_TRUE(installs->started.empty());
    EXPECT_EQ(message(), "");
    EXPECT_FALSE(UpdateFlow::isRunning());
  }
}

// The start hook reports failure. The attempt is still recorded in installs->started, no exit is
// ever recorded, an error message appears, and the downloaded installer stays at the target path.
TEST_F(UpdateFlowTest, AnInstallerThatCannotStartIsReported) {
  UpdateSetup setup;
  setup.start = [](const QString&, const QStringList&) { return false; };
  QWidget* view = openWithView(setup);
  publishUpdate();
  auto task = offer(view, checkNow());
  ASSERT_TRUE(waitUntil([&] { return topName() == "updateOffer"; }));
  pressInTop("update");
  ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
  h().flush();
  EXPECT_EQ(installs->started.size(), 1u);
  EXPECT_TRUE(installs->exits.empty());
  EXPECT_EQ(message(), "Не удалось запустить установку");
  EXPECT_TRUE(QFile::exists(target()));
}

}  // namespace
}  // namespace kivo::settingstest
