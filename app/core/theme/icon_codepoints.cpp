#include "app/core/theme/icon_codepoints.h"

#include <QFile>

#include <cstring>

namespace kivo::theme {

namespace {

bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
bool isWordChar(char c) { return isNameChar(c) || (c >= 'A' && c <= 'Z'); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parseLine(const char* at, const char* end, QString& name, char32_t& code) {
  auto skipBlanks = [&] {
    const char* from = at;
    while (at != end && isBlank(*at)) ++at;
    return at != from;
  };
  skipBlanks();
  if (at != end && *at == '"') ++at;
  const char* nameStart = at;
  while (at != end && isNameChar(*at)) ++at;
  if (at == nameStart) return false;
  const char* nameEnd = at;
  if (at != end && *at == '"') ++at;
  bool separated = skipBlanks();
  if (at != end && *at == ':') {
    ++at;
    separated = skipBlanks();
  }
  if (!separated) return false;
  char32_t value = 0;
  int digits = 0;
  for (; at != end && hexDigit(*at) >= 0; ++at, ++digits) {
    value = value * 16 + char32_t(hexDigit(*at));
  }
  if (digits < 4 || digits > 6 || (at != end && isWordChar(*at))) return false;
  name = QString::fromLatin1(nameStart, nameEnd - nameStart);
  code = value;
  return true;
}

}  // namespace

// Read by hand rather than by a pattern: the list has thousands of lines and is read while the
// first screen is built.
QHash<QString, char32_t> parseIconCodepoints(QByteArrayView text) {
  QHash<QString, char32_t> table;
  const char* at = text.data();
  const char* const end = at + text.size();
  QString name;
  char32_t code = 0;
  while (at != end) {
    const auto* lineEnd = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
    if (lineEnd == nullptr) lineEnd = end;
    if (parseLine(at, lineEnd, name, code)) table.insert(name, code);
    at = lineEnd == end ? end : lineEnd + 1;
  }
  return table;
}

QHash<QString, char32_t> readIconCodepoints(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return parseIconCodepoints(file.readAll());
}

}  // namespace kivo::theme
