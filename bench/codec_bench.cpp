#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/standard_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A map of two keys nested `depth` levels (one-entry maps whose key is the next level), equal
// down to their last level, so every insertion compares the whole nesting.
Bytes nestedKeys(int depth) {
  Bytes message = {13, 2};
  for (uint8_t leaf : {uint8_t{1}, uint8_t{2}}) {
    for (int i = 0; i < depth; ++i) message.insert(message.end(), {13, 1});
    message.insert(message.end(), {3, leaf, 0, 0, 0});
    message.insert(message.end(), static_cast<size_t>(depth) + 1, 0);
  }
  return message;
}

void BM_DecodeNestedKeys(benchmark::State& state) {
  const Bytes message = nestedKeys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::standard_codec::DecodeMessage(message));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_DecodeNestedKeys)->Arg(16)->Arg(20)->Arg(64)->Arg(255);

// Lists that each claim the rest of a 64 KiB message, as deep as the decoder allows.
void BM_DecodeListsClaimingTheRest(benchmark::State& state) {
  const size_t size = 64 * 1024;
  Bytes message;
  for (int level = 0; level < 256; ++level) {
    const size_t rest = size - message.size() - 6;
    const size_t claim = level == 255 ? rest : 1;
    message.insert(message.end(),
                   {12, 255, static_cast<uint8_t>(claim), static_cast<uint8_t>(claim >> 8),
                    static_cast<uint8_t>(claim >> 16), 0});
  }
  message.resize(size, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::standard_codec::DecodeMessage(message));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_DecodeListsClaimingTheRest);

}  // namespace

BENCHMARK_MAIN();
