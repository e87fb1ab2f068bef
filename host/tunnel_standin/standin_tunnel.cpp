/*
 * Holds the helpers that both platforms' service sides share: counting peers in the configuration
 * text, building the counters answer for the n-th request, telling when a request is complete, and
 * appending entries to the ring log file.
 */
#include "host/tunnel_standin/standin_tunnel.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/diag/ring_log.h"
#include "host/os/env.h"

namespace kivo::standin {
namespace {

// Blanks at the front are spaces and tabs; at the back a carriage return counts too, so CRLF lines
// compare like LF ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// For example "  [PEER]\r" counts, while "[Peer] x" does not, since the trimmed line must be
// exactly six characters.
bool IsPeerHeader(std::string_view line) {
  line = Trim(line);
  if (line.size() != 6) return false;
  constexpr std::string_view kHeader = "[peer]";
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kHeader[i]) return false;
  }
  return true;
}

void PutLittleEndian(std::string& bytes, std::size_t offset, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetLittleEndian(const std::string& bytes, std::size_t offset, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
  }
  return value;
}

}  // namespace

int CountPeers(std::string_view configuration) {
  int peers = 0;
  while (!configuration.empty()) {
    std::size_t end = configuration.find('\n');
    if (IsPeerHeader(configuration.substr(0, end))) ++peers;
    // A last line without a newline is still checked before the loop ends.
    if (end == std::string_view::npos) break;
    configuration.remove_prefix(end + 1);
  }
  return peers;
}

std::string CountersAnswer(int peers, std::int64_t request_number) {
  std::string answer = "protocol_version=1\n";
  for (int i = 0; i < peers; ++i) {
    char key[65];
    // Each peer gets a different 64-character key, because the start of the digit cycle shifts by
    // its index.
    for (int k = 0; k < 64; ++k) key[k] = "0123456789abcdef"[(i + k) % 16];
    key[64] = '\0';
    answer += std::string("public_key=") + key + "\n";
    // For example, with 2 peers at request 3, peer 1 reports rx 6144 and tx 3072.
    answer += "rx_bytes=" + std::to_string(std::int64_t{1024} * (i + 1) * request_number) + "\n";
    answer += "tx_bytes=" + std::to_string(std::int64_t{512} * (i + 1) * request_number) + "\n";
  }
  // The final blank line is what the reader's exchange waits for.
  answer += "errno=0\n\n";
  return answer;
}

bool IsCompleteRequest(std::string_view request) {
  return request.find("\n\n") != std::string_view::npos;
}

void AppendRingLog(const std::wstring& path, std::string_view text) {
  const std::size_t size = kRingLogHeaderSize + kRingLogEntrySize * kRingLogEntryCount;
  std::filesystem::path file(path);
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A missing file, or one of the wrong size or magic, is rebuilt as all zeros with the magic, so
  // its next slot starts at 0.
  if (bytes.size() != size || GetLittleEndian(bytes, 0, 4) != kRingLogMagic) {
    bytes.assign(size, '\0');
    PutLittleEndian(bytes, 0, kRingLogMagic, 4);
  }
  std::uint32_t slot =
      static_cast<std::uint32_t>(GetLittleEndian(bytes, 4, 4)) % kRingLogEntryCount;
  std::size_t offset = kRingLogHeaderSize + kRingLogEntrySize * slot;
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  PutLittleEndian(bytes, offset, static_cast<std::uint64_t>(now), 8);
  // The entry is an 8-byte little-endian nanosecond timestamp followed by the text, cut or
  // NUL-padded to kRingLogTextSize.
  std::string field(text.substr(0, kRingLogTextSize));
  field.resize(kRingLogTextSize, '\0');
  bytes.replace(offset + 8, kRingLogTextSize, field);
  // The next slot wraps: after the last slot it becomes 0.
  PutLittleEndian(bytes, 4, (slot + 1) % kRingLogEntryCount, 4);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring StandinRingLogPath() {
  if (auto path = os::CurrentEnv().Get(L"KIVO_RING_LOG"); path && !path->empty()) return *path;
  return RingLogPath();
}

}  // namespace kivo::standin
