#include "host/tunnel/conf_text.h"

#include <vector>

namespace kivo {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string_view DropOneCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view AfterLeadingBlanks(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return line.substr(i);
}

std::string_view TrimBlanks(std::string_view piece) {
  while (!piece.empty() && IsBlank(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && IsBlank(piece.back())) piece.remove_suffix(1);
  return piece;
}

// Value trimming of single settings: blanks and tabs at the start, and also carriage returns at
// the end, since the line readers see CR LF texts whole.
std::string_view TrimValue(std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && (IsBlank(value.back()) || value.back() == '\r')) value.remove_suffix(1);
  return value;
}

bool IsStripCandidate(std::string_view line) {
  std::string_view rest = AfterLeadingBlanks(line);
  return rest.starts_with("AllowedIPs") || rest.starts_with("Address") || rest.starts_with("DNS");
}

// Returns false when the line is to be left out.
bool StripLine(std::string_view line, std::string& out, bool& dropped) {
  if (AfterLeadingBlanks(line).empty() || !IsStripCandidate(line)) {
    out.append(line);
    return true;
  }
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    out.append(line);
    return true;
  }
  std::string kept;
  std::string_view values = line.substr(eq + 1);
  size_t start = 0;
  while (start <= values.size()) {
    size_t comma = values.find(',', start);
    if (comma == std::string_view::npos) comma = values.size();
    std::string_view piece = TrimBlanks(values.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    if (piece.find(':') != std::string_view::npos) {
      dropped = true;
      continue;
    }
    if (!kept.empty()) kept.append(", ");
    kept.append(piece);
  }
  if (kept.empty()) return false;
  out.append(line.substr(0, eq + 1));
  out.push_back(' ');
  out.append(kept);
  return true;
}

// The value after the first "=" of the first line whose text after leading blanks satisfies
// `matches`; lines that match but hold no "=" are passed over.
template <typename Matches>
std::string_view FirstSettingValue(std::string_view text, Matches matches) {
  for (std::string_view line : SplitLines(text)) {
    if (!matches(AfterLeadingBlanks(line))) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    return TrimValue(line.substr(eq + 1));
  }
  return {};
}

}  // namespace

std::string StripIpv6FromConf(std::string_view text, bool* dropped) {
  std::string out;
  out.reserve(text.size() + 1);
  bool anyDropped = false;
  for (std::string_view line : SplitLines(text)) {
    if (StripLine(DropOneCarriageReturn(line), out, anyDropped)) out.push_back('\n');
  }
  if (dropped) *dropped = anyDropped;
  return out;
}

std::string InsertMtuIfMissing(std::string_view text) {
  std::string out(text);
  if (text.find("MTU") != std::string_view::npos) return out;
  size_t section = text.find("[Interface]");
  if (section == std::string_view::npos) return out;
  size_t lineEnd = text.find('\n', section);
  if (lineEnd == std::string_view::npos) return out;
  out.insert(lineEnd + 1, "MTU = 1280\n");
  return out;
}

std::string EndpointHostFromConf(std::string_view text) {
  std::string_view value =
      FirstSettingValue(text, [](std::string_view rest) { return rest.starts_with("Endpoint"); });
  size_t colon = value.rfind(':');
  if (colon != std::string_view::npos) value = value.substr(0, colon);
  return std::string(value);
}

std::string DnsValueFromConf(std::string_view text) {
  auto isDnsKey = [](std::string_view rest) {
    if (!rest.starts_with("DNS")) return false;
    if (rest.size() == 3) return true;
    char next = rest[3];
    return next == ' ' || next == '\t' || next == '=' || next == '\r';
  };
  return std::string(FirstSettingValue(text, isDnsKey));
}

}  // namespace kivo
