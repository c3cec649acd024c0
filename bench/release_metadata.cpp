// Checking release metadata as a client does before an update: the
// signature, the form, channel, serial and expiry of metadata that lists
// 10,000 files (CheckMetadata, goal <= 1 ms), its parts, and then finding
// one file's entry in it (ReleaseMetadata::Find).
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "hotupdate/release_metadata.h"
#include "platform/data/json_document.h"

namespace {

using namespace corvid::HotUpdate;

struct Signed {
  std::string text;
  std::string envelope;
  TrustedKeys keys;
};

// Paths, sizes and digests of the shape a game's tree has.
const Signed& Metadata(size_t files) {
  static Signed s = [files] {
    ReleaseMetadata m;
    m.channel = "1";
    m.serial = 1000;
    m.published = static_cast<int64_t>(std::time(nullptr));
    m.expires = m.published + 7 * 86400;
    for (int v = 1; v <= 30; ++v) m.versions.push_back("1.0." + std::to_string(v));
    for (size_t i = 0; i < files; ++i) {
      ReleaseFile f;
      f.path = "hotfix/1.0.30/Game/Module" + std::to_string(i % 97) + "/Script" + std::to_string(i) + ".lua";
      f.size = 1000 + i * 37;
      f.digest_kind = DigestKind::Sha256;  // as `corvid publish` lists them
      f.digest = ContentDigest::Of(f.path, f.digest_kind);
      if (i % 50 == 0) {
        f.kind = "zip";
        f.unpacked = f.size * 3;
      }
      m.files.push_back(std::move(f));
    }
    const auto pair = UpdateSignature::GenerateKeyPair();
    Signed out;
    out.text = m.ToJson();
    out.envelope = SignatureSet::Make(ReleaseMetadata::kMetadataContext, out.text, {pair.secretKey});
    out.keys.keys = {pair.publicKey};
    return out;
  }();
  return s;
}

void BM_CheckMetadata(benchmark::State& state) {
  const Signed& s = Metadata(static_cast<size_t>(state.range(0)));
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (auto _ : state) {
    MetadataVerdict verdict = CheckMetadata(s.text, s.envelope, s.keys, "1", 999, now);
    if (verdict.check != MetadataCheck::Ok) state.SkipWithError(verdict.reason.c_str());
    benchmark::DoNotOptimize(verdict);
  }
  state.counters["bytes"] = static_cast<double>(s.text.size());
}
BENCHMARK(BM_CheckMetadata)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FindEntry(benchmark::State& state) {
  const Signed& s = Metadata(10000);
  const auto m = ReleaseMetadata::Parse(s.text);
  size_t i = 0;
  for (auto _ : state) {
    const std::string& path = m->files[i++ % m->files.size()].path;
    benchmark::DoNotOptimize(m->Find(path));
  }
}
BENCHMARK(BM_FindEntry);

// Where the check's time goes: hashing the signed bytes (once, whatever the
// number of signatures; CheckMetadata does it on the shared pool beside the
// parse), reading the text as general JSON (what any layout other than the
// written one costs), and the whole parse into entries.
void BM_CheckParts(benchmark::State& state) {
  const Signed& s = Metadata(10000);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: benchmark::DoNotOptimize(UpdateSignature::Prehashed(ReleaseMetadata::kMetadataContext, s.text)); break;
      case 1: benchmark::DoNotOptimize(corvid::JsonDocument::TryParse(s.text)); break;
      default: benchmark::DoNotOptimize(ReleaseMetadata::Parse(s.text)); break;
    }
  }
}
BENCHMARK(BM_CheckParts)->ArgName("hash0_json1_parse2")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
