/*
 * Checks that a Paragraph keeps markup as literal text and makes each line its font's pixel size
 * times a line-height factor, whether laid out unwrapped or wrapped at a narrow width. Each test
 * first calls themedApplication so that widgets and theme fonts can be built. Widths are read
 * through sizeHint and heights through heightForWidth.
 */
#include "app/core/widgets/paragraph.h"

#include <QFontMetricsF>
#include <QVariant>

#include <gtest/gtest.h>

#include "app/core/theme/app_theme.h"
#include "tests/support/screen/themed_application.h"

namespace kivo {
namespace {

TEST(Paragraph, ShowsMarkupAsWrittenText) {
  test::themedApplication();
  for (const QString& text : {QStringLiteral("<b>жирный</b> текст"),
                              QStringLiteral("<img src=file:///etc/hostname> &amp; co"),
                              QStringLiteral("a < b > c")}) {
    SCOPED_TRACE(text.toStdString());
    Paragraph paragraph(text);
    paragraph.setFont(theme::font(14));
    // Both text() and the "text" property return the string unchanged, tags and entities included.
    EXPECT_EQ(paragraph.text(), text);
    EXPECT_EQ(paragraph.property("text").toString(), text);
    // Laid out unwrapped, it is as wide as the characters written, tags and entities included.
    const QFontMetricsF metrics(paragraph.font());
    // The 2 px tolerance allows for rounding between the widget's integer size hint and the
    // fractional advance of the font metrics.
    EXPECT_NEAR(paragraph.sizeHint().width(), metrics.horizontalAdvance(text), 2.0);
    // No setLineHeight call is made here, so the default factor is 1.5: a 14 px font gives one
    // line of 21 px.
    EXPECT_NEAR(paragraph.heightForWidth(1000), 14 * 1.5, 1.0) << "one line";
  }
}

TEST(Paragraph, EachLineIsTheFactorTimesTheFontSize) {
  test::themedApplication();
  struct Case {
    int pixelSize;
    qreal factor;
    QString text;
    int lines;
  };
  const Case cases[] = {
      {14, 1.5, QStringLiteral("одна строка"), 1},
      {14, 1.5, QStringLiteral("Тариф: 1 месяц\nОкно оплаты открыто.\nТретья"), 3},
      {14, 2.0, QStringLiteral("Тариф: 1 месяц\nОкно оплаты открыто.\nТретья"), 3},
      {20, 1.0, QStringLiteral("первая\nвторая"), 2},
      {16, 1.5, QString(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.factor));
    Paragraph paragraph(c.text);
    paragraph.setFont(theme::font(c.pixelSize));
    paragraph.setLineHeight(c.factor);
    // The tolerance is one pixel per line, so per-line rounding may add up; for example, three
    // lines at 14 × 2.0 expect 84 ± 3.
    EXPECT_NEAR(paragraph.heightForWidth(1000), c.lines * c.pixelSize * c.factor, c.lines);
  }

  // Wrapping at a narrow width adds lines of the same height, and a font change relays it out.
  Paragraph paragraph(QStringLiteral("Окно оплаты открыто. После оплаты подписка активируется "
                                     "автоматически."));
  paragraph.setFont(theme::font(14));
  // 14 × 1.5 = 21: at 2000 px the whole sentence fits on one line.
  EXPECT_NEAR(paragraph.heightForWidth(2000), 21, 1.0);
  const int narrow = paragraph.heightForWidth(120);
  // Dividing by one line's 21 px recovers the line count; a width of 120 px must force at least
  // three.
  const int lines = qRound(narrow / 21.0);
  EXPECT_GE(lines, 3);
  EXPECT_NEAR(narrow, lines * 21, lines);
  paragraph.setFont(theme::font(20));
  // 20 × 1.5 = 30: the factor is kept, and the new font size relays the text out.
  EXPECT_NEAR(paragraph.heightForWidth(2000), 30, 1.0);
}

}  // namespace
}  // namespace kivo
