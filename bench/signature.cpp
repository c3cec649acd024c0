// Checking a downloaded archive: its signature (UpdateSignature::VerifyFile)
// against its MD5 (Md5::EncodeFile, the check every client makes anyway) on the same file
// in the same run. The file comes from CORVID_SIG_FILE (bench/signature.sh);
// without it a 100 MiB temporary file is made and removed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "boot/md5.h"
#include "hotupdate/update_signature.h"

namespace {

using corvid::HotUpdate::UpdateSignature;

// Times two whole-file checks, a digest and a signature verification, over one shared file. main
// picks or creates the file, then makes the key pair and the signature, and only then runs the
// benchmarks, which just read these globals. Both report bytes per second from the same file size,
// so their rates compare directly.
std::string g_path;
UpdateSignature::KeyPair g_pair;
std::string g_signature;

void BM_Md5File(benchmark::State& state) {
  for (auto _ : state) {
    auto digest = corvid::Md5::EncodeFile(g_path);
    if (!digest) state.SkipWithError("can't read the file");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(g_path)));
}
// Wall time drives the rate, so time spent waiting for the disk counts as well as CPU time.
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifySignatureFile(benchmark::State& state) {
  for (auto _ : state) {
    const auto check = UpdateSignature::VerifyFile(g_path, g_signature, g_pair.publicKey);
    if (check != UpdateSignature::Check::Ok) state.SkipWithError("the signature does not verify");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(g_path)));
}
BENCHMARK(BM_VerifySignatureFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Set only for the generated file, so a file named by the environment is not deleted at the end.
  bool own = false;
  if (const char* file = std::getenv("CORVID_SIG_FILE")) {
    g_path = file;
  } else {
    // The process id in the name keeps simultaneous runs from writing the same file.
    g_path = (std::filesystem::temp_directory_path() / ("corvid_sig_bench_" + std::to_string(getpid()))).string();
    own = true;
    std::ofstream out(g_path, std::ios::binary);
    std::vector<char> block(1 << 20);
    // The fixed seed gives the same bytes on every run. One block of 1,048,576 bytes is written
    // 100 times, 104,857,600 in all.
    std::mt19937 rng(1);
    for (auto& c : block) c = static_cast<char>(rng());
    for (int i = 0; i < 100; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  // The pair is new on each run, so the signature has to be made here, after the file is complete:
  // the stream above closes at the end of its block.
  g_pair = UpdateSignature::GenerateKeyPair();
  g_signature = UpdateSignature::SignFile(g_path, g_pair.secretKey).value_or("");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (own) std::filesystem::remove(g_path);
  return 0;
}
