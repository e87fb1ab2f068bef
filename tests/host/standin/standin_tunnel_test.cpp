/*
 * Checks the helpers behind the tunnel library: counting peer sections in conf text, building the
 * counters answer the stats pipe sends and parsing it back, and the fixed-size ring log file with
 * its wrap-around to slot 0.
 */
#include "host/tunnel_standin/standin_tunnel.h"

#include <gtest/gtest.h>

#include "host/diag/ring_log.h"
#include "host/tunnel/uapi_counters.h"
#include "tests/host/os/fakes.h"

namespace kivo::standin {
namespace {

TEST(StandinTunnel, CountsPeerSections) {
  EXPECT_EQ(CountPeers(""), 0);
  EXPECT_EQ(CountPeers("[Interface]\nPrivateKey = x\n"), 0);
  // Only a line whose trimmed text is "[Peer]", in any case, counts. "[Peers]" and the commented
  // line do not, which gives 2.
  EXPECT_EQ(CountPeers("[Interface]\r\n[Peer]\r\nA=1\r\n  [peer] \r\n[Peers]\n# [Peer]\n"), 2);
}

TEST(StandinTunnel, CountersOfEveryPeerGrowWithEachRequest) {
  // With 2 peers at request 1, the totals are 1024 + 2048 = 3072 received and 512 + 1024 = 1536
  // sent. At request 2 both double.
  TunnelCounters first = ParseUapiCounters(CountersAnswer(2, 1));
  TunnelCounters second = ParseUapiCounters(CountersAnswer(2, 2));
  EXPECT_EQ(first.received, 1024 + 2048);
  EXPECT_EQ(first.sent, 512 + 1024);
  EXPECT_EQ(second.received, 2 * first.received);
  std::string answer = CountersAnswer(0, 5);
  // The answer ends with a blank line, even with no peers, and never carries a private_key line.
  EXPECT_EQ(answer.substr(answer.size() - 2), "\n\n");
  EXPECT_EQ(answer.find("private_key"), std::string::npos);
}

TEST(StandinTunnel, RingLogEntriesAreReadableAndWrapAround) {
  testing::TempDir dir;
  std::wstring path = (dir.path() / "Data" / "log.bin").wstring();
  AppendRingLog(path, "one");
  AppendRingLog(path, std::string(600, 'y'));
  std::string bytes = testing::ReadFileBytes(path);
  // The first append creates the file at its full size, the header plus every slot, however few
  // entries have been written.
  ASSERT_EQ(bytes.size(), kRingLogHeaderSize + kRingLogEntrySize * kRingLogEntryCount);
  std::vector<RingLogEntry> entries = ReadRingLogEntries(bytes);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "one");
  // Text longer than a slot holds is cut to kRingLogTextSize bytes.
  EXPECT_EQ(entries[1].text, std::string(kRingLogTextSize, 'y'));

  // Next slot = the last one: the following two writes fill it and wrap to slot 0.
  bytes[4] = static_cast<char>(0xFF);
  bytes[5] = 0x07;
  // The altered header is written back before the next append reads it.
  testing::WriteFileBytes(path, bytes);
  AppendRingLog(path, "last slot");
  AppendRingLog(path, "wrapped");
  entries = ReadRingLogEntries(testing::ReadFileBytes(path));
  ASSERT_EQ(entries.size(), 3u);
  // Slot 0's "one" is overwritten by "wrapped", so the slot-1 text now comes first.
  EXPECT_EQ(entries[0].text, std::string(kRingLogTextSize, 'y'));
  EXPECT_EQ(entries[1].text, "last slot");
  EXPECT_EQ(entries[2].text, "wrapped");
}

}  // namespace
}  // namespace kivo::standin
