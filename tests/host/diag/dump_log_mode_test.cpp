/*
 * Tests the /dumplog diagnostic mode. Each test builds a ring log image in memory with
 * RingLogBuilder, writes it where the mode looks for it, runs RunDumpLogMode, and compares the
 * tunnel-log.txt the mode writes in the data folder. SetUp chooses the log path for the platform
 * and TearDown removes the file, so Dump and DumpWithoutWriting rely on SetUp having run. The
 * cases cover matching the switch, short and missing files, a wrong magic, slot order after
 * wrap-around, a full text field, a cut-off last entry, times that cannot be converted, and
 * rewriting the output.
 */
#include <cstring>

#include "host/diag/diag_modes.h"
#include "host/diag/ring_log.h"
#include "host/os/text.h"
#include "tests/host/diag/host_fixture.h"

namespace kivo {
namespace {

constexpr std::int64_t kSecond = 1000000000;

// Builds a zero-filled image of a header followed by entry slots, with the magic stored
// little-endian in its first four bytes; by default it has room for kRingLogEntryCount entries.
class RingLogBuilder {
 public:
  explicit RingLogBuilder(std::size_t size = kRingLogHeaderSize +
                                             kRingLogEntrySize * kRingLogEntryCount,
                          std::uint32_t magic = kRingLogMagic)
      : bytes_(size, '\0') {
    // The bound on size lets images shorter than four bytes take only part of the magic; a 7-byte
    // image still gets all four bytes.
    for (std::size_t i = 0; i < 4 && i < size; ++i) bytes_[i] = static_cast<char>(magic >> (8 * i));
  }
  // Entry checks no bounds, so index must be a slot inside the size given to the constructor. The
  // text overwrites only as many bytes as it has, and the rest of the slot stays zero.
  RingLogBuilder& Entry(std::size_t index, std::int64_t time_ns, const std::string& text) {
    // Slot offset, e.g. index 1 starts at kRingLogHeaderSize + kRingLogEntrySize.
    std::size_t at = kRingLogHeaderSize + kRingLogEntrySize * index;
    for (int i = 0; i < 8; ++i) {
      // The time goes into the slot's first 8 bytes, little-endian; the unsigned cast keeps the
      // two's-complement bytes of negative times.
      bytes_[at + i] = static_cast<char>(static_cast<std::uint64_t>(time_ns) >> (8 * i));
    }
    bytes_.replace(at + 8, text.size(), text);
    return *this;
  }
  std::string bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class DumpLogModeTest : public testing::HostFixture {
 protected:
  std::filesystem::path ring_log;

  void SetUp() override {
    HostFixture::SetUp();
#ifdef _WIN32
    // On Windows the mode reads RingLogPath() itself, so any file left there by an earlier run is
    // removed first.
    ring_log = RingLogPath();
    std::filesystem::create_directories(ring_log.parent_path());
    std::filesystem::remove(ring_log);
#else
    // Elsewhere KIVO_RING_LOG points the mode at a file under the fixture's temporary root.
    ring_log = root.path() / "AmneziaWG" / "log.bin";
    std::filesystem::create_directories(ring_log.parent_path());
    env.vars[L"KIVO_RING_LOG"] = ring_log.wstring();
#endif
  }
  void TearDown() override {
    // The error_code overload keeps TearDown from throwing when a test never wrote the log.
    std::error_code ignored;
    std::filesystem::remove(ring_log, ignored);
  }

  std::string Dump(const std::string& log_bin) {
    testing::WriteFileBytes(ring_log, log_bin);
    return DumpWithoutWriting();
  }
  // The mode takes the switch and exits 0 even for a bad or missing log; such problems show up
  // only as text in tunnel-log.txt.
  std::string DumpWithoutWriting() {
    ModeOutcome outcome = RunDumpLogMode(L"/dumplog");
    EXPECT_TRUE(outcome.taken);
    EXPECT_EQ(outcome.exitCode, 0);
    return DataFile("tunnel-log.txt");
  }
};

TEST_F(DumpLogModeTest, SwitchIsFoundInAnyCaseAndPosition) {
  // Only the whole word matches, so "/dumplogs" is not taken, and a run that is not taken writes
  // no output file.
  EXPECT_FALSE(RunDumpLogMode(L"").taken);
  EXPECT_FALSE(RunDumpLogMode(L"/diagnet /dumplogs").taken);
  EXPECT_FALSE(std::filesystem::exists(DataDir() / "tunnel-log.txt"));
  EXPECT_TRUE(RunDumpLogMode(L"x \"a b\" /DumpLog").taken);
  EXPECT_TRUE(RunDumpLogMode(L"/DUMPLOG").taken);
}

TEST_F(DumpLogModeTest, HeaderOnlyOrShortFiles) {
  // An 8-byte file lists 0 lines, while 7 bytes or an empty file is too small.
  EXPECT_EQ(Dump(RingLogBuilder(8).bytes()), "tunnel ring log: 0 lines\r\n");
  EXPECT_EQ(Dump(RingLogBuilder(7).bytes()), "log.bin too small\r\n");
  EXPECT_EQ(Dump(""), "log.bin too small\r\n");
}

TEST_F(DumpLogModeTest, MissingLogNamesThePath) {
  EXPECT_EQ(DumpWithoutWriting(), "log.bin not found at " + os::WideToUtf8(RingLogPath()) + "\r\n");
}

TEST_F(DumpLogModeTest, WrongMagicIsReportedAndEntriesStillPrinted) {
  // A wrong magic is reported before the entries are read. Slot 0 is left zero and skipped, and
  // 3661 s is 1 h 1 min 1 s, giving 01:01:01.
  std::string log = RingLogBuilder(kRingLogHeaderSize + kRingLogEntrySize * 2, 0x12345678)
                        .Entry(1, 3661 * kSecond, "hello")
                        .bytes();
  EXPECT_EQ(Dump(log),
            "log.bin magic mismatch (uninitialized)\r\n"
            "tunnel ring log: 1 lines\r\n"
            "01:01:01  hello\r\n");
}

TEST_F(DumpLogModeTest, WrappedEntriesArePrintedInTimeOrderAndEmptyOnesSkipped) {
  // Slot order does not matter: the entries sort by time as 100 s, 200 s, 250 s and 300 s. The
  // extra 5 ns do not show in 00:05:00, and the all-zero slot 2 is skipped.
  std::string log = RingLogBuilder()
                        .Entry(0, 300 * kSecond + 5, "third")
                        .Entry(1, 100 * kSecond, "first")
                        .Entry(3, 200 * kSecond, "second")
                        .Entry(2047, 250 * kSecond, "last slot")
                        .bytes();
  EXPECT_EQ(Dump(log),
            "tunnel ring log: 4 lines\r\n"
            "00:01:40  first\r\n"
            "00:03:20  second\r\n"
            "00:04:10  last slot\r\n"
            "00:05:00  third\r\n");
}

TEST_F(DumpLogModeTest, FullTextFieldIsPrintedWholeAndNothingPastIt) {
  // The text fills the whole field with no terminator, and the next slot's time is a run of
  // printable bytes. Printing past the field would add those bytes to the first line.
  std::string full(kRingLogTextSize, 'x');
  std::string log = RingLogBuilder(kRingLogHeaderSize + kRingLogEntrySize * 2)
                        .Entry(0, 60 * kSecond, full)
                        .Entry(1, 0x4141414141414141, "next")
                        .bytes();
  std::string dump = Dump(log);
  // "tunnel ring log: 2 lines\r\n" is 26 bytes, so searching from 28 finds the end of the first
  // entry's line. The second entry's line is not compared.
  EXPECT_EQ(dump.substr(0, dump.find("\r\n", 28) + 2),
            "tunnel ring log: 2 lines\r\n00:01:00  " + full + "\r\n");
}

TEST_F(DumpLogModeTest, TruncatedLastEntryIsLeftOut) {
  std::string log = RingLogBuilder(kRingLogHeaderSize + kRingLogEntrySize * 3)
                        .Entry(0, 10 * kSecond, "a")
                        .Entry(1, 20 * kSecond, "b")
                        .Entry(2, 30 * kSecond, "c")
                        .bytes();
  // Dropping one byte leaves slot 2 incomplete, so only the two whole slots are read.
  log.resize(log.size() - 1);
  EXPECT_EQ(Dump(log), "tunnel ring log: 2 lines\r\n00:00:10  a\r\n00:00:20  b\r\n");
}

TEST_F(DumpLogModeTest, UnconvertibleTimesGetAPlaceholderAndKeepTheirText) {
  clock.max_seconds = 4102444800;  // a conversion that stops at 2100
  std::string log = RingLogBuilder(kRingLogHeaderSize + kRingLogEntrySize * 2)
                        .Entry(0, -1500000000, "before 1970")
                        .Entry(1, std::numeric_limits<std::int64_t>::max(), "far future")
                        .bytes();
  EXPECT_EQ(Dump(log),
            "tunnel ring log: 2 lines\r\n??:??:??  before 1970\r\n??:??:??  far future\r\n");
}

TEST_F(DumpLogModeTest, EachRunRewritesTheOutput) {
  // The first run leaves one line in the output, so the second run must replace the file, not
  // append to it.
  Dump(RingLogBuilder(kRingLogHeaderSize + kRingLogEntrySize).Entry(0, kSecond, "x").bytes());
  EXPECT_EQ(Dump(RingLogBuilder(8).bytes()), "tunnel ring log: 0 lines\r\n");
}

}  // namespace
}  // namespace kivo
