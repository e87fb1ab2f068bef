// The support chat page against the dev backend: poll cadence, single-flight polls and late
// answers, scrolling, edits, replies, pictures, failures and closing mid-send.

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include <httplib.h>

#include "app/core/http/http_client.h"
#include "app/core/providers/providers.h"
#include "app/core/state/time_source.h"
#include "app/core/widgets/elided_label.h"
#include "app/features/support/bubble.h"
#include "app/features/support/chat_image.h"
#include "app/features/support/chat_list.h"
#include "app/features/support/circle_button.h"
#include "tests/app/features/support/chat_fixture.h"
#include "tests/support/screen/focus_probe.h"

namespace kivo::supporttest {
namespace {

using support_chat::Bubble;
using support_chat::ChatList;
using support_chat::CircleButton;

// The two routes whose requests the tests count by method: GET polls and POST or PATCH sends on
// messages, and GET and POST on typing.
const std::string kMessages = "/api/support/messages";
const std::string kTyping = "/api/support/typing";

class Chat : public ChatFixture {};

// Opening loads messages once and asks nothing about typing. After each virtual second the loads
// must total 1 + second / 4 and the typing queries second / 3, both rounded down: at 7 s that is 2
// loads and 2 typing queries. The wait also needs no request in flight, since a poll still waiting
// makes the page skip its next tick.
TEST_F(Chat, PollsEveryFourSecondsAndAsksForTypingEveryThree) {
  openChat();
  EXPECT_EQ(count("GET", kMessages), 1u);
  EXPECT_EQ(count("GET", kTyping), 0u);
  for (int second = 1; second <= 12; ++second) {
    h->advance(1s);
    // Each answer is in before the clock moves on: a poll still waiting skips its next tick.
    ASSERT_TRUE(waitUntil([&] {
      return count("GET", kMessages) == 1u + second / 4 && count("GET", kTyping) == second / 3u &&
             http::requestsInFlight() == 0;
    })) << "at "
        << second << " s";
  }
  // Typing steadily reports once at once, then at most once in 3 s.
  for (int i = 0; i < 10; ++i) {
    type("a");
    h->advance(500ms);
  }
  ASSERT_TRUE(waitUntil([&] { return count("POST", kTyping) == 2u; }));
  // Ten keystrokes 500 ms apart span 5 s of virtual time; this short real wait gives any third
  // report the chance to arrive before the count is taken again.
  QTest::qWait(50);
  EXPECT_EQ(count("POST", kTyping), 2u) << "keystrokes over 5 s report at 0 s and 3.5 s";
}

// The fault delays only the next GET, by 1500 ms of real time, while the virtual clock runs on.
// The two further ticks come while that poll is out, so neither of them sends a request.
TEST_F(Chat, ASlowPollGetsNoSecondRequestAndItsLateAnswerIsDropped) {
  openChat();
  const size_t before = chat->messages().size();
  backend.backend->setFault(kMessages, devbackend::Fault::delayed(1500ms).on("GET").once());
  h->advance(4s);  // the slow poll leaves; it answers with the conversation as it is now
  ASSERT_TRUE(waitUntil([&] { return count("GET", kMessages) == 2u; }));
  h->advance(4s);
  h->advance(4s);
  QTest::qWait(100);
  EXPECT_EQ(count("GET", kMessages), 2u) << "ticks while the poll runs are skipped";

  // The message goes out while the delayed poll may still be waiting; the send adds it to the list
  // and then reloads, which is the third GET.
  type("Сообщение во время медленного опроса");
  ASSERT_TRUE(h->click("send"));
  ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
  ASSERT_EQ(chat->messages().size(), before + 1);
  ASSERT_TRUE(waitUntil([&] { return count("GET", kMessages) == 3u; }));  // the reload
  // The late answer of the slow poll is in.
  ASSERT_TRUE(waitUntil([] { return http::requestsInFlight() == 0; }));
  h->flush();
  // Whatever the late answer brings, the message at the old end of the list must still be the one
  // just sent.
  ASSERT_GE(chat->messages().size(), before + 1);
  EXPECT_EQ(chat->messages()[before].body, "Сообщение во время медленного опроса")
      << "the answer from before the send must not drop the message just sent";
}

// The first load must leave the list at its newest end. A second client, signed in as the same
// user, posts through the backend's HTTP port, and the scripted operator answers at once. A new
// message then scrolls into view when the view sits 100 px above the bottom, and leaves the view
// alone when it sits at the top.
TEST_F(Chat, NewMessagesScrollIntoViewNearTheBottomAndStayPutFarFromIt) {
  openChat();
  ChatList* list = chat->list();
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
  h->flush();
  EXPECT_EQ(list->distanceFromBottom(), 0) << "the first load shows the newest end";

  // Another device of the same user writes; the operator answers too.
  httplib::Client other("127.0.0.1", backend.backend->port());
  const httplib::Headers bearer = {
      {"Authorization", "Bearer " + backend.backend->signIn("active")}};
  // Posts a message as the same user from outside the app, as another device would, and fails the
  // test unless the backend answers 200.
  auto postFromElsewhere = [&](const char* body) {
    auto r = other.Post("/api/support/messages", bearer, nlohmann::json({{"body", body}}).dump(),
                        "application/json");
    ASSERT_TRUE(r && r->status == 200);
  };

  bar->setValue(bar->maximum() - 100);  // within 120 px of the newest message
  size_t shown = chat->messages().size();
  postFromElsewhere("С телефона");
  backend.backend->answerSupportNow();  // answered, and no longer typing, before the next checks
  h->advance(4s);
  ASSERT_TRUE(waitUntil([&] { return chat->messages().size() > shown; }));
  ASSERT_TRUE(h->waitFor([&] { return list->distanceFromBottom() == 0; }))
      << list->distanceFromBottom() << " of " << bar->maximum();

  bar->setValue(0);  // far away, reading old messages
  shown = chat->messages().size();
  postFromElsewhere("Ещё одно с телефона");
  backend.backend->answerSupportNow();  // the operator answers as well
  h->advance(4s);
  // At least two new messages, the one from elsewhere and the operator's answer, must be in before
  // the position is checked.
  ASSERT_TRUE(waitUntil([&] { return chat->messages().size() >= shown + 2; }));
  h->settle();
  QTest::qWait(50);
  EXPECT_EQ(bar->value(), 0) << "the view stays where the user reads";
}

// Every key here (Menu, Shift+F10, Return, Space), sent to an own bubble, must open the actions
// sheet with its edit row. The bubble must take Tab focus so that the keys can reach it.
TEST_F(Chat, MessageActionsOpenFromTheKeyboardAndOnAHeldPress) {
  openChat();
  const SupportMessage* own = firstOwnText();
  ASSERT_NE(own, nullptr);
  QPointer<Bubble> bubble = chat->list()->bubble(own->id);
  ASSERT_TRUE(bubble);
  const auto closeActions = [&] {
    h->overlays().closeAll();
    h->flush();
    QTest::qWait(10);
    h->flush();
  };
  struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  const Key keys[] = {{Qt::Key_Menu, Qt::NoModifier},
                      {Qt::Key_F10, Qt::ShiftModifier},
                      {Qt::Key_Return, Qt::NoModifier},
                      {Qt::Key_Space, Qt::NoModifier}};
  EXPECT_NE(bubble->focusPolicy() & Qt::TabFocus, 0);
  for (const Key& k : keys) {
    SCOPED_TRACE(k.key);
    QTest::keyClick(bubble.data(), static_cast<Qt::Key>(k.key), k.modifiers);
    h->flush();
    QWidget* sheet = actionsShown();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QAbstractButton*>("edit"), nullptr);
    closeActions();
  }
  // A short click opens nothing; a press held half a second does.
  const QPoint at = bubble->rect().center();
  QTest::mousePress(bubble.data(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(bubble.data(), Qt::LeftButton, {}, at);
  // The wait runs past the hold time after the release, so a hold the release had not cancelled
  // would have opened the sheet by now.
  QTest::qWait(Bubble::kHoldMs + 100);
  h->flush();
  EXPECT_EQ(actionsShown(), nullptr);
  QTest::mousePress(bubble.data(), Qt::LeftButton, {}, at);
  QTest::qWait(Bubble::kHoldMs + 100);
  h->flush();
  EXPECT_NE(actionsShown(), nullptr);
  QTest::mouseRelease(bubble.data(), Qt::LeftButton, {}, at);
  closeActions();
}

// The sheet spans the overlay layer's full width and ends on its last pixel row, with its rows
// standing top to bottom as reply, edit, copy. The first Down arrow focuses the reply row. Return
// takes it, closes the sheet, sets the reply and moves focus to the composer.
TEST_F(Chat, MessageActionsRiseOnASheetAndActOnceItHasClosed) {
  openChat();
  const SupportMessage* own = firstOwnText();
  ASSERT_NE(own, nullptr);
  const int64_t id = own->id;
  chat->_onLongPress(id);
  h->flush();
  QWidget* sheet = actionsShown();
  ASSERT_NE(sheet, nullptr);
  // Along the window's bottom edge, across its width, a row per action in their order.
  const QRect area = sheet->geometry();
  EXPECT_EQ(area.bottom(), h->overlays().height() - 1);
  EXPECT_EQ(area.width(), h->overlays().width());
  std::vector<QString> rows;
  int lastTop = -1;
  for (const char* key : {"reply", "edit", "copy"}) {
    auto* row = sheet->findChild<QAbstractButton*>(QString::fromLatin1(key));
    ASSERT_NE(row, nullptr) << key;
    EXPECT_GT(row->y(), lastTop) << key;
    lastTop = row->y();
    rows.push_back(row->text());
  }
  EXPECT_EQ(rows, (std::vector<QString>{"Ответить", "Изменить", "Копировать"}));
  // The arrows walk the rows; Enter on one takes it: the sheet is gone, then the reply is set.
  h->press(Qt::Key_Down);
  EXPECT_EQ(h->window().focusWidget(), sheet->findChild<QWidget*>("reply"));
  h->press(Qt::Key_Return);
  h->flush();
  EXPECT_EQ(actionsShown(), nullptr);
  EXPECT_EQ(h->overlays().count(), 0);
  EXPECT_EQ(chat->replyToId(), id);
  EXPECT_TRUE(input()->hasFocus());

  // Escape closes the sheet and does nothing else.
  chat->_onLongPress(id);
  h->flush();
  ASSERT_NE(actionsShown(), nullptr);
  h->press(Qt::Key_Escape);
  h->flush();
  EXPECT_EQ(h->overlays().count(), 0);
  // The reply set before is kept, and Escape starts no edit.
  EXPECT_EQ(chat->replyToId(), id);
  EXPECT_FALSE(chat->editingId());
}

// The body holds one 160-character word, far wider than a bubble, and the label may show
// zero-width spaces (U+200B) inside it as break points. The drawn text must fit the label, the
// label the bubble, and the bubble its maximum width. Removing those spaces must give the sent
// body back, which is also what Copy puts on the clipboard.
TEST_F(Chat, ALongWordWrapsInsideItsBubbleAndIsCopiedAsSent) {
  openChat();
  const QString body = "Ссылка: https://example.com/" + QString(160, 'a') + " и всё";
  type(body);
  ASSERT_TRUE(h->click("send"));
  ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
  h->flush();
  ASSERT_FALSE(chat->messages().empty());
  const SupportMessage& sent = chat->messages().back();
  ASSERT_EQ(QString::fromStdString(sent.body), body);
  Bubble* bubble = chat->list()->bubble(sent.id);
  ASSERT_NE(bubble, nullptr);
  auto* label = bubble->findChild<QLabel*>("bubbleBody");
  ASSERT_NE(label, nullptr);
  // Every wrapped line stays inside the label, which stays inside the bubble.
  const QRect box = label->contentsRect();
  const QRect drawn =
      label->fontMetrics().boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft, label->text());
  EXPECT_LE(drawn.width(), box.width());
  EXPECT_LE(label->geometry().right(), bubble->width());
  EXPECT_LE(bubble->width(), bubble->maximumWidth());
  // The breaks draw nothing and leave the short words whole.
  QString shown = label->text();
  EXPECT_TRUE(shown.startsWith("Ссылка: h"));
  EXPECT_TRUE(shown.endsWith(" и всё"));
  EXPECT_EQ(shown.remove(QChar(0x200B)), body);
  choose(sent.id, "copy");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), body);
}

