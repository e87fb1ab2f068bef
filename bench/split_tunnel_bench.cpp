/*
 * Times how long applyRoutingMode takes to rewrite a 20-peer configuration, each peer allowing
 * every address, against a fixed list of 2,200 entries, once per split mode. Inputs are built once
 * outside the timed loop, and the output's size is reported as a counter.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/core/vpn/split_tunnel.h"

namespace {

// A configuration of 20 peer sections, each with its own AllowedIPs line.
std::string configuration() {
  std::string conf = "[Interface]\nPrivateKey = key\nAddress = 10.8.0.2/32\nDNS = 1.1.1.1\n";
  for (int peer = 0; peer < 20; ++peer) {
    conf += "\n[Peer]\nPublicKey = peer" + std::to_string(peer) +
            "\nAllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = 198.51.100." + std::to_string(peer) +
            ":51820\nPersistentKeepalive = 25\n";
  }
  return conf;
}

// 2,000 IPv4 networks and single addresses and 200 IPv6 networks, fixed by the seed.
std::vector<std::string> entries() {
  // A fixed seed keeps the list the same on every run, so timings compare.
  std::mt19937 rng(42);
  std::vector<std::string> out;
  for (int i = 0; i < 2000; ++i) {
    uint32_t address = rng();
    // rng() % 21 gives 0 to 20, so prefixes run from 12 to 32.
    int prefix = 12 + static_cast<int>(rng() % 21);
    // Every fourth entry is a bare address with no prefix.
    out.push_back(kivo::formatIpv4(address) + (i % 4 == 0 ? "" : "/" + std::to_string(prefix)));
  }
  for (int i = 0; i < 200; ++i) {
    // The shifted word reaches only bit 55, so the top byte stays 0x20.
    kivo::UInt128 value(0x2000000000000000ULL | (uint64_t{rng()} << 24) | rng(),
                        (uint64_t{rng()} << 32) | rng());
    // Prefixes run from 24 to 128.
    out.push_back(kivo::formatIpv6(value) + "/" + std::to_string(24 + rng() % 105));
  }
  return out;
}

void BM_ApplyRoutingMode(benchmark::State& state, kivo::SplitMode mode) {
  const std::string conf = configuration();
  const std::vector<std::string> list = entries();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = kivo::applyRoutingMode(conf, mode, list);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(BM_ApplyRoutingMode, excludeListed, kivo::SplitMode::excludeListed)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ApplyRoutingMode, includeListed, kivo::SplitMode::includeListed)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
