#include "app/core/theme/app_theme.h"

#include "app/core/theme/icon_codepoints.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>
#include <QTranslator>

#include <atomic>
#include <mutex>
#include <optional>

namespace kivo::theme {

namespace {

std::atomic<bool> gAnimations{true};
QString gAssetFolder;

constexpr const char* kIconFontFile = "MaterialIcons-Regular.ttf";
constexpr const char* kSystemIconFontFolder =
    "/usr/share/fonts/truetype/material-design-icons-iconfont";
constexpr const char* kSystemIconVariables =
    "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

// Candidate folders for the icon font, the shipped assets first so that every machine draws the
// same glyphs; the system copy serves development builds.
QStringList iconFontFolders() {
  QStringList folders;
  if (!gAssetFolder.isEmpty()) folders << gAssetFolder + "/fonts";
  if (QCoreApplication::instance()) {
    folders << QCoreApplication::applicationDirPath() + "/data/assets/fonts";
  }
  folders << QString::fromLatin1(kSystemIconFontFolder);
  return folders;
}

struct IconFont {
  QString family;
  QString folder;
};

const IconFont& loadedIconFont() {
  static const IconFont font = [] {
    IconFont result;
    // The system fonts go in first: a font registered over a populated database replaces a
    // system copy of its family, which may otherwise win and be a slower format to open (WOFF2).
    (void)QFontDatabase::families();
    for (const QString& folder : iconFontFolders()) {
      const QString path = folder + "/" + kIconFontFile;
      if (!QFileInfo::exists(path)) continue;
      const int id = QFontDatabase::addApplicationFont(path);
      if (id < 0) continue;
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (families.isEmpty()) continue;
      result.family = families.front();
      result.folder = folder;
      break;
    }
    return result;
  }();
  return font;
}

// The icons the screens use, for when no code point list ships beside the font.
const QHash<QString, char32_t>& builtinCodepoints() {
  static const QHash<QString, char32_t> table = {
      {"visibility", 0xe8f4},
      {"visibility_off", 0xe8f5},
      {"person", 0xe7fd},
      {"lock", 0xe897},
      {"mail", 0xe158},
      {"settings", 0xe8b8},
      {"notifications", 0xe7f4},
      {"power_settings_new", 0xe8ac},
      {"arrow_back", 0xe5c4},
      {"check", 0xe5ca},
      {"close", 0xe5cd},
      {"refresh", 0xe5d5},
      {"content_copy", 0xe14d},
      {"share", 0xe80d},
      {"devices", 0xe1b1},
      {"language", 0xe894},
      {"public", 0xe80b},
      {"support_agent", 0xf0e2},
      {"help", 0xe887},
      {"chevron_right", 0xe5cc},
      {"expand_more", 0xe5cf},
      {"expand_less", 0xe5ce},
      {"send", 0xe163},
      {"wifi", 0xe63e},
      {"shield", 0xe9e0},
      {"star", 0xe838},
      {"credit_card", 0xe870},
      {"group", 0xe7ef},
      {"card_giftcard", 0xe8f6},
      {"history", 0xe889},
      {"delete", 0xe872},
      {"edit", 0xe3c9},
      {"reply", 0xe15e},
      {"done_all", 0xe877},
      {"image", 0xe3f4},
      {"keyboard", 0xe312},
      {"tv", 0xe333},
      {"qr_code", 0xef6b},
      {"error_outline", 0xe001},
      {"info", 0xe88e},
      {"check_circle", 0xe86c},
      {"add", 0xe145},
      {"remove", 0xe15b},
      {"logout", 0xe9ba},
      {"download", 0xf090},
  };
  return table;
}

// The shipped list beside the font, else the system package's.
const IconCodepointList& codepointList() {
  static const IconCodepointList list = [] {
    const IconFont& font = loadedIconFont();
    if (!font.folder.isEmpty()) {
      IconCodepointList shipped =
          IconCodepointList::fromFile(font.folder + "/MaterialIcons-Regular.codepoints");
      if (!shipped.isEmpty()) return shipped;
    }
    return IconCodepointList::fromFile(QString::fromLatin1(kSystemIconVariables));
  }();
  return list;
}

// The code point of `name`, from the list and then the built-in table; names already asked
// for are kept.
std::optional<char32_t> codepoint(const QString& name) {
  static std::mutex guard;
  static QHash<QString, std::optional<char32_t>> known;
  const std::lock_guard<std::mutex> lock(guard);
  if (auto it = known.constFind(name); it != known.constEnd()) return it.value();
  std::optional<char32_t> code = codepointList().find(name);
  if (!code) {
    if (auto it = builtinCodepoints().constFind(name); it != builtinCodepoints().constEnd()) {
      code = it.value();
    }
  }
  known.insert(name, code);
  return code;
}

QPalette darkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, pageBackground());
  palette.setColor(QPalette::WindowText, text());
  palette.setColor(QPalette::Base, cardFill());
  palette.setColor(QPalette::AlternateBase, placeholderFill());
  palette.setColor(QPalette::Text, text());
  palette.setColor(QPalette::Button, cardFill());
  palette.setColor(QPalette::ButtonText, text());
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Highlight, accent());
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::PlaceholderText, hint());
  palette.setColor(QPalette::ToolTipBase, placeholderFill());
  palette.setColor(QPalette::ToolTipText, text());
  palette.setColor(QPalette::Link, accentLight());
  palette.setColor(QPalette::LinkVisited, accentLight());
  palette.setColor(QPalette::Light, placeholderFill());
  palette.setColor(QPalette::Midlight, placeholderFill());
  palette.setColor(QPalette::Mid, cardFill());
  palette.setColor(QPalette::Dark, pageBackground());
  palette.setColor(QPalette::Shadow, Qt::black);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, hint());
  }
  return palette;
}