TEST_F(Chat, TheTitleStaysPutWhenTypingShows) {
  openChat();
  auto* typing = chat->findChild<QLabel*>("typingLine");
  ASSERT_NE(typing, nullptr);
  // The title is taken as the first label under the typing line's parent and checked not to be the
  // typing line itself; its position in the window must not move when the typing line appears.
  QLabel* title = typing->parentWidget()->findChildren<QLabel*>().first();
  ASSERT_NE(title, typing);
  h->flush();
  const QPoint before = title->mapTo(&h->window(), QPoint(0, 0));
  typing->show();
  h->flush();
  EXPECT_EQ(title->mapTo(&h->window(), QPoint(0, 0)), before);
}

// Choosing Edit fills the composer with the message's body and switches the placeholder, send icon
// and context bar to editing. The replacement goes out as one PATCH to that message's path and no
// POST, and the same bubble object takes the new body and the edited flag.
TEST_F(Chat, EditingSendsAnEditAndUpdatesTheSameBubble) {
  openChat();
  const SupportMessage* own = firstOwnText();
  ASSERT_NE(own, nullptr);
  const int64_t id = own->id;
  QPointer<Bubble> bubble = chat->list()->bubble(id);
  ASSERT_TRUE(bubble);
  choose(id, "edit");
  EXPECT_EQ(input()->toPlainText(), QString::fromStdString(own->body));
  EXPECT_EQ(input()->placeholderText(), "Изменить сообщение…");
  EXPECT_EQ(h->find<CircleButton>("send")->iconName(), "check");
  EXPECT_TRUE(h->texts().contains("Изменение сообщения"));

  input()->selectAll();
  type("Исправленный текст");
  const size_t posts = count("POST", kMessages);
  ASSERT_TRUE(h->click("send"));
  ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
  EXPECT_EQ(count("PATCH", kMessages + "/" + std::to_string(id)), 1u);
  EXPECT_EQ(count("POST", kMessages), posts) << "an edit is no new message";
  ASSERT_TRUE(bubble) << "the bubble is kept, not rebuilt";
  EXPECT_EQ(chat->list()->bubble(id), bubble.data());
  EXPECT_EQ(bubble->message().body, "Исправленный текст");
  EXPECT_TRUE(bubble->message().edited);
  EXPECT_FALSE(chat->editingId());
  EXPECT_EQ(input()->placeholderText(), "Сообщение");

  // Closing the bar of an edit empties the field.
  choose(id, "edit");
  // Edit has just put the old body back in the composer, so an empty field shows that the close
  // cleared it.
  ASSERT_TRUE(h->click("contextClose"));
  EXPECT_TRUE(input()->toPlainText().isEmpty());
  EXPECT_FALSE(chat->editingId());
}

