// The support area's rules that need no screen: day labels, the menu table, the reply count
// sentence, the composed troubleshooter message, the messenger links and picture preparation.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include "app/core/format/format.h"
#include "app/core/services/image_loader.h"
#include "app/core/theme/app_theme.h"
#include "app/features/support/bubble.h"
#include "app/features/support/chat_text.h"
#include "app/features/support/support_chat_screen.h"
#include "app/features/support/support_contact.h"
#include "app/features/support/support_message.h"
#include "app/features/support/support_picture.h"
#include "app/features/support/support_tab.h"
#include "tests/support/screen/screen_frame.h"

namespace kivo {
namespace {

TEST(SupportChatRules, DayLabelsCountCalendarDays) {
  const QDate today(2026, 3, 30);  // the day after the spring clock change in much of Europe
  struct Case {
    QDate day;
    const char* label;
  };
  const Case cases[] = {
      {QDate(2026, 3, 30), "Сегодня"},          {QDate(2026, 3, 29), "Вчера"},
      {QDate(2026, 3, 28), "28 марта"},         {QDate(2026, 1, 1), "1 января"},
      {QDate(2025, 12, 31), "31 декабря 2025"}, {QDate(2024, 5, 9), "9 мая 2024"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dayLabel(c.day, today), QString::fromUtf8(c.label)) << c.label;
  }
  // Late yesterday evening and early this morning are a day apart, not "today".
  EXPECT_EQ(dayLabel(QDate(2026, 10, 24), QDate(2026, 10, 25)), "Вчера");
  EXPECT_EQ(support_chat::timeLabel(QDateTime(QDate(2026, 1, 2), QTime(7, 5))), "07:05");
}

TEST(SupportChatRules, TheMenuOffersWhatTheMessageAllows) {
  auto message = [](const char* direction, const char* body) {
    SupportMessage m;
    m.direction = direction;
    m.body = body;
    return m;
  };
  struct Case {
    SupportMessage message;
    std::vector<QString> keys;
  };
  const Case cases[] = {
      {message("in", "Привет"), {"reply", "edit", "copy"}},
      {message("in", "   \n"), {"reply"}},  // an own picture-only message
      {message("out", "Здравствуйте"), {"reply", "copy"}},
      {message("out", ""), {"reply"}},
  };
  for (const Case& c : cases) {
    std::vector<QString> keys;
    for (const SupportMessageAction& a : supportMessageActions(c.message)) keys.push_back(a.key);
    EXPECT_EQ(keys, c.keys) << c.message.direction << " '" << c.message.body << "'";
  }
  const auto own = supportMessageActions(message("in", "x"));
  EXPECT_EQ(own[0].label, "Ответить");
  EXPECT_EQ(own[1].label, "Изменить");
  EXPECT_EQ(own[2].label, "Копировать");
}

TEST(SupportChatRules, AQuoteShowsAtMostTwoWholeLinesEndingInAnEllipsis) {
  test::ensureWidgetApplication();
  const QFont font = theme::font(12, 400);
  const QFontMetrics metrics(font);
  const QChar dots(0x2026);
  const int width = metrics.horizontalAdvance(QStringLiteral("Здравствуйте, подключение")) + 4;
  struct Case {
    const char* text;
    const char* shown;  // null: a cut second line checked below
  };
  const Case cases[] = {
      {"Привет", "Привет"},
      {"Первая\nвторая", "Первая\nвторая"},
      {"Первая\nвторая\nтретья", "Первая\nвторая…"},
      {"Здравствуйте, подключение не работает с утра, хотя подписка активна и оплачена", nullptr},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const QString shown = support_chat::elideToLines(text, font, width, 2);
    if (c.shown) {
      EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text;
      continue;
    }
    const QStringList lines = shown.split('\n');
    ASSERT_EQ(lines.size(), 2) << shown.toStdString();
    EXPECT_TRUE(text.startsWith(lines[0])) << "the first line is whole: " << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(dots)) << lines[1].toStdString();
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
  }

