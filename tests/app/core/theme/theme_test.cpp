/*
 * These tests check the theme module inside a themed test application. Icon names resolve through
 * a codepoint list to single private-use characters that the loaded icon font can draw, and the
 * list parser reads both shipped formats while rejecting malformed lines. Text uses Noto Sans,
 * which covers Cyrillic. The application receives the theme's palette, a Russian locale and
 * translated Qt strings, and the gradients span the rectangle they are given.
 */
#include "app/core/theme/app_theme.h"
#include "app/core/theme/icon_codepoints.h"
#include "tests/support/screen/themed_application.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPalette>

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Theme, IconNamesMapToGlyphsTheFontHas) {
  // Creates the application that loads the theme's fonts; iconFontLoaded depends on it.
  test::themedApplication();
  ASSERT_TRUE(theme::iconFontLoaded());
  const QFontMetrics metrics(theme::iconFont(24));
  for (const char* name : {"visibility", "visibility_off", "arrow_back", "power_settings_new",
                           "support_agent", "qr_code", "content_copy", "send"}) {
    SCOPED_TRACE(name);
    const QString glyph = theme::iconGlyph(QString::fromLatin1(name));
    ASSERT_EQ(glyph.size(), 1);
    // 0xe000 is where the Unicode private-use area starts, so every icon glyph must lie at or
    // above it.
    EXPECT_GE(glyph.front().unicode(), 0xe000);
    // inFont confirms that the loaded font really has this glyph, not only that the name mapped to
    // some number.
    EXPECT_TRUE(metrics.inFont(glyph.front()));
  }
  EXPECT_EQ(theme::iconGlyph(QStringLiteral("visibility")), QString(QChar(0xe8f4)));
}

TEST(Theme, CodepointListsReadInBothShippedForms) {
  // The input mixes SCSS map entries (a quoted name, a colon, hex) with the font's own "name hex"
  // lines, separated by tabs or blanks, with a CRLF ending on one line.
  const theme::IconCodepointList list(
      "$material-icons-codepoints: map-merge((\n"
      "\t\"10k\": e951,\n"  // the SCSS map
      "  \"face_retouching_off\": F00D,\r\n"
      "settings e8b8\n"  // the font's own list
      "wide 10ffff\n"
      "seven e8b8aaa\n"  // too many digits
      "three e8b\n"      // too few
      "glued:e8b8\n"     // no blank after the colon
      "gluedname\"e8b8\n"
      "trailing e8b8x\n"  // the number runs into a word
      "Upper e8b8\n"      // names are lower case
      "clock e8b5\n"      // holds "lock", which has no line of its own
      "twice e001\n"
      "twice e002\n"
      ")), $material-icons-codepoints);\n"
      "send\te163");  // the last line has no end
  // Hex digits are read in either case (F00D gives 0xf00d), and four or six digits are accepted
  // while three or seven are refused. A repeated name keeps its later value. Names match whole,
  // never as a substring of a longer name, and only in lower case.
  const std::pair<const char*, std::optional<char32_t>> cases[] = {
      {"10k", 0xe951},
      {"face_retouching_off", 0xf00d},
      {"settings", 0xe8b8},
      {"wide", 0x10ffff},
      {"send", 0xe163},
      {"twice", 0xe002},
      {"clock", 0xe8b5},
      {"lock", std::nullopt},
      {"seven", std::nullopt},
      {"three", std::nullopt},
      {"glued", std::nullopt},
      {"gluedname", std::nullopt},
      {"trailing", std::nullopt},
      {"Upper", std::nullopt},
      {"upper", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(list.find(QString::fromLatin1(name)), code);
  }
  EXPECT_FALSE(list.isEmpty());
  // Lines without a hex code leave the list empty, and an unreadable file gives an empty list too.
  EXPECT_TRUE(theme::IconCodepointList("no entries\nhere\n").isEmpty());
  EXPECT_TRUE(theme::IconCodepointList::fromFile(QStringLiteral("/nonexistent/list")).isEmpty());
}

TEST(Theme, TextFontFallsBackToNotoSans) {
  test::themedApplication();
  // QFontInfo reports the family that was actually resolved; it must be Noto Sans, with the 16
  // passed in coming back as the pixel size.
  const QFontInfo info(theme::font(16, 700));
  EXPECT_EQ(info.family(), QStringLiteral("Noto Sans"));
  EXPECT_EQ(info.pixelSize(), 16);
  EXPECT_TRUE(QFontMetrics(theme::font(16)).inFont(QChar(0x0416)));  // Cyrillic
}

TEST(Theme, ApplicationGetsThePaletteLocaleAndRussianQtTexts) {
  QApplication& app = test::themedApplication();
  // The application palette's Window and Highlight roles take the theme's page background and
  // accent.
  EXPECT_EQ(app.palette().color(QPalette::Window), theme::pageBackground());
  EXPECT_EQ(app.palette().color(QPalette::Highlight), theme::accent());
  EXPECT_EQ(QLocale().language(), QLocale::Russian);
  EXPECT_EQ(QLocale().territory(), QLocale::Russia);
  // A Qt-internal string under the QPlatformTheme context comes back in Russian, which shows that
  // Qt's own translations are installed.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

TEST(Theme, GradientsRunCornerToCorner) {
  const QRectF area(0, 0, 100, 50);
  // The brand gradient runs from the top-left to the bottom-right corner, and its first and last
  // stops hold the two brand colours.
  const QLinearGradient brand = theme::brandGradient(area);
  EXPECT_EQ(brand.start(), area.topLeft());
  EXPECT_EQ(brand.finalStop(), area.bottomRight());
  EXPECT_EQ(brand.stops().front().second, QColor::fromRgba(0xFF8B6BFF));
  EXPECT_EQ(brand.stops().back().second, QColor::fromRgba(0xFF6243E8));
  const QLinearGradient page = theme::pageGradient(area);
  // The page gradient instead ends at the bottom-left corner and has three stops.
  EXPECT_EQ(page.finalStop(), area.bottomLeft());
  EXPECT_EQ(page.stops().size(), 3);
}

}  // namespace
}  // namespace kivo