// A 4000 × 2000 JPEG carrying a text field is picked and attached, giving a message with an
// attachment and no body. The expected stored size of 1600 × 800 keeps the 2:1 shape of the
// picture. Once the picture shows, a reply to it shows the photo label as its context text.
TEST_F(Chat, APictureIsSentScaledWithoutMetadataAndAReplyToItShowsPhoto) {
  openChat();
  QImage photo(4000, 2000, QImage::Format_RGB32);
  photo.fill(QColor(200, 90, 40));
  const QString path = backend.profile->dir.filePath(QStringLiteral("DSC_1234.jpeg"));
  {
    QImageWriter writer(path, "jpeg");
    writer.setText(QStringLiteral("Description"), QStringLiteral("home 55.75N 37.61E"));
    ASSERT_TRUE(writer.write(photo));
  }
  h->engine().filePicker->nextImage = path.toStdString();
  const size_t before = chat->messages().size();
  ASSERT_TRUE(h->click("attach"));
  ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
  ASSERT_EQ(chat->messages().size(), before + 1);
  const SupportMessage sent = chat->messages().back();
  ASSERT_TRUE(sent.attachmentUrl);
  EXPECT_TRUE(sent.body.empty());

  // What the backend stored: at most 1600 px wide, a JPEG, nothing of the original's text.
  const QUrl url(QString::fromStdString(*sent.attachmentUrl));
  httplib::Client client("127.0.0.1", url.port());
  auto stored = client.Get(url.path().toStdString());
  ASSERT_TRUE(stored && stored->status == 200);
  const QByteArray bytes = QByteArray::fromStdString(stored->body);
  EXPECT_FALSE(bytes.contains("55.75N"));
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(1600, 800));

  // The reply is chosen only after the picture has been shown in its bubble.
  ASSERT_TRUE(waitUntil([&] {
    Bubble* b = chat->list()->bubble(sent.id);
    return b && b->image()->state() == support_chat::ChatImage::State::shown;
  }));
  choose(sent.id, "reply");
  EXPECT_EQ(chat->replyToId(), sent.id);
  EXPECT_TRUE(h->texts().contains("Ответ на сообщение"));
  EXPECT_EQ(h->find<ElidedLabel>("contextText")->text(), "📷 Фото");
}

