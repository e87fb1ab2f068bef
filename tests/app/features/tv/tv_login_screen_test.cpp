/*
 * Drives the TV sign-in screen against the harness's scripted TV routes. The screen requests a
 * nonce from the start route, draws it as a QR code and polls the poll route for it on a 3-second
 * tick of the fake clock. Before opening the screen, tests set the script so that start or poll
 * fails, answers late or confirms. They then advance the clock and check which nonces were started
 * and polled. Unless a nonce is queued, nonces are "n1", "n2"… in start order, so the start count
 * tells which code should be on screen. The last tests cover the password page, its layout at
 * small window sizes and how it is drawn.
 */
#include <QImage>
#include <QLineEdit>

#include <qrencode.h>

#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/qr_view.h"
#include "app/features/tv/tv_login_screen.h"
#include "tests/app/features/tv/tv_harness.h"

namespace kivo::tvtest {
namespace {

using std::chrono::seconds;

class TvLogin : public TvHarness {
 protected:
  // Opens the TV-sized window and sets a new login screen as the root. The screen asks for its
  // first code as soon as it opens, so any script changes must come before this call.
  TvLoginScreen* open() {
    openTvWindow();
    auto* screen = setRoot(new TvLoginScreen(*ctx));
    return screen;
  }
  // True once the given nonce is on screen and no request is still loading.
  bool showsCode(TvLoginScreen* screen, const std::string& nonce) {
    return waitFor([&] { return screen->nonce() == nonce && !screen->isLoading(); });
  }
  // Lets polls in flight finish, so the next tick is not skipped.
  void settle() { QTest::qWait(60); }
  // Each step moves the fake clock by one 3000 ms poll tick and then settles, so 90 steps equal
  // 270 s.
  void advanceTicks(int seconds3) {
    for (int i = 0; i < seconds3; ++i) {
      clock.advance(std::chrono::milliseconds(3000));
      settle();
    }
  }
};

TEST_F(TvLogin, CodeIsRenewedAtTheFirstTickAfter270Seconds) {
  TvLoginScreen* screen = open();
  ASSERT_TRUE(showsCode(screen, "n1"));
  EXPECT_TRUE(screen->isPolling());
  // At exactly 270 s the code has not been replaced yet; only the next tick replaces it.
  advanceTicks(90);  // 270 s: still the first code, polled
  EXPECT_EQ(screen->nonce(), std::optional<std::string>("n1"));
  EXPECT_EQ(starts(), 1);
  EXPECT_FALSE(polled().empty());
  EXPECT_EQ(polled().back(), "n1");

  // 273 s is the first tick after 270 s, so start is called a second time and the default nonce
  // becomes "n2".
  advanceTicks(1);  // 273 s: a new code
  ASSERT_TRUE(showsCode(screen, "n2"));
  EXPECT_EQ(starts(), 2);
  // "n2" has not had a tick of its own yet, so every recorded poll belongs to n1.
  for (const auto& nonce : polled()) EXPECT_EQ(nonce, "n1");
}

TEST_F(TvLogin, FailedPollFetchesANewCodeWithoutAMessage) {
  // The script treats any status other than 200 or 202 as a refusal; 400 is used here.
  tvScript().with([](TvScript& t) { return t.pollStatus["n1"] = 400; });
  TvLoginScreen* screen = open();
  ASSERT_TRUE(showsCode(screen, "n1"));
  advanceTicks(1);
  ASSERT_TRUE(showsCode(screen, "n2"));
  // A refused poll leads silently to a new start instead of showing an error.
  EXPECT_FALSE(screen->error().has_value());
  EXPECT_TRUE(shown("tvQrBox"));
  // Exactly one poll: n1 was polled once and refused, and n2 has not reached a tick yet.
  EXPECT_EQ(polled(), std::vector<std::string>{"n1"});
}

TEST_F(TvLogin, FailedStartShowsItsTextAndDoesNotPollUntilRefresh) {
  // The start route answers 503 with this detail, and the screen shows that detail as its error
  // text.
  tvScript().with([](TvScript& t) {
    t.startStatus = 503;
    t.startDetail = "Вход по QR временно недоступен";
    return 0;
  });
  TvLoginScreen* screen = open();
  ASSERT_TRUE(waitFor([&] { return screen->error().has_value(); }));
  EXPECT_EQ(text("tvQrError"), "Вход по QR временно недоступен");
  EXPECT_FALSE(screen->isPolling());
  // Twenty ticks (60 s) pass with no code; nothing is polled and start is not retried on its own.
  advanceTicks(20);
  EXPECT_TRUE(polled().empty());
  EXPECT_EQ(starts(), 1);

  // Start works again before refresh is pressed with the remote's Return key on the focused
  // button.
  tvScript().with([](TvScript& t) { return t.startStatus = 200; });
  EXPECT_EQ(focused(), "tvRefreshCode");  // it holds the focus from the start
  key(Qt::Key_Return);
  // The second start has no queued nonce, so it gets the default "n2".
  ASSERT_TRUE(showsCode(screen, "n2"));
  advanceTicks(1);
  ASSERT_TRUE(waitFor([&] { return !polled().empty(); }));
  EXPECT_EQ(polled(), std::vector<std::string>{"n2"});
}

TEST_F(TvLogin, RefreshWhileACodeIsShownPollsOnlyTheNewCode) {
  TvLoginScreen* screen = open();
  ASSERT_TRUE(showsCode(screen, "n1"));
  click("tvRefreshCode");
  // Two presses bring starts to 3 (n1 plus two more). Because the two requests race, either n2 or
  // n3 may end up shown; the test only requires that it is not n1 and that polls go only to it.
  click("tvRefreshCode");  // a second press while the code is requested: one code, one timer
  ASSERT_TRUE(waitFor([&] { return starts() == 3 && !screen->isLoading(); }))
      << starts() << " " << screen->nonce().value_or("-");
  // The two starts may reach the backend in either order; the code shown is the last press's.
  const std::string shownCode = screen->nonce().value_or("-");
  EXPECT_NE(shownCode, "n1");
  advanceTicks(2);
  ASSERT_TRUE(waitFor([&] { return !polled().empty(); }));
  for (const auto& nonce : polled()) EXPECT_EQ(nonce, shownCode);
}

TEST_F(TvLogin, LateFailureOfAReplacedCodeKeepsTheFreshOne) {
  // The poll of n1 is refused, but only after 400 ms of real time, so the refusal arrives after
  // the refresh has already shown n2.
  tvScript().with([](TvScript& t) {
    t.pollStatus["n1"] = 400;
    t.pollDelayMs = 400;
    return 0;
  });
  TvLoginScreen* screen = open();
  ASSERT_TRUE(showsCode(screen, "n1"));
  clock.advance(std::chrono::milliseconds(3000));  // the poll of n1 goes out and hangs
  ASSERT_TRUE(waitFor([&] { return !polled().empty(); }));
  click("tvRefreshCode");
  ASSERT_TRUE(showsCode(screen, "n2"));
  // 600 ms exceeds the 400 ms poll delay, so the late refusal of n1 has arrived.
  QTest::qWait(600);  // the refused poll of n1 has come back by now
  EXPECT_EQ(screen->nonce(), std::optional<std::string>("n2"));
  // Two starts only: the late refusal of a replaced code must not trigger a third one.
  EXPECT_EQ(starts(), 2);
}

TEST_F(TvLogin, DrawnCodeIsQrencodesOwnForThePayload) {
  TvLoginScreen* screen = open();
  ASSERT_TRUE(showsCode(screen, "n1"));
  QrView* view = screen->qrView();
  ASSERT_TRUE(view->hasCode());
  // Encodes the same payload with libqrencode at automatic version (0) and the lowest error level
  // to get a reference grid.
  const QByteArray payload = "KIVO-TV:n1";
  // unique_ptr with QRcode_free as its deleter, so the code is freed on every ASSERT exit path.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(int(payload.size()), reinterpret_cast<const unsigned char*>(payload.data()),
                        0, QR_ECLEVEL_L),
      &QRcode_free);
  ASSERT_NE(code, nullptr);
  const QImage image = view->grab().toImage();
  const QRect area = view->codeArea();
  const int module = view->modulePixels();
  ASSERT_EQ(area.width(), code->width * module);
  // Converts widget coordinates to pixels of the grabbed image, which is larger than the widget
  // when the device pixel ratio is above 1.
  const double scale = image.width() / double(view->width());
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // Samples the centre of each module to stay away from edges; for example, with 8-pixel
      // modules, column 2 is sampled at area.left() + 20.
      const QPoint centre(int((area.left() + x * module + module / 2) * scale),
                          int((area.top() + y * module + module / 2) * scale));
      const bool dark = qGray(image.pixel(centre)) < 128;
      // qrencode sets the lowest bit of each module byte when the module is dark.
      ASSERT_EQ(dark, (code->data[y * code->width + x] & 1) != 0) << x << "," << y;
    }
  }
  // The quiet zone around the modules is white.
  const QPoint corner(int((area.left() - module) * scale), int((area.top() - module) * scale));
  EXPECT_GT(qGray(image.pixel(corner)), 200);
}

