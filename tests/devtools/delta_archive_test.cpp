// Binary deltas: a delta makes exactly its file from its base and nothing
// else, and a delta archive is applied whole or not at all.
#include "devtools/delta_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <random>

#include "hotupdate/binary_delta.h"
#include "platform/io/zip_archive.h"
#include "platform/io/zip_writer.h"

namespace corvid::HotUpdate {
namespace {

namespace fs = std::filesystem;
namespace BD = BinaryDelta;

// Tests binary deltas on two levels: Make and Apply on strings in memory, then WriteDeltaArchive
// and ApplyArchive on real folders. The folder tests keep an "old" release, a "device" holding the
// same files and a "full.zip" of the new release; a delta archive is made from the first and last
// and applied to the device. They then compare the device's whole content with what is expected,
// after success and after refusal alike. Test data is seeded pseudo-random bytes, the same on each
// run and practically incompressible, so a small delta can only come from reusing the base.
std::string Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// A file that cannot be opened reads as an empty string, so a caller that must tell missing from
// empty checks for existence first.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Replaces an existing file. The stream is a temporary, closed at the end of its statement, so the
// bytes can be read back as soon as this returns.
void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(BinaryDelta, ADeltaMakesItsFileFromItsBaseAndNothingElse) {
  const std::string base = Noise(1 << 20, 1);
  std::string target = base;
  // The replacement is as long as what it replaces, so the bytes after it keep their offsets.
  target.replace(300000, 5000, Noise(5000, 2));  // one asset changed in place
  target += Noise(2000, 3);                      // and one added at the end
  const std::string delta = BD::Make(base, target);
  // 5000 + 2000 = 7000 bytes are new, which leaves up to 13000 for the delta's own bookkeeping;
  // the target itself is over a million bytes.
  EXPECT_LT(delta.size(), 20000u) << "only what changed is carried";
  const auto made = BD::Apply(base, delta, target.size());
  ASSERT_TRUE(made);
  // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of binary.
  EXPECT_TRUE(*made == target);

  // The corrupt case overwrites bytes 40 to 103 with 64 letters and keeps the delta's length and
  // its first 40 bytes, so neither a short input nor a damaged beginning gives it away. The size
  // is what the caller declares for the result; one case declares a byte too few.
  struct Case {
    const char* what;
    std::string base, delta;
    uint64_t size;
  } refused[] = {
      {"another base", Noise(1 << 20, 9), delta, target.size()},
      {"corrupt delta bytes", base, delta.substr(0, 40) + std::string(64, 'x') + delta.substr(104), target.size()},
      {"a result larger than declared", base, delta, target.size() - 1},
      {"not a delta at all", base, "hello", 5},
  };
  for (const auto& c : refused) {
    const auto r = BD::Apply(c.base, c.delta, c.size);
    // A delta against another base may decode into other bytes; the archive's
    // digest check refuses those, so here it must at least not be the file.
    EXPECT_TRUE(!r || *r != target) << c.what;
    if (!r) {
      EXPECT_FALSE(r.error().empty()) << c.what;
    }
  }
}

class DeltaArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("corvid-delta-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left a folder of the same name, and its files would show
    // up in the comparisons.
    fs::remove_all(root_);
    // The previous release, the device (at that release), and the new files.
    base_a_ = Noise(300000, 4);
    Write(root_ / "old/Bundle/a.bundle", base_a_);
    Write(root_ / "old/Lua/b.lua", "return 1\n");
    Write(root_ / "device/Bundle/a.bundle", base_a_);
    Write(root_ / "device/Lua/b.lua", "return 1\n");
    new_a_ = base_a_;
    // 100 bytes of 300000 change and the length stays, which makes this file the one worth a
    // delta.
    new_a_.replace(1000, 100, Noise(100, 5));
    ZipWriter full((root_ / "full.zip").string());
    full.AddBytes("Bundle/a.bundle", new_a_);
    full.AddBytes("Lua/b.lua", "return 2\n");
    full.AddBytes("Lua/new.lua", "return 3\n");
    ASSERT_TRUE(full.Commit()) << full.Error();
  }
  void TearDown() override { fs::remove_all(root_); }