// A file one byte over ImageLoader::kMaxBytes must be refused with the size message and never
// uploaded. Its bytes are only the zeros that resize writes, so the refusal expected is the size
// one.
TEST_F(Chat, AnOversizedPictureIsRefusedBeforeUpload) {
  openChat();
  const QString path = backend.profile->dir.filePath(QStringLiteral("huge.png"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(ImageLoader::kMaxBytes + 1));
  }
  h->engine().filePicker->nextImage = path.toStdString();
  ASSERT_TRUE(h->click("attach"));
  ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
  EXPECT_TRUE(messageBarShows("Файл слишком большой: можно прикрепить картинку до 10 МБ"));
  EXPECT_EQ(count("POST", "/api/support/upload"), 0u);
}

// When the picker refuses the file, its own refusal text is shown, no send starts and nothing is
// uploaded.
TEST_F(Chat, AFileThePickerRefusesShowsItsTextAndSendsNothing) {
  openChat();
  h->engine().filePicker->refusal = "Файлы из сетевых папок прикрепить нельзя";
  ASSERT_TRUE(h->click("attach"));
  EXPECT_TRUE(messageBarShows("Файлы из сетевых папок прикрепить нельзя"));
  EXPECT_FALSE(chat->isSending());
  EXPECT_EQ(count("POST", "/api/support/upload"), 0u);
}