TEST_F(TvLogin, OversizedCodeShowsTheNoCodeState) {
  tvScript().with([](TvScript& t) {
    // A 4000-character nonce is more than a QR code can hold at any version, so nothing can be
    // drawn.
    t.nonces.push_back(std::string(4000, 'x'));
    return 0;
  });
  TvLoginScreen* screen = open();
  ASSERT_TRUE(waitFor([&] { return screen->nonce().has_value(); }));
  EXPECT_FALSE(screen->qrView()->hasCode());
  EXPECT_TRUE(shown("tvQrNoCode"));
  EXPECT_EQ(text("tvQrError"), "Нет кода");
}

TEST_F(TvLogin, ConfirmedCodeSignsInOnceAndStopsPolling) {
  // n1 is confirmed on its first poll, and the script answers with the token "tv-token-n1".
  tvScript().with([](TvScript& t) { return t.pollStatus["n1"] = 200; });
  TvLoginScreen* screen = open();
  ASSERT_TRUE(showsCode(screen, "n1"));
  advanceTicks(1);
  ASSERT_TRUE(waitFor([&] { return container->read(authProvider); }));
  EXPECT_EQ(tokens->token(), std::optional<std::string>("tv-token-n1"));
  EXPECT_FALSE(screen->isPolling());
  // Five more ticks: no new polls and no new starts after sign-in.
  advanceTicks(5);
  EXPECT_EQ(polled().size(), 1u);
  EXPECT_EQ(starts(), 1);
}

