#pragma once

// The one reading of a tunnel configuration text (UTF-8, one setting per line) that the policy,
// the rewriters and the readers of single settings share, and those rewriters and readers.

#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// One line as the tunnel library reads it: everything from the first "#" on is a comment, the
// rest is trimmed of white space (Unicode's, also inside the name and the value), a section is
// the whole remaining text in brackets, a setting is a key, "=" and a value.
struct ConfLine {
  enum class Kind { kBlank, kSection, kSetting, kOther };
  Kind kind = Kind::kBlank;
  // The text between the brackets, or the key.
  std::string_view name;
  // A setting's value, trimmed; never holds a comment.
  std::string_view value;
  // The line up to and including the setting's "=".
  std::string_view head;
};

// `line` without its line feed.
ConfLine ReadConfLine(std::string_view line);

// The library compares section and key names without regard to case.
bool SameConfName(std::string_view a, std::string_view b);

// The entries of a list value (DNS, Address, AllowedIPs), split at "," and trimmed as the library
// trims them; empty entries are left out.
std::vector<std::string_view> ConfListEntries(std::string_view value);

// Calls `visit(line)` for every line of `text` (separated by line feeds).
template <typename Visit>
void ForEachConfLine(std::string_view text, Visit visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    visit(text.substr(start, end - start));
    start = end + 1;
  }
}

// Drops IPv6 entries from AllowedIPs, Address and DNS settings (keys in any case); a setting
// left with no entry is left out, a rewritten one loses its comment. The output has line feeds
// only and ends with one. `dropped` (optional) tells whether any entry was removed.
std::string StripIpv6FromConf(std::string_view text, bool* dropped = nullptr);

// Adds "MTU = 1280" after the "[Interface]" line when the text holds no "MTU" at all.
std::string InsertMtuIfMissing(std::string_view text);

// The host part of the first Endpoint setting (everything before its last ":"), or empty.
std::string EndpointHostFromConf(std::string_view text);

// The value of the first DNS setting, or empty.
std::string DnsValueFromConf(std::string_view text);

}  // namespace kivo
