// What keeping the previous files costs before a patch is extracted:
// UpdateStaging::Stage over the tree an archive replaces, beside extracting
// that same archive (HotUpdateUtil::DecompressNow) into it, in one run.
// 2000 entries of 16 KiB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "hotupdate/hot_update_util.h"
#include "hotupdate/update_staging.h"
#include "platform/app/application.h"
#include "platform/io/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using corvid::HotUpdate::HotUpdateUtil;
using corvid::HotUpdate::UpdateStaging;

// main fills these before the benchmarks run, because a benchmark function receives only its
// State.
std::string g_root, g_archive, g_persistent;

void BM_ExtractArchive(benchmark::State& state) {
  for (auto _ : state) {
    if (const corvid::Status done = HotUpdateUtil::DecompressNow(g_archive, g_persistent); !done)
      state.SkipWithError(done.error().c_str());
  }
}
BENCHMARK(BM_ExtractArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StageArchive(benchmark::State& state) {
  for (auto _ : state) {
    if (const corvid::Status staged = UpdateStaging::Stage({g_archive}, "1.0.1", "1.0.2"); !staged)
      state.SkipWithError(staged.error().c_str());
    state.PauseTiming();
    // The staged copy is removed with the clock stopped, so each pass begins without the previous
    // pass's copy and only Stage is timed.
    fs::remove_all(UpdateStaging::Folder());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StageArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  g_root = (fs::temp_directory_path() / ("corvid_staging_bench_" + std::to_string(getpid()))).string();
  g_persistent = g_root + "/persistent";
  g_archive = g_root + "/patch_fw_1.0.1_1.0.2.zip";
  fs::create_directories(g_persistent);
  // Stage and Folder take no target folder as an argument, so the persistent path is set before
  // either runs.
  corvid::Application::SetPersistentDataPath(g_persistent);
  {
    // The block ends the writer's life before the archive is read.
    corvid::ZipWriter zip(g_archive);
    // The fixed seed gives the same bytes in every run, so timings compare.
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
      std::string bytes(16384, '\0');
      for (auto& c : bytes) c = static_cast<char>(rng() % 64);  // half compressible
      // Spreads the files over 20 folders of 100 each: file 45 becomes Bundle/Part5/f45.ab.
      zip.AddBytes("Bundle/Part" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".ab", std::move(bytes));
    }
    zip.Commit();
  }
  // Done here and not in a benchmark, so that a filter selecting only one of them still finds the
  // tree filled.
  HotUpdateUtil::DecompressNow(g_archive, g_persistent);  // the files the chain replaces
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_root);
  return 0;
}
