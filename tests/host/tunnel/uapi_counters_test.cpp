/*
 * Tests the reading of the tunnel's UAPI text: ParseSignedDecimal, ParseUapiCounters summing
 * rx_bytes and tx_bytes lines, and ExchangeUapiCounters, which writes the get request to a
 * ScriptedPipe and reads its chunks until a blank line.
 */
#include "host/tunnel/uapi_counters.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/host/os/fakes.h"

namespace kivo {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Leading blanks and one sign are accepted, and parsing stops at the first non-digit. Text without
// digits gives 0, and values out of range clamp to the int64 limits.
TEST(ParseSignedDecimal, ReadsLikeASigned64BitConversion) {
  struct Case {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"123", 123},
      {"  \t42", 42},
      {"+7", 7},
      {"-15", -15},
      {"12abc", 12},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"--5", 0},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"-9223372036854775808", kMin},
      {"-99999999999999999999", kMin},
      {"007", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSignedDecimal(c.text), c.value) << c.text;
}

TEST(ParseUapiCounters, SumsPeersToleratesCrLfAndIgnoresOtherLines) {
  TunnelCounters c = ParseUapiCounters(
      "private_key=00\nrx_bytes=5\r\ntx_bytes=6\r\nrx_bytes= 10\ntx_bytes=x\n"
      "last_rx_bytes=100\nRX_BYTES=100\n\n");
  // 5 + 10 = 15, a blank after the equals sign being allowed. tx_bytes=x adds 0, and last_rx_bytes
  // and RX_BYTES do not match.
  EXPECT_EQ(c.received, 15);
  EXPECT_EQ(c.sent, 6);
  TunnelCounters partial = ParseUapiCounters("rx_bytes=3\ntx_by");
  EXPECT_EQ(partial.received, 3);
  EXPECT_EQ(partial.sent, 0);
  TunnelCounters huge = ParseUapiCounters("rx_bytes=9223372036854775807\nrx_bytes=1\n");
  // The sum saturates at kMax instead of overflowing.
  EXPECT_EQ(huge.received, kMax);
}

TEST(ExchangeUapiCounters, StopsAtTheBlankLineEvenAcrossChunks) {
  std::string written;
  testing::ScriptedPipe pipe({"rx_bytes=1\n", "\n", "rx_bytes=1000\n\n"}, &written, true);
  TunnelCounters c = ExchangeUapiCounters(pipe);
  EXPECT_EQ(written, "get=1\n\n");
  // The blank line in the second chunk ends the reply, so the later 1000 is never counted.
  EXPECT_EQ(c.received, 1);
}

TEST(ExchangeUapiCounters, ReadFailureKeepsWhatArrived) {
  testing::ScriptedPipe pipe({"tx_bytes=8\r\n\r\n", "tx_bytes=1\r\n"}, nullptr, true);
  // Both chunks are summed, 8 + 1 = 9: the CRLF pair does not stop reading, and the failing read
  // that follows keeps the total.
  EXPECT_EQ(ExchangeUapiCounters(pipe).sent, 9);
}

}  // namespace
}  // namespace kivo