  // Makes delta.zip from full.zip and the old release. The callback turns a path in the archive
  // into the old file's path, or an empty string when the old release has none, as for
  // Lua/new.lua, which is then carried whole.
  DeltaArchiveStats Publish() {
    return WriteDeltaArchive((root_ / "delta.zip").string(), (root_ / "full.zip").string(),
                             [&](const std::string& p) {
                               const fs::path f = root_ / "old" / p;
                               return fs::exists(f) ? f.string() : std::string();
                             },
                             2);
  }
  // The callback hands over the device's present bytes as the base, not those of the old release,
  // so a file changed on the device is noticed. nullopt stands for a missing file, which Read
  // alone would show as an empty one.
  Status ApplyToDevice() {
    return BD::ApplyArchive((root_ / "delta.zip").string(), (root_ / "device").string(),
                            [&](const std::string& p) -> std::optional<std::string> {
                              const fs::path f = root_ / "device" / p;
                              if (!fs::exists(f)) return std::nullopt;
                              return Read(f);
                            });
  }
  // Every file of the device folder, path -> bytes.
  std::map<std::string, std::string> Device() {
    std::map<std::string, std::string> files;
    // Walks the whole tree, so a leftover temporary file also makes a comparison fail. The map
    // sorts by path, so the order of the walk does not matter.
    for (const auto& e : fs::recursive_directory_iterator(root_ / "device"))
      if (e.is_regular_file()) files[fs::relative(e.path(), root_ / "device").string()] = Read(e.path());
    return files;
  }

