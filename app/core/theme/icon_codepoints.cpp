/*
 * Reads icon names and code points straight out of the list's raw text without building a table.
 * parseLine takes one line and gives a name with its hex value, or nothing. forEachEntry walks the
 * lines in order for isEmpty, which stops at the first entry it finds. find searches the text for
 * the name and parses only the lines where it appears. Each Entry's name is a view into the stored
 * text, so it is valid only while the list lives.
 */
#include "app/core/theme/icon_codepoints.h"

#include <QFile>

#include <cstring>
#include <functional>

namespace kivo::theme {

namespace {

// Names may hold only lowercase letters, digits and '_', so a name with capitals never parses.
bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
// Checked right after the hex digits, so a value that runs on into a word, such as "e8f4g", is
// rejected.
bool isWordChar(char c) { return isNameChar(c) || (c >= 'A' && c <= 'Z'); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Entry {
  QByteArrayView name;
  char32_t code = 0;
};

// "visibility e8f4" gives visibility and 0xe8f4. `"visibility": e8f4,` gives the same, since the
// trailing comma is not a word character.
std::optional<Entry> parseLine(const char* at, const char* end) {
  auto skipBlanks = [&] {
    const char* from = at;
    while (at != end && isBlank(*at)) ++at;
    return at != from;
  };
  skipBlanks();
  if (at != end && *at == '"') ++at;
  const char* nameStart = at;
  while (at != end && isNameChar(*at)) ++at;
  // A line whose first non-blank character is neither a quote nor a name character, such as a '$'
  // or a '/', yields nothing.
  if (at == nameStart) return std::nullopt;
  const char* nameEnd = at;
  if (at != end && *at == '"') ++at;
  bool separated = skipBlanks();
  if (at != end && *at == ':') {
    ++at;
    // After a colon, only the blanks that follow it count. "name:e8f4" and "name :e8f4" are both
    // rejected, while "name: e8f4" is accepted.
    separated = skipBlanks();
  }
  if (!separated) return std::nullopt;
  char32_t value = 0;
  int digits = 0;
  // The digits keep counting past six. A longer run is rejected below, so any wrap of the unsigned
  // value is never returned.
  for (; at != end && hexDigit(*at) >= 0; ++at, ++digits) {
    value = value * 16 + char32_t(hexDigit(*at));
  }
  // "e8f" has too few digits and is rejected, and so is "e8f4x". "e8f4," and "e8f4" at the end of
  // a line are accepted.
  if (digits < 4 || digits > 6 || (at != end && isWordChar(*at))) return std::nullopt;
  return Entry{QByteArrayView(nameStart, nameEnd - nameStart), value};
}

const char* lineStart(const char* begin, const char* at) {
  while (at != begin && at[-1] != '\n') --at;
  return at;
}

const char* lineEnd(const char* at, const char* end) {
  const auto* found = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
  return found ? found : end;
}

// Every entry in order until `visit` returns false.
void forEachEntry(QByteArrayView text, const std::function<bool(const Entry&)>& visit) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end) {
    const char* stop = lineEnd(at, end);
    if (auto entry = parseLine(at, stop); entry && !visit(*entry)) return;
    // This steps past the newline. A last line without one ends the loop at end.
    at = stop == end ? end : stop + 1;
  }
}

}  // namespace

IconCodepointList IconCodepointList::fromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return IconCodepointList(file.readAll());
}

bool IconCodepointList::isEmpty() const {
  bool any = false;
  // The assignment sets any and the lambda returns false, which stops the walk at the first entry.
  forEachEntry(_text, [&](const Entry&) { return !(any = true); });
  return !any;
}

std::optional<char32_t> IconCodepointList::find(const QString& name) const {
  const QByteArray key = name.toLatin1();
  if (key.isEmpty()) return std::nullopt;
  const char* const begin = _text.constData();
  const char* const end = begin + _text.size();
  std::optional<char32_t> found;
  // Only the lines holding the name are read; it may be part of a longer name there.
  for (qsizetype at = _text.indexOf(key); at >= 0;) {
    const char* start = lineStart(begin, begin + at);
    const char* stop = lineEnd(begin + at, end);
    if (auto entry = parseLine(start, stop); entry && entry->name == QByteArrayView(key)) {
      // The loop goes on after a match, so a later line with the same name wins.
      found = entry->code;
    }
    // The search resumes after this line's newline, so a line holding the key twice is parsed only
    // once.
    at = stop == end ? -1 : _text.indexOf(key, stop + 1 - begin);
  }
  return found;
}

}  // namespace kivo::theme