TEST_F(TvLogin, PasswordPageClosesOnSignIn) {
  open();
  ASSERT_TRUE(waitFor([&] { return shown("tvRefreshCode"); }));
  key(Qt::Key_Right);
  EXPECT_EQ(focused(), "tvPasswordSignIn");
  key(Qt::Key_Return);
  // Depth 1 means the password page has been pushed over the root.
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
  ASSERT_TRUE(waitFor([&] { return shown("login"); }));
  find<AppTextField>("login")->input()->setText("tv@example.com");
  find<AppTextField>("password")->input()->setText("secret-password");
  click("signIn");
  ASSERT_TRUE(waitFor([&] { return container->read(authProvider); }));
  // After sign-in the page is popped, bringing the depth back to 0.
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 0; }));
}

TEST_F(TvLogin, BothButtonsShowTheirWholeLabelsDownToTheSmallestWindow) {
  open();
  ASSERT_TRUE(waitFor([&] { return shown("tvPasswordSignIn"); }));
  for (const QSize size : {QSize(1280, 720), QSize(1024, 720), QSize(960, 540)}) {
    SCOPED_TRACE(size.width());
    window->resize(size);
    navigator->setGeometry(QRect(QPoint(0, 0), size));
    QTest::qWait(30);
    QWidget* refresh = find<QWidget>("tvRefreshCode");
    QWidget* password = find<QWidget>("tvPasswordSignIn");
    QRect boxes[2];
    int i = 0;
    for (QWidget* button : {refresh, password}) {
      // A width at least equal to the size hint means the label is not cut off.
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
      boxes[i] = QRect(button->mapTo(window.get(), QPoint(0, 0)), button->size());
      EXPECT_TRUE(window->rect().contains(boxes[i])) << button->objectName().toStdString();
      ++i;
    }
    EXPECT_FALSE(boxes[0].intersects(boxes[1]));
    // The remote's arrows still go from one to the other, beside or under it.
    refresh->setFocus(Qt::OtherFocusReason);
    // If the password button's top is below the refresh button's bottom, the two are stacked and
    // Down should move focus; otherwise they sit side by side and Right should.
    QTest::keyClick(refresh, boxes[1].top() > boxes[0].bottom() ? Qt::Key_Down : Qt::Key_Right);
    EXPECT_TRUE(password->hasFocus());
  }
}

TEST_F(TvLogin, EscapeClosesThePasswordPage) {
  open();
  ASSERT_TRUE(waitFor([&] { return shown("tvPasswordSignIn"); }));
  click("tvPasswordSignIn");
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
  QTest::keyClick(find<QWidget>("tvPasswordPage"), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 0; }));
}

TEST_F(TvLogin, ThePasswordPagesGlowRunsOnUnderTheBackArrow) {
  open();
  ASSERT_TRUE(waitFor([&] { return shown("tvPasswordSignIn"); }));
  click("tvPasswordSignIn");
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
  auto* page = find<QWidget>("tvPasswordPage");
  ASSERT_NE(page, nullptr);
  QTest::qWait(20);
  // RGB32 gives opaque pixels, so pixelColor compares colours without alpha.
  const QImage image = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Down a column through the top-right glow: no step where the top bar ends.
  const int x = image.width() - 120;
  int largestStep = 0;
  // Compares each row with the one above it down to row 119; any channel jump above 3 would be a
  // visible seam where the top bar ends.
  for (int y = 1; y < 120; ++y) {
    const QColor a = image.pixelColor(x, y - 1);
    const QColor b = image.pixelColor(x, y);
    largestStep = std::max({largestStep, std::abs(a.red() - b.red()),
                            std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
  }
  EXPECT_LE(largestStep, 3);
  // And the glow is there at the top, as on the sign-in screen.
  const QColor top = image.pixelColor(x, 4);
  // At row 4, blue must exceed green by more than 12.
  EXPECT_GT(top.blue(), top.green() + 12) << top.name().toStdString();
  // The back arrow still stands over it and closes the page.
  click("back");
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 0; }));
}

}  // namespace
}  // namespace kivo::tvtest