// The reply target is set to the first message before the POST is made to fail. After the failure
// both the typed text and that reply target are still in place for another try.
TEST_F(Chat, AFailedSendKeepsTheTextAndTheReply) {
  openChat();
  const int64_t answerTo = chat->messages().front().id;
  choose(answerTo, "reply");
  backend.backend->setFault(
      kMessages, devbackend::Fault::error(500, "Не удалось отправить сообщение").on("POST"));
  type("Важный текст");
  ASSERT_TRUE(h->click("send"));
  ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
  EXPECT_TRUE(messageBarShows("Не удалось отправить сообщение"));
  EXPECT_EQ(input()->toPlainText(), "Важный текст");
  EXPECT_EQ(chat->replyToId(), answerTo);
}

// Only the GET fails here: the POST succeeds and the reload after it does not. The page must treat
// the send as done, show the new message last and empty the field, with no error bar.
TEST_F(Chat, AFailedReloadAfterASuccessfulSendIsNoFailedSend) {
  openChat();
  backend.backend->setFault(kMessages,
                            devbackend::Fault::error(503, "Сервис недоступен").on("GET"));
  type("Дошло?");
  ASSERT_TRUE(h->click("send"));
  ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
  EXPECT_FALSE(messageBarShows("Сервис недоступен"));
  EXPECT_EQ(chat->messages().back().body, "Дошло?");
  EXPECT_TRUE(input()->toPlainText().isEmpty());
}

// The chat is opened by hand, since openChat waits for messages or the empty state, and the failed
// load shows neither. The fault fails only the first load, so the next poll, 4 s later, brings the
// messages and shows the list in place of the error.
TEST_F(Chat, AFirstLoadFailureShowsItsTextUntilAPollSucceeds) {
  backend.backend->setFault(kMessages,
                            devbackend::Fault::error(500, "Не удалось загрузить чат").once());
  open();
  AppContext ctx = h->context();
  chat = new SupportChatScreen(ctx);
  h->navigator().push(chat);
  ASSERT_TRUE(waitUntil([&] {
    QWidget* error = h->find("chatError");
    return error && error->isVisible();
  }));
  EXPECT_TRUE(h->texts().contains("Не удалось загрузить чат"));
  h->advance(4s);
  ASSERT_TRUE(waitUntil([&] { return !chat->messages().empty(); }));
  EXPECT_TRUE(chat->list()->isVisible());
}

