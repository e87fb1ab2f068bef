#include "app/core/theme/fonts.h"

#include "app/core/theme/icon_codepoints.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

#include <mutex>
#include <optional>

namespace kivo::theme {

namespace {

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

}  // namespace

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

}  // namespace kivo::theme
