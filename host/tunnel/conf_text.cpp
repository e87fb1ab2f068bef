/*
 * Reads configuration text the way the tunnel library does and builds rewritten text from those
 * readings. ReadConfLine strips the comment and Unicode white space and sorts each line into
 * blank, section, setting or other. SameConfName and ConfListEntries compare names and split list
 * values, and ForEachConfLine feeds lines to the readers. StripIpv6FromConf and InsertMtuIfMissing
 * produce new text. The single-setting readers go through FirstSettingValue, whose result is a
 * view into the given text.
 */
#include "host/tunnel/conf_text.h"

#include <algorithm>
#include <array>

namespace kivo {
namespace {

// The tunnel library trims what Unicode calls white space; beyond ASCII these are the UTF-8
// forms of U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
constexpr std::array<std::string_view, 18> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F"};
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// 0x20 and 0x09 through 0x0D: space, tab, line feed, vertical tab, form feed, carriage return.
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the white space that `piece` starts with (front) or ends with (back), 0 if none.
std::size_t SpaceAtFront(std::string_view piece) {
  if (piece.empty()) return 0;
  if (IsAsciiSpace(piece.front())) return 1;
  if (piece.starts_with(kIdeographicSpace)) return kIdeographicSpace.size();
  for (std::string_view space : kWideSpaces) {
    if (piece.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t SpaceAtBack(std::string_view piece) {
  if (piece.empty()) return 0;
  if (IsAsciiSpace(piece.back())) return 1;
  if (piece.ends_with(kIdeographicSpace)) return kIdeographicSpace.size();
  for (std::string_view space : kWideSpaces) {
    if (piece.ends_with(space)) return space.size();
  }
  return 0;
}

// Removes one space at a time from each end, so mixed runs of ASCII and wide spaces go too.
std::string_view TrimSpace(std::string_view piece) {
  while (std::size_t n = SpaceAtFront(piece)) piece.remove_prefix(n);
  while (std::size_t n = SpaceAtBack(piece)) piece.remove_suffix(n);
  return piece;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lines copied unchanged would otherwise keep "\r" before the added "\n"; ReadConfLine trims it
// anyway.
std::string_view DropOneCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool IsStripCandidate(std::string_view key) {
  return SameConfName(key, "AllowedIPs") || SameConfName(key, "Address") ||
         SameConfName(key, "DNS");
}

// Returns false when the line is to be left out.
bool StripLine(std::string_view line, std::string& out, bool& dropped) {
  const ConfLine read = ReadConfLine(line);
  // Comments, sections and other settings are copied as they are.
  if (read.kind != ConfLine::Kind::kSetting || !IsStripCandidate(read.name)) {
    out.append(line);
    return true;
  }
  std::string kept;
  for (std::string_view entry : ConfListEntries(read.value)) {
    // Any entry with a colon counts as IPv6, e.g. "::/0" or "fd00::2/64".
    if (entry.find(':') != std::string_view::npos) {
      dropped = true;
      continue;
    }
    if (!kept.empty()) kept.append(", ");
    kept.append(entry);
  }
  // A candidate with no entry left, also one whose value was empty to begin with, is left out, and
  // the caller then adds no line feed.
  if (kept.empty()) return false;
  out.append(read.head);
  out.push_back(' ');
  out.append(kept);
  return true;
}

// The value of the first setting named `key`.
std::string_view FirstSettingValue(std::string_view text, std::string_view key) {
  std::string_view found;
  bool seen = false;
  ForEachConfLine(text, [&](std::string_view line) {
    // Later lines are still visited but ignored; the match may lie in any section.
    if (seen) return;
    const ConfLine read = ReadConfLine(line);
    if (read.kind != ConfLine::Kind::kSetting || !SameConfName(read.name, key)) return;
    found = read.value;
    seen = true;
  });
  return found;
}

}  // namespace

ConfLine ReadConfLine(std::string_view line) {
  ConfLine read;
  // A "#" anywhere, even inside a value, starts the comment.
  std::string_view content = TrimSpace(line.substr(0, line.find('#')));
  if (content.empty()) return read;
  // "[]" is a section with an empty name; "[" alone or "[Peer" falls through to kOther.
  if (content.front() == '[' && content.back() == ']' && content.size() >= 2) {
    read.kind = ConfLine::Kind::kSection;
    read.name = content.substr(1, content.size() - 2);
    return read;
  }
  const std::size_t eq = content.find('=');
  // "= x" passes this test and becomes a setting with an empty name.
  if (content.front() == '[' || eq == std::string_view::npos) {
    read.kind = ConfLine::Kind::kOther;
    return read;
  }
  read.kind = ConfLine::Kind::kSetting;
  read.name = TrimSpace(content.substr(0, eq));
  read.value = TrimSpace(content.substr(eq + 1));
  // `content` is a piece of `line`, so the "=" has the same place in both.
  const std::size_t lineEq = static_cast<std::size_t>(content.data() - line.data()) + eq;
  read.head = line.substr(0, lineEq + 1);
  return read;
}

bool SameConfName(std::string_view a, std::string_view b) {
  // Only ASCII letters fold; other bytes must match exactly.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::vector<std::string_view> ConfListEntries(std::string_view value) {
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    std::string_view entry = TrimSpace(value.substr(start, comma - start));
    start = comma + 1;
    if (!entry.empty()) entries.push_back(entry);
  }
  return entries;
}

std::string StripIpv6FromConf(std::string_view text, bool* dropped) {
  std::string out;
  // One extra byte for the line feed added when the last line has none.
  out.reserve(text.size() + 1);
  bool anyDropped = false;
  ForEachConfLine(text, [&](std::string_view line) {
    // Every kept line ends with exactly one "\n".
    if (StripLine(DropOneCarriageReturn(line), out, anyDropped)) out.push_back('\n');
  });
  if (dropped) *dropped = anyDropped;
  return out;
}

std::string InsertMtuIfMissing(std::string_view text) {
  std::string out(text);
  // Any "MTU", whether in a key, value or comment, leaves the text unchanged; the search is
  // case-sensitive.
  if (text.find("MTU") != std::string_view::npos) return out;
  // After the section line itself: the same words in a comment or a value are no section.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Only lines ending with a line feed are examined; output of StripIpv6FromConf always ends
    // with one.
    if (end == std::string_view::npos) return out;
    const ConfLine read = ReadConfLine(text.substr(start, end - start));
    if (read.kind == ConfLine::Kind::kSection && SameConfName(read.name, "Interface")) {
      // Inserted right after the first [Interface] line.
      out.insert(end + 1, "MTU = 1280\n");
      return out;
    }
    start = end + 1;
  }
  return out;
}

std::string EndpointHostFromConf(std::string_view text) {
  std::string_view value = FirstSettingValue(text, "Endpoint");
  size_t colon = value.rfind(':');
  if (colon != std::string_view::npos) value = value.substr(0, colon);
  return std::string(value);
}

std::string DnsValueFromConf(std::string_view text) {
  // The whole value, comma-separated list included.
  return std::string(FirstSettingValue(text, "DNS"));
}

}  // namespace kivo