  fs::path root_;
  // The bundle as the old release and the device hold it, and as full.zip holds it.
  std::string base_a_, new_a_;
};

TEST_F(DeltaArchiveTest, AnArchiveOfDeltasMakesTheNewReleaseFileForFile) {
  const auto stats = Publish();
  EXPECT_EQ(stats.deltas, 1u) << "the bundle changed in place: a delta";
  EXPECT_EQ(stats.whole, 2u) << "a new script, and a tiny one a delta cannot beat";
  EXPECT_LT(stats.delta_bytes * 4, stats.full_bytes);
  const Status applied = ApplyToDevice();
  ASSERT_TRUE(applied) << applied.error();
  const auto files = Device();
  // Two files replaced and one added; a fourth would be something left behind by the applying.
  EXPECT_EQ(files.size(), 3u);
  EXPECT_TRUE(files.at("Bundle/a.bundle") == new_a_);
  EXPECT_EQ(files.at("Lua/b.lua"), "return 2\n");
  EXPECT_EQ(files.at("Lua/new.lua"), "return 3\n");
}

TEST_F(DeltaArchiveTest, ADeviceOrArchiveThatDoesNotMatchFallsBackWithNothingWritten) {
  Publish();
  const auto before = Device();
  struct Case {
    const char* what;
    // Called once the device and the archive are back in order, to break one thing. The first case
    // swaps a single byte at offset 1000 and keeps the file's size, so only a look at the content
    // can find it.
    std::function<void()> spoil;
    const char* reason;
  } cases[] = {
      {"a base changed by hand on the device",
       [&] { Write(root_ / "device/Bundle/a.bundle", base_a_.substr(0, 1000) + "x" + base_a_.substr(1001)); },
       "not the one the delta was made against"},
      {"corrupt delta bytes behind a matching base digest",
       [&] {
         // Unpacks the archive, damages one entry and packs it again. The writer computes new zip
         // checksums for what it is given, so the damage has to be found by the delta code and not
         // by the zip reader. The manifest is copied unchanged.
         auto zip = *ZipArchive::OpenFile((root_ / "delta.zip").string(), false, true);
         std::vector<std::pair<std::string, std::string>> entries;
         for (int64_t i = 0; i < zip->Count(); ++i) {
           auto bytes = zip->ReadAll(i);
           std::string b(bytes->begin(), bytes->end());
           // Exclusive or with a value other than zero always changes the byte, and the entry
           // keeps its length.
           if (zip->NameAt(i) == "Bundle/a.bundle") b[b.size() / 2] ^= 0x5a;
           entries.emplace_back(zip->NameAt(i), b);
         }
         // Lets go of the archive before a new one is written to the same path.
         zip.reset();
         ZipWriter w((root_ / "delta.zip").string());
         for (auto& [n, b] : entries) w.AddBytes(n, b, n == "Bundle/a.bundle");
         ASSERT_TRUE(w.Commit());
       },
       "Bundle/a.bundle"},
      {"a listed file outside the folder",
       [&] {
         ZipWriter w((root_ / "delta.zip").string());
         // Seen from the device folder this path leads to root_/x.lua, where Device() does not
         // look. For this case the expected message is therefore what shows that the path was
         // refused.
         w.AddBytes(BD::kManifestName, BD::WriteManifest({{"../x.lua", 2, std::string(64, 'a')}}));
         w.AddBytes("x.lua", "hi");
         ASSERT_TRUE(w.Commit());
       },
       "not a file inside the folder"},
      {"a delta archive that is missing", [&] { fs::remove(root_ / "delta.zip"); }, "delta.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier cases leave delta.zip damaged, replaced or deleted, so each case starts from a new
    // one and from the device's first contents.
    Publish();
    for (const auto& [p, bytes] : before) Write(root_ / "device" / p, bytes);
    c.spoil();
    // Taken after the spoiling, because the first case changes the device itself; a comparison
    // with the earlier state would fail even when nothing was written.
    const auto spoiled = Device();
    const Status fallback = ApplyToDevice();
    EXPECT_FALSE(fallback);
    EXPECT_NE(fallback.error().find(c.reason), std::string::npos) << fallback.error();
    EXPECT_EQ(Device(), spoiled) << "nothing of it stays";
  }
}

// The files of one archive are made on several threads: whichever file does
// not fit, nothing of any other stays, and with all fitting every one is made.
TEST(DeltaArchive, ManyFilesAreMadeTogetherAndOneMisfitLeavesNothing) {
  const fs::path root = fs::temp_directory_path() / ("corvid-delta-many-" + std::to_string(::getpid()));
  fs::remove_all(root);
  ZipWriter full((root / "full.zip").string());
  std::map<std::string, std::string> news;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "Bundle/b" + std::to_string(i) + ".ab";
    std::string base = Noise(40000, 100 + i), target = base;
    // Each file is changed at a place of its own, from offset 0 for the first to 23000 for the
    // last, within its 40000 bytes and without changing its length.
    target.replace(static_cast<size_t>(i) * 1000, 300, Noise(300, 500 + i));
    Write(root / "old" / name, base);
    Write(root / "device" / name, base);
    full.AddBytes(name, target);
    news[name] = target;
  }
  ASSERT_TRUE(full.Commit()) << full.Error();
  const auto stats = WriteDeltaArchive((root / "delta.zip").string(), (root / "full.zip").string(),
                                       [&](const std::string& p) { return (root / "old" / p).string(); }, 2);
  // Were any file carried whole it would need no base, and the misfit below might go unnoticed.
  ASSERT_EQ(stats.deltas, 24u);
  const auto apply = [&] {
    return BD::ApplyArchive((root / "delta.zip").string(), (root / "device").string(),
                            [&](const std::string& p) -> std::optional<std::string> { return Read(root / "device" / p); });
  };
  const auto device = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root / "device"))
      if (e.is_regular_file()) files[fs::relative(e.path(), root / "device").string()] = Read(e.path());
    return files;
  };
  // Other bytes of the same size, in one file from the middle of the list, so that files both
  // before and after it could have been made already.
  Write(root / "device/Bundle/b17.ab", Noise(40000, 9));
  const auto spoiled = device();
  const Status fallback = apply();
  EXPECT_FALSE(fallback);
  EXPECT_NE(fallback.error().find("Bundle/b17.ab"), std::string::npos) << fallback.error();
  EXPECT_EQ(device(), spoiled) << "no result, no file beside one";

  // Only this file is put back. That the same archive now applies shows that the refused attempt
  // left the other 23 bases as they were.
  Write(root / "device/Bundle/b17.ab", Read(root / "old/Bundle/b17.ab"));
  const Status applied = apply();
  ASSERT_TRUE(applied) << applied.error();
  // Equal maps mean the same 24 names with the new bytes, and no extra file.
  EXPECT_TRUE(device() == news);
  fs::remove_all(root);
}

}  // namespace
}  // namespace corvid::HotUpdate
