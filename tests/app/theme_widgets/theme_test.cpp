/*
 * Checks the theme module against the bundled fonts and the running application. Icon names must
 * resolve to private-use glyphs that the icon font contains. The codepoint parser must read both
 * list formats and drop malformed lines. The text font, palette, locale and Qt texts must reach
 * the application, and the gradients must span the rectangle they are given. Tests that read fonts
 * or application state call test::themedApplication() first, while the parser and gradient tests
 * work on plain values.
 */
#include "app/core/theme/app_theme.h"
#include "app/core/theme/icon_codepoints.h"
#include "tests/app/theme_widgets/widget_test_app.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPalette>

#include <gtest/gtest.h>

namespace kivo {
namespace {

// Each name must map to a single UTF-16 unit in the Private Use Area (0xE000 and up) that the icon
// font's metrics report as present, so a renamed or missing glyph fails here.
TEST(Theme, IconNamesMapToGlyphsTheFontHas) {
  test::themedApplication();
  ASSERT_TRUE(theme::iconFontLoaded());
  const QFontMetrics metrics(theme::iconFont(24));
  for (const char* name : {"visibility", "visibility_off", "arrow_back", "power_settings_new",
                           "support_agent", "qr_code", "content_copy", "send"}) {
    SCOPED_TRACE(name);
    const QString glyph = theme::iconGlyph(QString::fromLatin1(name));
    ASSERT_EQ(glyph.size(), 1);
    EXPECT_GE(glyph.front().unicode(), 0xe000);
    EXPECT_TRUE(metrics.inFont(glyph.front()));
  }
  // Pins one name to a fixed code, so a parser that returns wrong but plausible values is caught.
  EXPECT_EQ(theme::iconGlyph(QStringLiteral("visibility")), QString(QChar(0xe8f4)));
}

TEST(Theme, CodepointListsReadInBothShippedForms) {
  // Only well-formed name/code pairs survive, even inside the SCSS wrapper. Codes of four digits
  // (e951) and six digits (10ffff) are kept, while seven digits (e8b8aaa) and three digits (e8b)
  // are dropped. Upper-case digits such as F00D are accepted, but upper-case names are not.
  const char* const text =
      "$material-icons-codepoints: map-merge((\n"
      "\t\"10k\": e951,\n"             // the SCSS map
      "  \"face_retouching_off\": F00D,\r\n"
      "settings e8b8\n"                   // the font's own list
      "wide 10ffff\n"
      "send\te163"                        // the last line has no end
      "\n"
      "seven e8b8aaa\n"                   // too many digits
      "three e8b\n"                       // too few
      "glued:e8b8\n"                      // no blank after the colon
      "gluedname\"e8b8\n"
      "trailing e8b8x\n"                  // the number runs into a word
      "Upper e8b8\n"                      // names are lower case
      ")), $material-icons-codepoints);\n";
  const QHash<QString, char32_t> table = theme::parseIconCodepoints(text);
  const QHash<QString, char32_t> expected = {{"10k", 0xe951},
                                             {"face_retouching_off", 0xf00d},
                                             {"settings", 0xe8b8},
                                             {"wide", 0x10ffff},
                                             {"send", 0xe163}};
  EXPECT_EQ(table, expected);
  // A missing file gives an empty table instead of an error.
  EXPECT_TRUE(theme::readIconCodepoints(QStringLiteral("/nonexistent/codepoints")).isEmpty());
}

// Asks for 16 px at weight 700; QFontInfo reports the family that was actually resolved, which
// must be Noto Sans.
TEST(Theme, TextFontFallsBackToNotoSans) {
  test::themedApplication();
  const QFontInfo info(theme::font(16, 700));
  EXPECT_EQ(info.family(), QStringLiteral("Noto Sans"));
  EXPECT_EQ(info.pixelSize(), 16);
  EXPECT_TRUE(QFontMetrics(theme::font(16)).inFont(QChar(0x0416)));  // Cyrillic
}

// The Cancel check passes only if a Russian Qt translation was installed on the application.
TEST(Theme, ApplicationGetsThePaletteLocaleAndRussianQtTexts) {
  QApplication& app = test::themedApplication();
  EXPECT_EQ(app.palette().color(QPalette::Window), theme::pageBackground());
  EXPECT_EQ(app.palette().color(QPalette::Highlight), theme::accent());
  EXPECT_EQ(QLocale().language(), QLocale::Russian);
  EXPECT_EQ(QLocale().territory(), QLocale::Russia);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

// The brand gradient must run from top-left to bottom-right with the given end colours. For the
// page gradient, only its end at the bottom-left and its three stops are checked.
TEST(Theme, GradientsRunCornerToCorner) {
  const QRectF area(0, 0, 100, 50);
  const QLinearGradient brand = theme::brandGradient(area);
  EXPECT_EQ(brand.start(), area.topLeft());
  EXPECT_EQ(brand.finalStop(), area.bottomRight());
  EXPECT_EQ(brand.stops().front().second, QColor::fromRgba(0xFF8B6BFF));
  EXPECT_EQ(brand.stops().back().second, QColor::fromRgba(0xFF6243E8));
  const QLinearGradient page = theme::pageGradient(area);
  EXPECT_EQ(page.finalStop(), area.bottomLeft());
  EXPECT_EQ(page.stops().size(), 3);
}

}  // namespace
}  // namespace kivo
