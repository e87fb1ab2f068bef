#pragma once

// The icon font's code point list: names to glyphs.

#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace kivo::theme {

// Reads "name hex" lines (the font's codepoints file) or `"name": hex,` entries (the SCSS map the
// system package ships); the hex has 4 to 6 digits. Other lines are skipped.
QHash<QString, char32_t> parseIconCodepoints(QByteArrayView text);
// The same from a file; empty when it cannot be read.
QHash<QString, char32_t> readIconCodepoints(const QString& path);

}  // namespace kivo::theme
