// File digests with Md5::EncodeFile. The file comes from CORVID_MD5_FILE (as
// bench/md5.sh sets it, so that md5sum reads the same file in the same run);
// without it a 64 MiB temporary file is made and removed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "boot/md5.h"

namespace {

// Measures MD5 over a whole file and over byte arrays in memory. main settles the path before the
// benchmarks run, because BM_Md5File takes both the size and the contents from it, and afterwards
// removes the file if it made it. The in-memory benchmark needs no file.
std::string g_path;
bool g_own_file = false;

void BM_Md5File(benchmark::State& state) {
  const auto size = std::filesystem::file_size(g_path);
  for (auto _ : state) {
    auto digest = corvid::Md5::EncodeFile(g_path);
    if (!digest) state.SkipWithError("can't read the file");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Md5Bytes(benchmark::State& state) {
  std::vector<uint8_t> bytes(state.range(0));
  // The fixed seed gives the same bytes in every run.
  std::mt19937 rng(7);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  for (auto _ : state) benchmark::DoNotOptimize(corvid::Md5::Encode(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Md5Bytes)->Arg(64)->Arg(64 << 10);

}  // namespace

int main(int argc, char** argv) {
  if (const char* file = std::getenv("CORVID_MD5_FILE")) {
    g_path = file;
  } else {
    g_path = (std::filesystem::temp_directory_path() / ("corvid_md5_bench_" + std::to_string(getpid()))).string();
    g_own_file = true;
    std::ofstream out(g_path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::mt19937 rng(1);
    for (auto& c : block) c = static_cast<char>(rng());
    // 64 writes of the same 1 MiB block give 67,108,864 bytes. The stream closes at the end of
    // this branch, so the data is flushed before BM_Md5File asks for the size.
    for (int i = 0; i < 64; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A file named in the environment is left in place.
  if (g_own_file) std::filesystem::remove(g_path);
  return 0;
}
