// The whole road through the client: sign in, open the support tab from the shell, read the
// replies in the chat, send a message and a picture, watch the operator type and answer, and
// see the shell's badge and the tab's card follow.

#include <QImageWriter>
#include <QLineEdit>

#include "app/core/base/child_lookup.h"
#include "app/core/state/time_source.h"
#include "app/core/widgets/app_text_field.h"
#include "app/features/shell/shell_bars.h"
#include "app/kivo_app.h"
#include "tests/app/features/support/chat_fixture.h"
#include "tests/support/qt_test_support.h"

namespace kivo::supporttest {
namespace {

template <class T = QWidget>
T* findIn(const QWidget& root, const char* name) {
  for (T* w : childrenOf<T>(&root, QString::fromLatin1(name))) {
    if (w->isVisible()) return w;
  }
  return nullptr;
}

void click(const QWidget& root, const char* name) {
  auto* button = findIn<QAbstractButton>(root, name);
  ASSERT_NE(button, nullptr) << name;
  ASSERT_TRUE(button->isEnabled()) << name;
  button->click();
}

TEST(SupportEndToEnd, SignInChatWithTheOperatorAndSeeTheCountsFollow) {
  // The operator answers only when the test says so, never while the messages are counted.
  test::SignedInBackend backend(std::chrono::hours(1));
  VirtualTimeSource time(QDateTime::currentDateTime());
  TimeSource::setCurrent(&time);
  engine::testing::FakeEngine engine;
  std::vector<Override> overrides = backend.profile->overrides();
  overrides.push_back(isTvProvider.overrideWithValue(false));
  Container container(std::move(overrides));
  test::runTask(container.notifier(onboardingDoneProvider).complete());
  {
    KivoApp app(container, engine.desktop());
    app.resize(400, 720);
    app.show();
    ASSERT_TRUE(waitUntil([&] { return findIn<AppTextField>(app, "login") != nullptr; }));
    findIn<AppTextField>(app, "login")->input()->setText("active");
    findIn<AppTextField>(app, "password")->input()->setText("active123");
    click(app, "signIn");
    ASSERT_TRUE(waitUntil([&] { return app.shownScreen() == RootScreen::mainShell; }, 10s));

    // Two replies are waiting: the shell's badge and the tab's card say so.
    auto badge = [&] { return app.findChild<ShellNavButton*>("navTab_3")->badge(); };
    ASSERT_TRUE(
        waitUntil([&] { return findIn<ShellNavButton>(app, "navTab_3") && badge() == "2"; }));
    click(app, "navTab_3");
    ASSERT_TRUE(waitUntil([&] { return findIn(app, "replyCard") != nullptr; }));
    click(app, "openChat");
    ASSERT_TRUE(waitUntil([&] {
      auto* chat = findIn<SupportChatScreen>(app, "SupportChatScreen");
      return chat && !chat->messages().empty();
    }));
    QPointer<SupportChatScreen> chat = findIn<SupportChatScreen>(app, "SupportChatScreen");
    ASSERT_TRUE(waitUntil([&] { return badge().isEmpty(); })) << "reading marks the replies read";

    // A message and a picture.
    const size_t before = chat->messages().size();
    findIn<QPlainTextEdit>(app, "composerInput")->insertPlainText("Не открывается сайт");
    click(app, "send");
    ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
    QImage shot(800, 600, QImage::Format_RGB32);
    shot.fill(Qt::darkCyan);
    const QString path = backend.profile->dir.filePath("screenshot.png");
    ASSERT_TRUE(QImageWriter(path, "png").write(shot));
    engine.filePicker->nextImage = path.toStdString();
    click(app, "attach");
    ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
    ASSERT_EQ(chat->messages().size(), before + 2);

    // The operator types, then answers both.
    time.advance(SupportChatScreen::kTypingInterval);
    ASSERT_TRUE(waitUntil([&] { return chat->operatorTyping(); }));
    EXPECT_TRUE(findIn(app, "typingLine") != nullptr);
    EXPECT_TRUE(findIn(app, "typingBubble") != nullptr);
    ASSERT_EQ(backend.backend->answerSupportNow(), 2u);
    time.advance(SupportChatScreen::kPollInterval);
    ASSERT_TRUE(
        waitUntil([&] { return chat->messages().size() == before + 4 && !chat->isPolling(); }));
    EXPECT_FALSE(chat->messages().back().fromUser());
    EXPECT_EQ(chat->messages().back().body, "Спасибо, картинку получили.");
    time.advance(SupportChatScreen::kTypingInterval);
    ASSERT_TRUE(waitUntil([&] { return !chat->operatorTyping(); }));
    EXPECT_TRUE(chat->messages()[before].readByAdmin) << "the operator has read the message";

    // Back on the tab: nothing unread, so the help card and no badge.
    click(app, "back");
    ASSERT_TRUE(waitUntil([&] { return findIn(app, "helpCard") != nullptr; }));
    EXPECT_EQ(badge(), "");
  }
  TimeSource::setCurrent(nullptr);
}

}  // namespace
}  // namespace kivo::supporttest