QString baseStyleSheet() {
  return QStringLiteral(
             "QScrollArea { background: transparent; border: none; }"
             "QScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; }"
             "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
             "QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }"
             "QScrollBar::handle { background: %1; border-radius: 2px; }"
             "QScrollBar::handle:vertical { min-height: 32px; }"
             "QScrollBar::handle:horizontal { min-width: 32px; }"
             "QScrollBar::handle:hover { background: %2; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
             "QLineEdit { background: %3; color: %4; border: 1px solid %5; border-radius: %6px;"
             " padding: 8px 12px; selection-background-color: %7;"
             " lineedit-password-character: 8226; }"
             "QLineEdit:focus { border-color: %8; }"
             "QToolTip { background: %9; color: %4; border: 1px solid %5; }")
      .arg(css(withAlpha(Qt::white, 0.18)), css(withAlpha(Qt::white, 0.30)), css(cardFill()),
           css(text()), css(hairline()), QString::number(kFieldRadius), css(accent()),
           css(withAlpha(accent(), 0.7)), css(placeholderFill()));
}

}  // namespace

QString css(const QColor& color) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

QColor withAlpha(QColor color, double opacity) {
  color.setAlphaF(float(opacity));
  return color;
}

QColor brandStart() { return QColor::fromRgba(0xFF8B6BFF); }
QColor brandEnd() { return QColor::fromRgba(0xFF6243E8); }
QColor accent() { return QColor::fromRgba(0xFF7C5CFF); }
QColor accentLight() { return QColor::fromRgba(0xFF9B7CFF); }
QColor pageBackground() { return QColor::fromRgba(0xFF0A0A0F); }
QColor cardFill() { return QColor::fromRgba(0xFF15151E); }
QColor placeholderFill() { return QColor::fromRgba(0xFF1E1E2A); }
QColor hairline() { return QColor::fromRgba(0x12FFFFFF); }
QColor text() { return QColor::fromRgba(0xFFF4F4F7); }
QColor hint() { return QColor::fromRgba(0x70FFFFFF); }
QColor subtitle() { return QColor::fromRgba(0xB0FFFFFF); }
QColor error() { return QColor::fromRgba(0xFFCF6679); }
QColor formError() { return QColor::fromRgba(0xFFFB7185); }
QColor success() { return QColor::fromRgba(0xFF34D399); }
QColor warning() { return QColor::fromRgba(0xFFFBBF24); }
QColor splash() { return withAlpha(accent(), 0.10); }
QColor highlight() { return withAlpha(accent(), 0.06); }
QColor messageBorder() { return withAlpha(Qt::white, 0.12); }
QColor buttonShadow() { return withAlpha(brandStart(), 0.35); }
QColor frostedTint() { return QColor::fromRgba(0x990A0A0F); }
QColor focusRing() { return accentLight(); }
QColor scrim() { return QColor(0, 0, 0, 140); }

