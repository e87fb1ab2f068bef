#pragma once

// The module's one dark look: the tokens (tokens.h), the fonts (fonts.h) and what puts them on the
// application. Screens include this header and take every colour and size from it, never as
// literals.
//
// `applyTo` sets the Fusion style (so stock widgets follow the palette on every platform), the dark
// palette, the base style sheet, the Russian locale and Qt's own Russian texts.

#include <QColor>
#include <QString>

#include "app/core/theme/fonts.h"
#include "app/core/theme/text_styles.h"
#include "app/core/theme/tokens.h"

class QApplication;

namespace kivo::theme {

// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color);

// Applies the palette and base style sheet to the application (once, at module start) and the
// Russian locale.
void applyTo(QApplication& app);

}  // namespace kivo::theme