  // In a bubble, the quote's label shows that form at its own width, two lines high.
  SupportMessage m;
  m.id = 5;
  m.body = "Ок";
  m.replyPreview = "Здравствуйте! Подключение не работает с утра, хотя подписка активна. "
                   "Сервер выбран автоматически, переподключение не помогает.";
  m.replyFromUser = false;
  support_chat::Bubble bubble(m);
  bubble.setMaximumWidth(240);
  bubble.resize(bubble.sizeHint());
  bubble.show();
  QCoreApplication::processEvents();
  auto* quote = bubble.findChild<QLabel*>("quoteText");
  ASSERT_NE(quote, nullptr);
  const QStringList lines = quote->text().split('\n');
  ASSERT_EQ(lines.size(), 2) << quote->text().toStdString();
  EXPECT_TRUE(lines[1].endsWith(dots)) << quote->text().toStdString();
  for (const QString& line : lines) {
    EXPECT_LE(quote->fontMetrics().horizontalAdvance(line), quote->width()) << line.toStdString();
  }
  EXPECT_GE(quote->height(), 2 * quote->fontMetrics().lineSpacing());
}

TEST(SupportTabRules, ReplyCountSentences) {
  const std::pair<int64_t, const char*> cases[] = {
      {1, "Вам пришёл 1 новый ответ"},       {2, "Вам пришло 2 новых ответа"},
      {4, "Вам пришло 4 новых ответа"},      {22, "Вам пришло 22 новых ответа"},
      {5, "Вам пришло 5 новых ответов"},     {11, "Вам пришло 11 новых ответов"},
      {12, "Вам пришло 12 новых ответов"},   {14, "Вам пришло 14 новых ответов"},
      {21, "Вам пришло 21 новых ответов"},   {25, "Вам пришло 25 новых ответов"},
      {112, "Вам пришло 112 новых ответов"},
  };
  for (const auto& [count, text] : cases) {
    EXPECT_EQ(supportReplyLine(count), QString::fromUtf8(text)) << count;
  }
}

TEST(TroubleshooterRules, ComposedMessages) {
  Subscription active;
  active.status = "active";
  active.expire = QDateTime(QDate(2026, 4, 5), QTime(12, 0));
  active.daysLeft = 21;
  Subscription activeBare;
  activeBare.status = "active";
  Subscription inactive;
  inactive.status = "expired";
  Subscription fresh;  // "new_user"

  ChecklistAnswers none;
  ChecklistAnswers full{QStringLiteral("Android"), true, QStringLiteral("  сайты не грузятся \n")};
  ChecklistAnswers declined{QStringLiteral("iPhone"), false, QStringLiteral("   ")};

  struct Case {
    std::optional<SupportProblem> problem;
    ChecklistAnswers answers;
    std::optional<Subscription> subscription;
    QString tried;
    const char* message;
  };
  const Case cases[] = {
      {SupportProblem::connection, none, std::nullopt, "смена сервера",
       "Проблема: Не работает или медленно\nУстройство: не указано\nУже пробовал: смена "
       "сервера\nИсточник: приложение\n"},
      {SupportProblem::other, full, active, "",
       "Проблема: Другой вопрос\nУстройство: Android\nПерезапускал приложение: да\nПодписка: "
       "активна до 05.04.2026 (21 дн.)\nКомментарий: сайты не грузятся\nИсточник: приложение\n"},
      {SupportProblem::payment, declined, inactive, "проверку статуса подписки",
       "Проблема: Оплатил, но нет подписки\nУстройство: iPhone\nПерезапускал приложение: "
       "нет\nПодписка: не активна\nУже пробовал: проверку статуса подписки\nИсточник: "
       "приложение\n"},
      {SupportProblem::telegram, none, fresh, "",
       "Проблема: Не работает Telegram\nУстройство: не указано\nПодписка: не активна\nИсточник: "
       "приложение\n"},
      {std::nullopt, none, activeBare, "",
       "Проблема: —\nУстройство: не указано\nПодписка: активна\nИсточник: приложение\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composeSupportMessage(c.problem, c.answers, c.subscription, c.tried),
              QString::fromUtf8(c.message));
  }
}

TEST(MessengerLinks, CandidatesInOrderWithTheTextWithinTheLimit) {
  const SupportContact contact{QStringLiteral("kivo_help"),
                               {QStringLiteral("t.me"), QStringLiteral("telegram.me")}};
  EXPECT_EQ(telegramCandidates(contact, std::nullopt, true),
            (std::vector<QString>{"tg://resolve?domain=kivo_help", "https://t.me/kivo_help",
                                  "https://telegram.me/kivo_help"}));
  EXPECT_EQ(telegramCandidates(contact, std::nullopt, false),
            (std::vector<QString>{"https://t.me/kivo_help", "https://telegram.me/kivo_help"}));

  const QString shortText = QStringLiteral("Проблема: —\nИсточник: приложение\n");
  const auto links = telegramCandidates(contact, shortText, true);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_TRUE(links[0].startsWith("tg://resolve?domain=kivo_help&text=%D0%9F"));
  EXPECT_TRUE(links[1].startsWith("https://t.me/kivo_help?text="));
  for (const QString& link : links) {
    const QString text = link.mid(link.indexOf("text=") + 5);
    EXPECT_EQ(QUrl::fromPercentEncoding(text.toLatin1()), shortText);
  }

  // A long comment: every link stays openable and carries a whole-character prefix and "…".
  QString longText;
  for (int i = 0; i < 400; ++i) longText += QStringLiteral("Ёж 🦔 ");
  for (const QString& link : telegramCandidates(contact, longText, true)) {
    EXPECT_LE(link.size(), kMaxMessengerLinkLength);
    EXPECT_GT(link.size(), kMaxMessengerLinkLength - 40);
    const QString text = QUrl::fromPercentEncoding(link.mid(link.indexOf("text=") + 5).toLatin1());
    ASSERT_TRUE(text.endsWith(QStringLiteral("…")));
    EXPECT_TRUE(longText.startsWith(text.chopped(1))) << "cut inside a character";
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
  }
}

// ---- pictures

class Pictures : public ::testing::Test {
 protected:
  Pictures() { test::ensureWidgetApplication(); }
  QString write(const QString& name, const QImage& image, const char* format,
                const QString& comment = {}) {
    const QString path = dir.filePath(name);
    QImageWriter writer(path, format);
    if (!comment.isEmpty()) writer.setText(QStringLiteral("Description"), comment);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(Pictures, ALargePhotoIsScaledReencodedAndStrippedOfItsMetadata) {
  QImage photo(4000, 3000, QImage::Format_RGB32);
  photo.fill(QColor(40, 120, 200));
  const QString path = write("IMG_0042.JPG", photo, "jpeg", "GPS 55.7558 37.6173 secret");
  {
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.readAll().contains("secret")) << "the fixture carries the metadata";
  }
  const PreparedPicture picture = prepareSupportPicture(path);
  EXPECT_EQ(picture.width, 1600);
  EXPECT_EQ(picture.height, 1200);
  EXPECT_EQ(picture.mimeType, "image/jpeg");
  EXPECT_EQ(picture.fileName, "IMG_0042.jpg");
  EXPECT_FALSE(picture.bytes.contains("secret"));
  EXPECT_FALSE(picture.bytes.contains("GPS"));
  QBuffer buffer;
  buffer.setData(picture.bytes);
  QImageReader reader(&buffer);
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_TRUE(reader.textKeys().isEmpty());
  EXPECT_EQ(reader.size(), QSize(1600, 1200));
}

TEST_F(Pictures, TransparencyKeepsPngAndTheTypeFollowsTheEncoding) {
  QImage sticker(300, 200, QImage::Format_ARGB32);
  sticker.fill(Qt::transparent);
  const PreparedPicture png = prepareSupportPicture(write("sticker.webp.PNG", sticker, "png"));
  EXPECT_EQ(png.mimeType, "image/png");
  EXPECT_EQ(png.fileName, "sticker.webp.png");
  EXPECT_TRUE(png.bytes.startsWith("\x89PNG"));

  // An opaque PNG, a bitmap and a name without extension all go as JPEG.
  QImage opaque(64, 64, QImage::Format_ARGB32);
  opaque.fill(Qt::red);
  for (const auto& [name, format] : std::vector<std::pair<QString, const char*>>{
           {"screen.png", "png"}, {"scan.bmp", "bmp"}, {"noextension", "png"}}) {
    const PreparedPicture p = prepareSupportPicture(write(name, opaque, format));
    EXPECT_EQ(p.mimeType, "image/jpeg") << name.toStdString();
    EXPECT_TRUE(p.bytes.startsWith("\xff\xd8\xff")) << name.toStdString();
    EXPECT_TRUE(QString::fromStdString(p.fileName).endsWith(".jpg")) << name.toStdString();
  }
}

TEST_F(Pictures, RefusalsAndNames) {
  // Larger than the limit: refused by its size, before anything is decoded.
  const QString big = dir.filePath("huge.png");
  {
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n");
    ASSERT_TRUE(file.resize(ImageLoader::kMaxBytes + 1));
  }
  try {
    prepareSupportPicture(big);
    FAIL() << "an oversized file was accepted";
  } catch (const PictureRefused& e) {
    EXPECT_STREQ(e.what(), "Файл слишком большой: можно прикрепить картинку до 10 МБ");
  }
  const QString junk = dir.filePath("notes.jpg");
  {
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
  }
  EXPECT_THROW(prepareSupportPicture(junk), PictureRefused);
  EXPECT_THROW(prepareSupportPicture(dir.filePath("missing.jpg")), PictureRefused);

  EXPECT_EQ(pictureFileName("C:\\Users\\Иван\\Pictures\\photo.jpg"), "photo.jpg");
  EXPECT_EQ(pictureFileName("/home/ivan/photo.png"), "photo.png");
  EXPECT_EQ(pictureFileName("photo"), "photo");
}

}  // namespace
}  // namespace kivo
