/*
 * Exercises the dev backend's support chat: the seeded chat of "active", the simulated operator
 * that types and answers each user message after the fixture's 300 ms operatorDelay, and picture
 * attachments. The operator works on the server's own timer, so awaitMessages polls the message
 * list in real time until the replies arrive. withBody finds a message by its exact text.
 */
#include <thread>

#include "tests/tools/dev_backend/dev_backend_fixture.h"

namespace kivo::devbackendtest {
namespace {

using namespace std::chrono_literals;

// Waits (in real time: the operator runs on the server's own timer) until `count` messages.
std::vector<SupportMessage> awaitMessages(ApiService& api, size_t count) {
  std::vector<SupportMessage> messages;
  // Polls up to 100 times, 50 ms apart, so about 5 s plus request time. It returns the last list
  // even if still short, which lets callers report the actual size.
  for (int i = 0; i < 100; ++i) {
    messages = runTask(api.supportMessages());
    if (messages.size() >= count) break;
    std::this_thread::sleep_for(50ms);
  }
  return messages;
}

// Returns a pointer into the vector for the first exact body match, or nullptr. It is valid only
// while that vector lives.
const SupportMessage* withBody(const std::vector<SupportMessage>& messages,
                               const std::string& body) {
  for (const auto& m : messages) {
    if (m.body == body) return &m;
  }
  return nullptr;
}

// The seeded chat has 9 messages, from more than a year ago up to today, starting with a user
// message. Two support messages are unread.
TEST_F(DevBackendTest, TheSampleChatSpansAYearWithEditsRepliesAndPictures) {
  signInAs("active");
  EXPECT_EQ(runTask(api->supportUnread()), 2);
  std::vector<SupportMessage> messages = runTask(api->supportMessages());
  ASSERT_EQ(messages.size(), 9u);
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_GT(messages.front().createdAt->daysTo(now), 365);
  EXPECT_EQ(messages.back().createdAt->daysTo(now), 0);
  EXPECT_TRUE(messages.front().fromUser());
  EXPECT_FALSE(messages[1].fromUser());

  const SupportMessage* edited = withBody(messages, "Спасибо, помогло!");
  ASSERT_NE(edited, nullptr);
  EXPECT_TRUE(edited->edited);
  const SupportMessage* reply = withBody(messages, "Рады помочь!");
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->replyPreview, "Спасибо, помогло!");
  EXPECT_EQ(reply->replyFromUser, true);
  // The unread count drops from 2 to 0 only because supportMessages was read above.
  EXPECT_EQ(runTask(api->supportUnread()), 0);  // reading marks support's messages read

  struct Picture {
    std::string body;
    int status;
    std::string magic;
  };
  // For each picture message: the status expected when fetching its attachment, and the bytes its
  // body must start with. An empty magic, as in the 404 case, skips the body check.
  const std::vector<Picture> pictures = {
      {"Вот скриншот ошибки", 200, "\x89PNG"},
      {"Так должно выглядеть окно настроек", 200, "\xff\xd8\xff"},
      {"Этот файл уже удалён", 404, ""},
      {"Фото в большом разрешении", 200, "\xff\xd8\xff"}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.body);
    const SupportMessage* m = withBody(messages, p.body);
    ASSERT_TRUE(m && m->attachmentUrl);
    EXPECT_EQ(m->attachmentUrl->rfind(backend.baseUrl() + "/api/support/attachment/", 0), 0u);
    // Attachment URLs are absolute on the backend; fetch passes them through as they are.
    http::Response r = fetch(*m->attachmentUrl);
    EXPECT_EQ(r.status, p.status);
    if (!p.magic.empty()) {
      EXPECT_EQ(r.body.rfind(p.magic, 0), 0u);
    }
  }
  // The high-resolution photo is larger than 10 MiB (10 × 1024 × 1024 bytes).
  EXPECT_GT(fetch(*withBody(messages, "Фото в большом разрешении")->attachmentUrl).body.size(),
            10u * 1024 * 1024);
}

TEST_F(DevBackendTest, TheOperatorTypesThenAnswersEachMessage) {
  signInAs("trial");
  EXPECT_TRUE(runTask(api->supportMessages()).empty());
  // A whitespace-only message is refused. A real one is from the user and not yet read by the
  // admin, and the operator is reported as typing.
  EXPECT_EQ(apiError(api->sendSupportMessage("   ")), "Сообщение пустое");

  SupportMessage sent = runTask(api->sendSupportMessage("Не работает Германия"));
  EXPECT_TRUE(sent.fromUser());
  EXPECT_FALSE(sent.readByAdmin);
  EXPECT_TRUE(runTask(api->supportTyping()));
  runTask(api->sendSupportTyping());

  std::vector<SupportMessage> messages = awaitMessages(*api, 2);
  // The operator's answer quotes the user's message and marks it read by the admin, and typing is
  // then off.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_FALSE(messages[1].fromUser());
  EXPECT_EQ(messages[1].replyPreview, "Не работает Германия");
  EXPECT_TRUE(messages[0].readByAdmin);
  EXPECT_FALSE(runTask(api->supportTyping()));

  SupportMessage edited = runTask(api->editSupportMessage(sent.id, "Не работает Франкфурт"));
  EXPECT_TRUE(edited.edited);
  EXPECT_EQ(edited.body, "Не работает Франкфурт");
  // Only one's own messages can be edited; editing the operator's reply is refused.
  EXPECT_EQ(apiError(api->editSupportMessage(messages[1].id, "чужое")),
            "Можно изменить только своё сообщение");

  // A diagnostics report travels as a long message and gets its own answer.
  std::string report = "Отчёт диагностики\n";
  // The report grows to 2000 numbered log lines and must come back unchanged.
  for (int i = 0; i < 2000; ++i) report += "строка журнала " + std::to_string(i) + "\n";
  runTask(api->sendSupportMessage(report));
  // 4 counts the two earlier messages plus the report and its answer; the edit added no message.
  messages = awaitMessages(*api, 4);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[2].body, report);
  EXPECT_NE(messages[3].body.find("отчёт диагностики"), std::string::npos);
}

TEST_F(DevBackendTest, PicturesUploadWithinTheLimits) {
  signInAs("active");
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(100, 'x');
  // The upload returns an id. Sending an empty body with that id yields a message whose attachment
  // serves back the same bytes.
  const int64_t id =
      runTask(api->uploadSupportImage(QByteArray::fromStdString(png), "screen.png", "image/png"));
  SupportMessage sent = runTask(api->sendSupportMessage("", std::nullopt, id));
  ASSERT_TRUE(sent.attachmentUrl.has_value());
  EXPECT_EQ(fetch(*sent.attachmentUrl).body, png);

  // A non-image type is refused, a JPEG of more than 6 MiB breaks the 5 MB limit, and an unknown
  // attachment id 999 is not found.
  EXPECT_EQ(apiError(api->uploadSupportImage(QByteArray("plain text"), "a.txt", "text/plain")),
            "Можно прикрепить только картинку PNG или JPEG");
  QByteArray huge = QByteArray::fromStdString("\xff\xd8\xff" + std::string(6 * 1024 * 1024, 'x'));
  EXPECT_EQ(apiError(api->uploadSupportImage(huge, "big.jpg", "image/jpeg")),
            "Файл слишком большой: не больше 5 МБ");
  EXPECT_EQ(apiError(api->sendSupportMessage("x", std::nullopt, int64_t{999})),
            "Вложение не найдено");
}

}  // namespace
}  // namespace kivo::devbackendtest
