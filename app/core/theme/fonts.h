#pragma once

// The module's fonts: the text font in a text style, and the Material icon font with the glyphs of
// its icon names, loaded once from the shipped assets.
//
// The brand family falls back to Noto Sans; brand families the system lacks are left out of the
// request once an application exists, so no size looks them up again per script. The icon font is
// registered after the system fonts are listed, so it replaces a system copy of its family (whose
// WOFF2 file is slow to open). Unknown icon names are drawn as text through the font's ligatures.

#include <QFont>
#include <QString>

#include "app/core/theme/text_styles.h"

namespace kivo::theme {

// The text font (brand family, falling back to Noto Sans) in `style` (text_styles.h).
QFont font(TextStyle style);
// The same at a size computed from a widget's own size (letter and emoji tiles); every fixed
// size comes from a token instead.
QFont font(int pixelSize, int weight = 400);
// Sets `style`'s size and weight on a font of another family (monospace values, the log).
void applyTextStyle(QFont& font, TextStyle style);

// The Material icon font's glyph for `name` ("visibility", "settings", "power_settings_new"...).
QString iconGlyph(const QString& name);
QFont iconFont(int pixelSize);
// Where the shipped assets live (data/assets); the icon font is looked up there first, then beside
// the executable, then in the system font folder. Call before the first icon is drawn.
void setAssetFolder(const QString& folder);
bool iconFontLoaded();

}  // namespace kivo::theme