namespace {

// A flat button of the full-width family: 50 px, bold 15 px label.
ButtonStyle wideButton(QColor fill, QColor border, QColor label) {
  ButtonStyle style;
  style.fill = style.hoverFill = style.pressedFill = fill;
  style.border = border;
  style.label = style.inactiveLabel = style.spinner = label;
  style.height = 50;
  return style;
}

// A flat button of the home and instructions cards: 44 px, radius 12, 14 px label.
ButtonStyle cardButton(QColor fill, QColor border, QColor label,
                       TextStyle labelStyle = kCompactButton) {
  ButtonStyle style;
  style.fill = style.hoverFill = style.pressedFill = fill;
  style.border = border;
  style.label = style.inactiveLabel = style.spinner = label;
  style.radius = 12;
  style.height = 44;
  style.labelStyle = labelStyle;
  style.iconSize = 14;
  return style;
}

QColor withAlpha255(QColor color, int alpha) {
  color.setAlpha(alpha);
  return color;
}

}  // namespace

ButtonStyle dangerButton() {
  ButtonStyle style = wideButton(withAlpha255(formError(), 0x14), withAlpha255(formError(), 0x80),
                                 formError());
  style.hoverFill = withAlpha255(formError(), 0x24);
  style.pressedFill = withAlpha255(formError(), 0x33);
  return style;
}

ButtonStyle lightButton() {
  ButtonStyle style = wideButton(text(), Qt::transparent, accent());
  style.pressedFill = text().darker(108);
  style.inactiveLabel = text();
  style.inactiveOpacity = 0.4;
  return style;
}

ButtonStyle quietButton() {
  ButtonStyle style = wideButton(placeholderFill(), hairline(), text());
  style.pressedFill = hairline().lighter(150);
  style.inactiveLabel = withAlpha(text(), 0.5);
  style.inactiveOpacity = 0.5;
  return style;
}

ButtonStyle outlineButton() {
  ButtonStyle style = wideButton(QColor(255, 255, 255, 0x0F), messageBorder(), Qt::white);
  style.hoverFill = QColor(255, 255, 255, 0x18);
  style.pressedFill = QColor(255, 255, 255, 0x24);
  style.height = 48;
  return style;
}

ButtonStyle darkOutlineButton() {
  ButtonStyle style = cardButton(pageBackground(), messageBorder(), text(), kAction);
  style.hoverFill = highlight();
  return style;
}

ButtonStyle faintOutlineButton() {
  return cardButton(Qt::transparent, hairline(), accentLight());
}

ButtonStyle accentButton() { return cardButton(accent(), accent(), Qt::white); }

ButtonStyle amberButton() { return cardButton(warning(), warning(), pageBackground()); }

ButtonStyle secondaryButton(bool danger) {
  ButtonStyle style;
  style.fill = style.hoverFill = placeholderFill();
  style.pressedFill = placeholderFill().lighter(120);
  style.border = danger ? withAlpha(formError(), 0.3) : withAlpha(text(), 0.08);
  style.label = style.spinner = danger ? formError() : text();
  style.inactiveLabel = withAlpha(style.label, 0.5);
  style.padding = 13;
  style.labelStyle = kSecondaryButtonLabel;
  style.spinnerSize = 19;
  return style;
}

QLinearGradient brandGradient(const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setColorAt(0, brandStart());
  gradient.setColorAt(1, brandEnd());
  return gradient;
}

