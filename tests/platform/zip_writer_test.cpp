/*
 * Writes zip archives and checks them by reading them back, through the package, bundle and
 * archive readers or as raw bytes. A writer is filled with AddBytes or AddFile and finished with
 * Commit; if Commit fails or is never called, neither the archive nor its ".part" file may be
 * left. The tests cover entries stored uncompressed, the modes with threads and streaming, the
 * limit on the number of entries, and names that are refused. Each test works in a temporary
 * folder named after the process id, so that test processes running side by side do not share
 * files.
 */
#include "platform/io/zip_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/io/asset_bundle.h"
#include "platform/io/package_file.h"
#include "platform/io/zip_archive.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

TEST(ZipWriter, StoredEntriesAreReadInPlaceAndAnEmptyArchiveOpens) {
  const fs::path dir = fs::temp_directory_path() / ("corvid-zipwriter-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string apk = (dir / "p.apk").string();
  {
    ZipWriter writer(apk);
    ASSERT_TRUE(writer.AddBytes("assets/a.txt", std::string(1000, 'a')));
    ASSERT_TRUE(writer.AddBytes("assets/Bundle/Base/b", "stored bytes", /*store=*/true));
    ASSERT_TRUE(writer.Commit()) << writer.Error();
  }
  EXPECT_FALSE(fs::exists(apk + ".part"));
  auto opened = PackageFile::OpenZip(apk);
  ASSERT_TRUE(opened) << opened.error();
  const auto& package = *opened;
  // The package looks under "assets/", so the entry is asked for without that prefix.
  EXPECT_EQ(package->ReadStreaming("a.txt").value_or(""), std::string(1000, 'a'));
  auto where = package->LocateStreaming("Bundle/Base/b");
  // Only a stored entry can be read in place: its bytes lie unchanged in the archive, so an offset
  // and a size are enough for a plain file stream, as below.
  ASSERT_TRUE(where && where->stored);
  std::ifstream in(apk, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(where->offset));
  std::string bytes(where->size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(bytes, "stored bytes");

  const std::string empty = (dir / "empty.zip").string();
  // With no entries Commit still has to write a valid archive, one that the bundle reader opens
  // and finds empty.
  ZipWriter none(empty);
  ASSERT_TRUE(none.Commit()) << none.Error();
  auto bundle = AssetBundle::LoadFromFile(empty);
  ASSERT_TRUE(bundle) << bundle.error();
  EXPECT_TRUE((*bundle)->GetAllAssetNames().empty());

  {
    ZipWriter discarded((dir / "never.zip").string());
    ASSERT_TRUE(discarded.AddBytes("x", "y"));
  }  // not committed: nothing is left behind
  EXPECT_FALSE(fs::exists(dir / "never.zip"));
  EXPECT_FALSE(fs::exists(dir / "never.zip.part"));
  fs::remove_all(dir);
}

class ZipWriterModes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvid-zipmodes-" + std::to_string(getpid()));
    // Process ids come round again, so a folder left by a run that broke off is cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Returns the path of a finished file: the temporary stream is closed at the end of its
  // statement, before anyone reads the path. Empty content still makes a file.
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Reads raw bytes; stream buffer iterators do not skip white space as formatted reading would.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

// The publisher's parallel mode is a mode of the same writer: whatever the
// threads and the streaming bound, the same entries give the same bytes, and
// every entry reads back.
TEST_F(ZipWriterModes, ThreadsAndStreamingGiveTheSameBytes) {
  // The fixed seed gives the same noise in each run, and random bytes leave deflate nothing to
  // shorten.
  std::mt19937 random(7);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string text(200000, 'x');
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a/text.txt", Put("text", text)}, {"a/noise.bin", Put("noise", noise)}, {"empty", Put("empty", "")}};
  std::vector<std::string> archives;
  // Pairs of thread count and streaming bound. No source comes near 1 << 30 bytes, so the first
  // two modes differ only in threads. The sources of 200000 and 300000 bytes are above the bounds
  // of 1000 and 0, which brings in streaming with four threads and with one.
  for (const auto& [threads, above] : std::vector<std::pair<unsigned, uint64_t>>{{1, 1u << 30}, {4, 1u << 30}, {4, 1000}, {1, 0}}) {
    const std::string out = (dir_ / ("out" + std::to_string(archives.size()) + ".zip")).string();
    ZipWriter::Options options;
    options.threads = threads;
    options.stream_above = above;
    ZipWriter writer(out, options);
    for (const auto& [name, source] : files) ASSERT_TRUE(writer.AddFile(name, source)) << writer.Error();
    ASSERT_TRUE(writer.AddBytes("b/bytes", "in memory"));
    ASSERT_TRUE(writer.Commit()) << writer.Error();
    // The total counts uncompressed bytes: 200000 + 300000 + 0 for the empty file + 9 for "in
    // memory" = 500009.
    EXPECT_EQ(writer.TotalSize(), text.size() + noise.size() + 9);
    archives.push_back(Slurp(out));
    auto opened = ZipArchive::OpenFile(out, false, true);
    ASSERT_TRUE(opened) << opened.error();
    auto& zip = *opened;
    // The three files and the one entry from memory.
    ASSERT_EQ(zip->Count(), 4);
    EXPECT_EQ(zip->ReadAll(zip->Locate("a/text.txt", false)), std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(zip->ReadAll(zip->Locate("a/noise.bin", false)), std::vector<uint8_t>(noise.begin(), noise.end()));
    EXPECT_TRUE(zip->Stat(zip->Locate("a/noise.bin", false))->stored) << "deflate gains nothing on noise";
    EXPECT_FALSE(zip->Stat(zip->Locate("a/text.txt", false))->stored);
  }
  // The first archive, from one thread and the high bound, is the reference for the others.
  for (size_t i = 1; i < archives.size(); ++i) EXPECT_EQ(archives[i], archives[0]) << "mode " << i;
}

// Past 65534 entries the archive needs the 64-bit end records; with them
// refused (as patches refuse them) the writer says so and leaves nothing.
TEST_F(ZipWriterModes, ManyEntriesTakeTheZip64FormOrAreRefused) {
  const std::string big = (dir_ / "big.zip").string(), classic = (dir_ / "classic.zip").string();
  ZipWriter::Options no64;
  no64.zip64 = false;
  // Both writers get the same entries, so the zip64 option alone accounts for the different
  // outcome.
  ZipWriter writer(big), refused(classic, no64);
  for (int i = 0; i < 65536; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'e');
    ASSERT_TRUE(writer.AddBytes(name, "", true));
    // Adding succeeds even past the limit; the refusal comes from Commit, when the number of
    // entries is final.
    ASSERT_TRUE(refused.AddBytes(name, "", true));
  }
  ASSERT_TRUE(writer.Commit()) << writer.Error();
  auto opened = ZipArchive::OpenFile(big, false, true);
  ASSERT_TRUE(opened) << opened.error();
  auto& zip = *opened;
  EXPECT_EQ(zip->Count(), 65536);
  // Entries keep the order in which they were added, so the last index has the last name.
  EXPECT_EQ(zip->NameAt(65535), "e65535");
  EXPECT_FALSE(refused.Commit());
  EXPECT_EQ(refused.LastFault(), ZipWriter::Fault::kTooMany);
  EXPECT_NE(refused.Error().find("more than 65534 entries"), std::string::npos) << refused.Error();
  EXPECT_FALSE(fs::exists(classic));
  EXPECT_FALSE(fs::exists(classic + ".part"));
}

// A name that readers would take differently is refused when it is added,
// naming it, and the archive is not written.
TEST_F(ZipWriterModes, NamesAreRefusedBeforeAnythingIsWritten) {
  // In each case the last name is the one refused. In the expected messages, bytes that are not
  // UTF-8 appear as \x escapes, so the error text itself stays readable.
  const struct {
    std::vector<std::string> names;
    bool ignore_case;
    ZipWriter::Fault fault;
    std::string error;
  } cases[] = {
      {{"a/b.txt", "a/b.txt"}, false, ZipWriter::Fault::kDuplicate, "\"a/b.txt\": two entries of that name"},
      {{"Bundle/x", "bundle/X"}, true, ZipWriter::Fault::kDuplicate,
       "\"Bundle/x\" and \"bundle/X\": two entries whose names differ only in case"},
      {{"ok", std::string("bad\xFF\xFE.txt")}, false, ZipWriter::Fault::kName,
       "\"bad\\xFF\\xFE.txt\": the name is not UTF-8"},
      {{"\xC0\xAF"}, false, ZipWriter::Fault::kName, "\"\\xC0\\xAF\": the name is not UTF-8"},  // overlong "/"
      {{""}, false, ZipWriter::Fault::kName, "an entry needs a name"},
  };
  for (const auto& c : cases) {
    // All cases use the same path, which works because none of them may leave a file there.
    const std::string out = (dir_ / "refused.zip").string();
    ZipWriter::Options options;
    options.unique_ignoring_case = c.ignore_case;
    ZipWriter writer(out, options);
    bool added = true;
    // AddBytes stands before the &&, so each name is offered to the writer even after a refusal,
    // and one refusal is enough to keep the result false.
    for (const auto& name : c.names) added = writer.AddBytes(name, "x") && added;
    EXPECT_FALSE(added) << c.error;
    EXPECT_EQ(writer.LastFault(), c.fault) << c.error;
    EXPECT_EQ(writer.Error(), c.error);
    // A refused name spoils the whole archive: Commit fails too instead of writing the entries
    // that were accepted.
    EXPECT_FALSE(writer.Commit()) << c.error;
    EXPECT_FALSE(fs::exists(out)) << c.error;
  }
  // Names equal only without regard to case are two files where case counts.
  ZipWriter both((dir_ / "both.zip").string());
  // The default options compare names exactly, so the pair refused above with unique_ignoring_case
  // is accepted here.
  EXPECT_TRUE(both.AddBytes("Bundle/x", "1") && both.AddBytes("bundle/X", "2") && both.Commit()) << both.Error();
}

}  // namespace
}  // namespace corvid