// The POST is delayed 600 ms so that the page can be popped while the request is out. The counts
// are taken after the pop; once the send has answered, 20 s of virtual time must bring no new load
// and no typing query from the closed page.
TEST_F(Chat, ClosingMidSendEndsEverything) {
  openChat();
  backend.backend->setFault(kMessages, devbackend::Fault::delayed(600ms).on("POST"));
  type("Уже ухожу");
  ASSERT_TRUE(h->click("send"));
  ASSERT_TRUE(chat->isSending());
  h->navigator().pop();
  h->flush();
  EXPECT_FALSE(chat) << "the page is gone";
  const size_t loads = count("GET", kMessages);
  const size_t typing = count("GET", kTyping);
  // The send answers into nothing.
  ASSERT_TRUE(waitUntil([] { return http::requestsInFlight() == 0; }));
  h->advance(20s);
  QTest::qWait(100);
  EXPECT_EQ(count("GET", kMessages), loads);
  EXPECT_EQ(count("GET", kTyping), typing);
}

TEST_F(Chat, BubblesShowTheFocusRingAfterTabOnly) {
  openChat();
  const SupportMessage* own = firstOwnText();
  const auto reply = std::find_if(chat->messages().begin(), chat->messages().end(),
                                  [](const SupportMessage& m) { return !m.fromUser(); });
  ASSERT_NE(own, nullptr);
  ASSERT_NE(reply, chat->messages().end());
  // Both an own bubble and an operator's bubble are probed, since the two kinds are separate cases
  // of the same ring rule.
  for (const SupportMessage* m : {own, &*reply}) {
    EXPECT_EQ(test::FocusProbe::ringFault(chat->list()->bubble(m->id), &h->window()), "")
        << (m->fromUser() ? "own message" : "reply");
  }
}

// The attach and send buttons are reached by Tab: each shows the ring then, and Enter on the
// send button sends as a click does.
TEST_F(Chat, TheComposerButtonsShowTheRingAfterTabAndEnterSends) {
  // Tab from the composer must land on the send button, and Return there posts one message and
  // empties the field as a click would.
  openChat();
  for (const char* name : {"attach", "send"}) {
    QWidget* button = h->find(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(test::FocusProbe::ringFault(button, &h->window()), "") << name;
  }
  const size_t before = count("POST", kMessages);
  type("С клавиатуры");
  QTest::keyClick(input(), Qt::Key_Tab);
  ASSERT_EQ(h->window().focusWidget(), h->find("send"));
  QTest::keyClick(h->window().focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return count("POST", kMessages) == before + 1; }));
  ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
  EXPECT_TRUE(input()->toPlainText().isEmpty());
}

// One paragraph wrapped over several lines and then deleted at once leaves no line break
// behind: the field falls back to its one-line height.
TEST_F(Chat, TheComposerShrinksBackWhenAWrappedParagraphIsDeleted) {
  // Thirty words in one paragraph wrap the field onto more than one line. Select-all and one
  // Backspace must bring it back to the height it had before typing.
  openChat();
  const int oneLine = input()->height();
  type(QString("слово ").repeated(30).trimmed());
  ASSERT_GT(input()->height(), oneLine);
  input()->selectAll();
  QTest::keyClick(input(), Qt::Key_Backspace);
  h->flush();
  EXPECT_TRUE(input()->toPlainText().isEmpty());
  EXPECT_EQ(input()->height(), oneLine);
}

// A click on a picture opens the viewer and nothing more: the press the bubble took as the start
// of a hold ends with that click, so no actions sheet rises over the viewer later.
TEST_F(Chat, AClickOnAPictureOpensTheViewerWithoutTheActions) {
  // The picture is scrolled into view first so that the click lands on it. The viewer replaces the
  // chat as the navigator's top page, and a wait past the hold time shows that the press never
  // grows into a hold that opens the sheet.
  openChat();
  // Finds the first message whose picture has finished loading and is shown.
  const auto shown = std::find_if(chat->messages().begin(), chat->messages().end(), [&](auto& m) {
    Bubble* b = m.attachmentUrl ? chat->list()->bubble(m.id) : nullptr;
    return b && b->image()->state() == support_chat::ChatImage::State::shown;
  });
  ASSERT_NE(shown, chat->messages().end());
  Bubble* bubble = chat->list()->bubble(shown->id);
  chat->list()->ensureWidgetVisible(bubble);
  h->flush();
  QWidget* image = bubble->image();
  QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
  h->flush();
  ASSERT_NE(h->navigator().top(), chat.data()) << "the viewer opened";
  QTest::qWait(Bubble::kHoldMs + 200);
  h->flush();
  EXPECT_EQ(actionsShown(), nullptr);
}

}  // namespace
}  // namespace kivo::supporttest