QGradientStops accentCardStops() {
  return {{0.0, QColor::fromRgba(0xFF9C7BFF)},
          {0.55, QColor::fromRgba(0xFF6A45E8)},
          {1.0, QColor::fromRgba(0xFF4A2BC4)}};
}

QLinearGradient accentCardGradient(const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setStops(accentCardStops());
  return gradient;
}

QLinearGradient pageGradient(const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, QColor::fromRgba(0xFF0C0C12));
  gradient.setColorAt(0.5, QColor::fromRgba(0xFF0A0A0F));
  gradient.setColorAt(1, QColor::fromRgba(0xFF08080C));
  return gradient;
}

bool animationsEnabled() { return gAnimations.load(); }
void setAnimationsEnabled(bool enabled) { gAnimations.store(enabled); }

#ifdef Q_OS_WIN
// Windows has no Noto Sans of its own: the shipped copies are registered once, before the first
// text font is asked for, so the screens draw the same glyphs as on Linux.
static void registerShippedTextFonts() {
  static const bool registered = [] {
    for (const QString& folder : iconFontFolders()) {
      bool any = false;
      for (const char* file : {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf"}) {
        const QString path = folder + "/" + QLatin1String(file);
        if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) any = true;
      }
      if (any) break;
    }
    return true;
  }();
  (void)registered;
}
#endif

// The brand families the system has, then Noto Sans. A family the system lacks is left out once
// the font database can be asked: every size and weight would otherwise look it up again, with
// a fallback query of the system's fonts for each script.
static QStringList textFamilies() {
  static const QStringList wanted = {QStringLiteral(".SF Pro Text"), QStringLiteral("SF Pro Text"),
                                     QStringLiteral("Noto Sans")};
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return wanted;
  static const QStringList present = [] {
    QStringList families;
    for (const QString& family : wanted) {
      if (family == wanted.back() || QFontDatabase::hasFamily(family)) families << family;
    }
    return families;
  }();
  return present;
}

void applyTextStyle(QFont& font, TextStyle style) {
  const int whole = static_cast<int>(style.pixelSize);
  if (whole == style.pixelSize) {
    font.setPixelSize(whole);
  } else {
    // Pixel sizes are whole numbers in Qt; a fractional one is set in points (96 logical dpi:
    // 0.75 pt a px).
    font.setPointSizeF(style.pixelSize * 0.75);
  }
  font.setWeight(QFont::Weight(style.weight));
}

QFont font(TextStyle style) {
#ifdef Q_OS_WIN
  registerShippedTextFonts();
#endif
  QFont result;
  result.setFamilies(textFamilies());
  applyTextStyle(result, style);
  result.setHintingPreference(QFont::PreferNoHinting);
  return result;
}

QFont font(int pixelSize, int weight) { return font(TextStyle{double(pixelSize), weight}); }

void setAssetFolder(const QString& folder) { gAssetFolder = folder; }

bool iconFontLoaded() { return !loadedIconFont().family.isEmpty(); }

QString iconGlyph(const QString& name) {
  const std::optional<char32_t> code = codepoint(name);
  // An unknown name still draws through the font's ligatures.
  if (!code) return name;
  return QString::fromUcs4(&*code, 1);
}

QFont iconFont(int pixelSize) {
  QFont result(loadedIconFont().family);
  result.setPixelSize(pixelSize);
  result.setHintingPreference(QFont::PreferNoHinting);
  return result;
}

void applyTo(QApplication& app) {
  // Fusion draws stock widgets from the palette the same way on every platform.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(style);
  app.setPalette(darkPalette());
  app.setFont(font(kBody));
  app.setStyleSheet(baseStyleSheet());
  loadedIconFont();

  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  static const char* const kTranslatorName = "kivoQtBaseTranslator";
  if (app.findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly)) {
    return;
  }
  auto* translator = new QTranslator(&app);
  translator->setObjectName(QLatin1String(kTranslatorName));
  if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(translator);
  } else {
    delete translator;
  }
}

}  // namespace kivo::theme
