#pragma once

// The icon font's code point list: names to glyphs. The list has thousands of lines and is
// consulted while the first screen is built, so a name is looked up in the text on demand rather
// than the whole list read into a table.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kivo::theme {

// "name hex" lines (the font's codepoints file) or `"name": hex,` entries (the SCSS map the
// system package ships); the hex has 4 to 6 digits. Other lines are skipped.
class IconCodepointList {
 public:
  IconCodepointList() = default;
  explicit IconCodepointList(QByteArray text) : _text(std::move(text)) {}
  // Empty when the file cannot be read.
  static IconCodepointList fromFile(const QString& path);

  // No entry at all.
  bool isEmpty() const;
  // The code point of `name`; the last entry wins where a name repeats.
  std::optional<char32_t> find(const QString& name) const;

 private:
  QByteArray _text;
};

}  // namespace kivo::theme
