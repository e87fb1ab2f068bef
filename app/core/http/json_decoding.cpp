#include "app/core/http/json_decoding.h"

namespace kivo::http {
namespace {

// Deeper documents are taken as text: a hostile answer must not exhaust the stack of code that
// later walks or copies the value.
constexpr int kMaxJsonDepth = 200;

bool nestingWithinLimit(const std::string& body) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : body) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::optional<nlohmann::json> decodeJson(const std::string& body) {
  if (!nestingWithinLimit(body)) return std::nullopt;
  auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace kivo::http
