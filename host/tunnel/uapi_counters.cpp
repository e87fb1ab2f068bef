/*
 * Reads the tunnel's byte counters through its configuration pipe. The exchange sends the get
 * request and gathers the answer up to its blank line, and the parser sums the per-peer lines.
 * Both the number reading and the summing clamp at the 64-bit limits instead of overflowing.
 */
#include "host/tunnel/uapi_counters.h"

#include <limits>

namespace kivo {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Space and the control characters tab through carriage return, the blanks of the C locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  // For example a = kMax - 5 and b = 10 gives kMax.
  if (b > 0 && a > kMax - b) return kMax;
  if (b < 0 && a < kMin - b) return kMin;
  return a + b;
}

}  // namespace

std::wstring TunnelPipeName(const std::wstring& tunnel_name) {
  return L"\\\\.\\pipe\\ProtectedPrefix\\Administrators\\AmneziaWG\\" + tunnel_name;
}

std::int64_t ParseSignedDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate toward the sign so that the minimum value is reachable without overflow.
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (negative) {
      // C++ division truncates toward zero, which for these negative bounds is the ceiling the
      // test needs: with value -922337203685477580 and digit 8 the test passes and the result is
      // exactly kMin; any further digit returns kMin.
      if (value < (kMin + digit) / 10) return kMin;
      value = value * 10 - digit;
    } else {
      if (value > (kMax - digit) / 10) return kMax;
      value = value * 10 + digit;
    }
  }
  return value;
}

TunnelCounters ParseUapiCounters(std::string_view answer) {
  TunnelCounters counters;
  while (!answer.empty()) {
    std::size_t end = answer.find('\n');
    std::string_view line = answer.substr(0, end);
    answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
    // A CRLF line reads like an LF one; for example rx_bytes=10\r\nrx_bytes=5 gives 15 received.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view kRx = "rx_bytes=";
    constexpr std::string_view kTx = "tx_bytes=";
    if (line.substr(0, kRx.size()) == kRx) {
      counters.received =
          SaturatingAdd(counters.received, ParseSignedDecimal(line.substr(kRx.size())));
    } else if (line.substr(0, kTx.size()) == kTx) {
      counters.sent = SaturatingAdd(counters.sent, ParseSignedDecimal(line.substr(kTx.size())));
    }
  }
  return counters;
}

TunnelCounters ExchangeUapiCounters(os::PipeConnection& pipe) {
  (void)pipe.Write(kUapiGetRequest);
  std::string buffer;
  char chunk[4096];
  for (;;) {
    std::ptrdiff_t n = pipe.Read(chunk, sizeof chunk);
    if (n <= 0) break;
    // The blank line may straddle two chunks, so look from just before the new bytes.
    std::size_t from = buffer.empty() ? 0 : buffer.size() - 1;
    buffer.append(chunk, static_cast<std::size_t>(n));
    if (buffer.find("\n\n", from) != std::string::npos) break;
  }
  return ParseUapiCounters(buffer);
}

}  // namespace kivo
