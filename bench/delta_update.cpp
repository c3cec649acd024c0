// The codec under the delta archives, on one asset bundle of 5.3 MiB (stored
// texture-like bytes) of which 2 of 40 assets changed: making the delta
// (zstd level 19, long matches, the base as prefix) and applying it.
// bench/delta_update.sh runs the archives, the peer tools and the updates.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "hotupdate/binary_delta.h"

namespace {

using namespace corvid::HotUpdate;

struct Pair {
  std::string base, target;
};

const Pair& BundlePair() {
  static const Pair pair = [] {
    std::mt19937_64 rng(7);
    Pair p;
    constexpr size_t kAsset = 138000;
    for (int a = 0; a < 40; ++a) {
      std::string asset(kAsset, '\0');
      for (auto& c : asset) c = static_cast<char>(rng());
      p.base += asset;
      if (a == 5 || a == 23)
        for (auto& c : asset) c = static_cast<char>(rng());
      p.target += asset;
    }
    return p;
  }();
  return pair;
}

void BM_DeltaMake(benchmark::State& state) {
  const Pair& p = BundlePair();
  size_t size = 0;
  for (auto _ : state) size = BinaryDelta::Make(p.base, p.target).size();
  state.counters["delta_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.target.size()));
}
BENCHMARK(BM_DeltaMake)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeltaApply(benchmark::State& state) {
  const Pair& p = BundlePair();
  const std::string delta = BinaryDelta::Make(p.base, p.target);
  for (auto _ : state) benchmark::DoNotOptimize(BinaryDelta::Apply(p.base, delta, p.target.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.target.size()));
}
BENCHMARK(BM_DeltaApply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
