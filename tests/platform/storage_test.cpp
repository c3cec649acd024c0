// The package-file reader (real zip files), built-in resources and stored
// preferences.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/app/application.h"
#include "platform/core/process_state.h"
#include "platform/io/builtin_resources.h"
#include "platform/core/file_util.h"
#include "platform/core/log.h"
#include "platform/io/package_file.h"
#include "platform/io/preferences.h"
#include "platform/io/asset_bundle.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

using test::WriteFile;

// A package as the installer leaves it: bundles stored, other entries deflated.
void MakePackage(const std::string& path, const std::vector<std::tuple<std::string, std::string, bool>>& entries) {
  // An ASSERT_ failure returns from this helper only: it is recorded, but the calling test carries
  // on. ZIP_TRUNCATE empties an archive already at `path`, so the package holds just the given
  // entries.
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, data, stored] : entries) {
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only when zip_close
    // writes the archive, so `entries` must stay alive and unchanged until then; binding by
    // reference in the loop avoids pointing at a temporary.
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0);
    // A stored entry's bytes lie unchanged in the archive, so a byte range of the package file can
    // stand for it. A deflated entry has no such range.
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  // The archive is written here, not before, so a failure of any source also shows up here.
  ASSERT_EQ(zip_close(z), 0);
}

// Reads bytes with a plain file stream, independent of PackageFile, so it can check the offsets
// that class hands out. The result has `size` bytes even after a short read: the rest stays NUL,
// and a wrong range shows up as a mismatch in the caller's comparison.
std::string ReadRange(const std::string& path, uint64_t offset, uint64_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string out(size, '\0');
  in.read(out.data(), static_cast<std::streamsize>(size));
  return out;
}

TEST(PackageFileTest, ZipEntriesStreamingPathsAndStoredOffsets) {
  test::TempDir dir;
  const std::string bundle(5000, 'B');
  const std::string config = R"({"domain": "example"})";
  std::vector<std::tuple<std::string, std::string, bool>> entries = {
      {"AndroidManifest.xml", "<manifest/>", false},
      {"assets/client.json", config, false},
      {"assets/Bundle/ui/main.bundle", bundle, true},
      {"assets/Bundle/ui/other.bundle", std::string(100, 'o'), true},
  };
  MakePackage(dir.File("game.apk"), entries);
  auto opened = PackageFile::OpenZip(dir.File("game.apk"));
  ASSERT_TRUE(opened) << opened.error();
  const auto& package = *opened;
  EXPECT_TRUE(package->IsZip());
  // Entries() counts the manifest too, while the streaming methods below see just the three
  // entries under assets/ and take names without that prefix.
  EXPECT_EQ(package->Entries().size(), 4u);
  EXPECT_EQ(package->ReadStreaming("client.json"), config);
  EXPECT_TRUE(package->ExistsStreaming("Bundle/ui/main.bundle"));
  EXPECT_FALSE(package->ExistsStreaming("AndroidManifest.xml"));
  // The comparison depends on order. The list is sorted by byte value, so "Bundle" with its
  // capital comes before "client.json", although the package was built the other way round.
  EXPECT_EQ(package->ListStreaming(),
            (std::vector<std::string>{"Bundle/ui/main.bundle", "Bundle/ui/other.bundle", "client.json"}));
  auto loc = package->LocateStreaming("Bundle/ui/main.bundle");
  ASSERT_TRUE(loc.has_value());
  EXPECT_TRUE(loc->stored);
  EXPECT_EQ(loc->path, dir.File("game.apk"));
  // The range must start at the entry's data, past its local header and name; an offset to the
  // header would give 5000 bytes beginning with "PK" instead of 'B'.
  EXPECT_EQ(ReadRange(loc->path, loc->offset, loc->size), bundle);
  // The second bundle lies behind the first, so its offset is right only if the earlier entries
  // are counted in.
  auto other = package->LocateStreaming("Bundle/ui/other.bundle");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(ReadRange(other->path, other->offset, other->size), std::string(100, 'o'));
  // DataOffset takes the full entry name, unlike the streaming methods.
  EXPECT_FALSE(package->DataOffset("assets/client.json").has_value());  // compressed
  EXPECT_FALSE(package->LocateStreaming("missing").has_value());
  EXPECT_FALSE(package->ReadStreaming("../game.apk").has_value());
}

TEST(PackageFileTest, DamagedAndMissingPackagesAreRefusedWithAReason) {
  test::TempDir dir;
  WriteFile(dir.File("junk.apk"), "this is not a zip archive at all");
  const auto junk = PackageFile::OpenZip(dir.File("junk.apk"));
  EXPECT_FALSE(junk);
  // The reason must name the file, since a caller may pass it on without further context.
  EXPECT_NE(junk.error().find("junk.apk"), std::string::npos);
  EXPECT_FALSE(PackageFile::OpenZip(dir.File("absent.apk")));
  // A truncated package: the reader opens nothing or reads nothing, but never crashes.
  MakePackage(dir.File("full.apk"), {{"assets/a.txt", std::string(4000, 'a'), false}});
  std::string bytes = ReadRange(dir.File("full.apk"), 0, fs::file_size(dir.File("full.apk")));
  // A zip's directory and end record come last, so the first half of the file has lost at least
  // the end record.
  WriteFile(dir.File("cut.apk"), bytes.substr(0, bytes.size() / 2));
  // value_or turns a refused open into null, as both outcomes are allowed here; only a successful
  // read of a.txt would be wrong.
  auto cut = PackageFile::OpenZip(dir.File("cut.apk")).value_or(nullptr);
  if (cut) {
    EXPECT_FALSE(cut->ReadStreaming("a.txt").has_value());
  }
  // A stored entry whose directory claims about 4 GiB: no such allocation, no
  // byte offset for a reader that would run past the end of the file.
  MakePackage(dir.File("liar.apk"), {{"assets/b.bundle", std::string(4000, 'b'), true}});
  std::string liar = ReadRange(dir.File("liar.apk"), 0, fs::file_size(dir.File("liar.apk")));
  // This signature starts a central directory header. The entry's data is nothing but 'b', so the
  // first match is the real header.
  const size_t central = liar.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // The uncompressed size is a little-endian 32-bit field 24 bytes into that header, so these
  // bytes claim 0xFFFFFFF0, or 4294967280. All ones would instead mean that the size is in a zip64
  // field. Four bytes replace four, so the other offsets in the archive still hold.
  liar.replace(central + 24, 4, "\xf0\xff\xff\xff");
  WriteFile(dir.File("liar.apk"), liar);
  auto opened_liar = PackageFile::OpenZip(dir.File("liar.apk"));
  // Opening succeeds despite the false size; the entry is refused when it is read.
  ASSERT_TRUE(opened_liar) << opened_liar.error();
  const auto& lying = *opened_liar;
  LogCapture log;
  EXPECT_FALSE(lying->ReadStreaming("b.bundle").has_value());
  EXPECT_TRUE(log.Contains("b.bundle is damaged"));
  auto where = lying->LocateStreaming("b.bundle");
  ASSERT_TRUE(where.has_value());
  // The entry is still located, but not as stored, which tells the caller not to use it as a plain
  // byte range.
  EXPECT_FALSE(where->stored);
}

// An archive with two entries of one name is refused by the readers that
// look entries up by name, naming the entry: which copy wins would be up to
// the reader ("SECOND COPY" once replaced a bundle unnoticed).
TEST(PackageFileTest, TwoEntriesOfOneNameAreRefusedByPackagesAndBundles) {
  test::TempDir dir;
  // The archive is made from raw bytes because MakePackage adds with ZIP_FL_OVERWRITE, which would
  // replace the first copy. Another entry stands between the two, so comparing neighbours would
  // not find them.
  const std::string twice = test::RawZip({{"assets/Bundle/x", "first"}, {"assets/a.txt", "a"}, {"assets/Bundle/x", "SECOND COPY"}});
  WriteFile(dir.File("twice.zip"), twice);
  // Both readers must give the same wording, with the full entry name including assets/.
  const std::string expected = "twice.zip: two entries named \"assets/Bundle/x\"";
  const auto package = PackageFile::OpenZip(dir.File("twice.zip"));
  EXPECT_FALSE(package);
  EXPECT_NE(package.error().find(expected), std::string::npos) << package.error();
  const auto bundle = AssetBundle::LoadFromFile(dir.File("twice.zip"));
  EXPECT_FALSE(bundle);
  EXPECT_NE(bundle.error().find(expected), std::string::npos) << bundle.error();
  // Names that differ in case are two assets.
  WriteFile(dir.File("cases.zip"), test::RawZip({{"assets/a", "1"}, {"assets/A", "2"}}));
  const auto cases = PackageFile::OpenZip(dir.File("cases.zip"));
  ASSERT_TRUE(cases) << cases.error();
  // value_or makes a missing entry fail as a plain mismatch. Getting "2" and not "1" shows that
  // lookup respects case.
  EXPECT_EQ((*cases)->ReadStreaming("A").value_or(""), "2");
}

TEST(PackageFileTest, DesktopFolderIsThePlainStreamingAssetsFolder) {
  test::TempDir dir;
  WriteFile(dir.File("client.json"), "{}");
  WriteFile(dir.File("Bundle/x.bundle"), "xyz");
  // A folder gives the same streaming interface as a package, but names are relative to the folder
  // itself, with no assets/ prefix.
  auto folder = PackageFile::OpenFolder(dir.Path());
  EXPECT_FALSE(folder->IsZip());
  EXPECT_EQ(folder->ReadStreaming("client.json"), "{}");
  EXPECT_EQ(folder->ListStreaming(), (std::vector<std::string>{"Bundle/x.bundle", "client.json"}));
  auto loc = folder->LocateStreaming("Bundle/x.bundle");
  ASSERT_TRUE(loc.has_value());
  // A loose file is its own byte range: it starts at 0 and runs for its whole length, here the 3
  // bytes of "xyz".
  EXPECT_EQ(loc->offset, 0u);
  EXPECT_EQ(loc->size, 3u);
  EXPECT_FALSE(folder->ReadStreaming("../x").has_value());
}

TEST(BuiltinResourcesTest, EndingsAreTriedInOrderAndNamesStayInside) {
  test::TempDir dir;
  WriteFile(dir.File("Resources/game_settings.json"), "json");
  WriteFile(dir.File("Resources/game_settings.bytes"), "bytes");
  WriteFile(dir.File("Resources/Lua/Bootstrap.lua.bytes"), "print(1)");
  // This file lies beside the resource folder, where "../secret" plus ".txt" would reach it. The
  // null expected below therefore means the name was refused, not that nothing was there.
  WriteFile(dir.File("secret.txt"), "secret");
  BuiltinResources::SetFolder(dir.File("Resources"));
  auto settings = BuiltinResources::LoadText("game_settings");
  ASSERT_NE(settings, nullptr);
  // With .json and .bytes both present, .json wins.
  EXPECT_EQ(settings->Text(), "json");
  EXPECT_EQ(settings->Name(), "game_settings");
  WriteFile(dir.File("Resources/game_settings.txt"), "txt");
  // The .txt file appeared after the first load and now wins over .json, so the name is looked up
  // afresh on this call.
  EXPECT_EQ(BuiltinResources::LoadText("game_settings")->Text(), "txt");
  EXPECT_EQ(BuiltinResources::ReadBytes("Lua/Bootstrap.lua"), "print(1)");
  EXPECT_EQ(BuiltinResources::LoadText("missing"), nullptr);
  EXPECT_EQ(BuiltinResources::LoadText("../secret"), nullptr);
  // The folder is static state and would otherwise still point into this test's directory when
  // later tests run.
  BuiltinResources::SetFolder("");
}

TEST(FileUtilTest, OnlyRegularFilesReadAndEveryFaultHasAReason) {
  test::TempDir dir;
  WriteFile(dir.File("empty.txt"), "");
  // The length is given because a string made from the bare literal would stop at the NUL and hold
  // only "a".
  WriteFile(dir.File("data.bin"), std::string("a\0b", 3));
  fs::create_directories(dir.File("folder.json"));
  ASSERT_EQ(::mkfifo((dir.File("pipe")).c_str(), 0600), 0);
  // An empty file is a success with empty text, distinct from the nullopt of a fault.
  EXPECT_EQ(ReadWholeFile(dir.File("empty.txt")), "");
  EXPECT_EQ(ReadWholeFile(dir.File("data.bin")), std::string("a\0b", 3));
  const struct {
    const char* name;
    const char* reason;
  } faults[] = {{"absent", "No such file or directory"}, {"folder.json", "it is a directory"},
                {"pipe", "it is not a regular file"}};  // a pipe without a writer must not hang the reader
  for (const auto& c : faults) {
    const auto read = ReadWholeFile(dir.File(c.name));
    EXPECT_EQ(read, std::nullopt) << c.name;
    EXPECT_EQ(read.error(), c.reason) << c.name;
  }
}

// The store at `path`, or null (and a failed case) when it cannot be opened.
std::unique_ptr<Preferences> OpenStore(const std::string& path) {
  // EXPECT_ is used because ASSERT_ needs a function returning void. Callers therefore have to
  // check for null before using the store.
  auto opened = Preferences::Open(path);
  EXPECT_TRUE(opened) << opened.error();
  return opened ? std::move(*opened) : nullptr;
}

TEST(PreferencesTest, ValuesSurviveReopeningAndAnyBytesRoundTrip) {
  test::TempDir dir;
  // Nothing here creates the prefs folder, so opening the store has to.
  const std::string path = dir.File("prefs/preferences.sqlite");
  // The literal has 39 characters, counting the \0 in the middle; 40 also takes its terminating
  // NUL. The value thus holds quotes, a newline, SQL text and two NULs, followed by multi-byte
  // UTF-8, and must come back byte for byte.
  const std::string awkward = std::string("line\n'quote\"; DROP TABLE prefs; --\0zero", 40) + "热更新";
  {
    // The inner scope destroys this store before the next one opens, so the checks below read what
    // reached the disk.
    auto p = OpenStore(path);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->SetString("hotfix_lua_url", "http://a/b"));
    EXPECT_TRUE(p->SetString("hotfix_lua_content", awkward));
    EXPECT_TRUE(p->SetString("hotfix_lua_url", "http://a/c"));
    EXPECT_TRUE(p->SetString("gone", "x"));
    EXPECT_TRUE(p->DeleteKey("gone"));
  }
  auto p = OpenStore(path);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetString("hotfix_lua_url"), "http://a/c");
  EXPECT_EQ(p->GetString("hotfix_lua_content"), awkward);
  EXPECT_FALSE(p->HasKey("gone"));
  EXPECT_EQ(p->GetString("absent", "fallback"), "fallback");
  // Keys come back sorted, not in the order they were set, and the url that was set twice is
  // listed once.
  EXPECT_EQ(p->Keys(), (std::vector<std::string>{"hotfix_lua_content", "hotfix_lua_url"}));
  EXPECT_TRUE(p->DeleteAll());
  EXPECT_TRUE(p->Keys().empty());
}

TEST(PreferencesTest, AWriterKilledMidWriteLeavesTheOldOrTheNewValue) {
  test::TempDir dir;
  const std::string path = dir.File("preferences.sqlite");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child opens its own store after the fork, because an SQLite connection must not be carried
  // across one.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto p = OpenStore(path);
    for (int i = 0;; ++i) {
      // A value is 20000 copies of one letter, and the next write uses the next letter, so a torn
      // value would show as a mix. _exit leaves without running the parent's inherited test
      // cleanup in the child.
      if (!p || !p->SetString("save", std::string(20000, static_cast<char>('a' + i % 26)))) ::_exit(1);
      if (i == 0 && ::write(ready[1], "x", 1) != 1) ::_exit(1);
    }
  }
  char byte;
  // Waiting for this byte guarantees that one value is complete before the kill, so an empty store
  // is no valid outcome below.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // The child moves on to later writes meanwhile, so the kill lands at an arbitrary point among
  // them.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // A child that ended through _exit(1) was not signalled, so a failed write is not mistaken for a
  // kill.
  ASSERT_TRUE(WIFSIGNALED(status));
  auto p = OpenStore(path);
  ASSERT_NE(p, nullptr);
  const std::string value = p->GetString("save");
  ASSERT_EQ(value.size(), 20000u);
  // The size check above makes value[0] valid. Finding no other letter means that the value comes
  // from a single write.
  EXPECT_EQ(value.find_first_not_of(value[0]), std::string::npos);
}

// A child runs `writes` forever, telling the parent after each completed one;
// the parent lets a few complete and kills it during a later one.
template <class Write>
void KillDuringWrites(int completed, Write writes) {
  // `writes` gets 0, 1, 2 and so on and returns false on failure. It runs only in the child, so
  // whatever it opens or changes in memory is unseen by the parent; results have to be checked
  // through the file system.
  int progress[2];
  ASSERT_EQ(::pipe(progress), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(progress[0]);
    for (int i = 0;; ++i) {
      if (!writes(i)) ::_exit(1);
      if (::write(progress[1], "x", 1) != 1) ::_exit(1);
    }
  }
  ::close(progress[1]);
  char byte;
  // The parent has closed its own write end, so if the child exits early, read returns 0 and the
  // assertion fails instead of waiting forever.
  for (int i = 0; i < completed; ++i) ASSERT_EQ(::read(progress[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(progress[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
}

TEST(PreferencesTest, ValuesSetTogetherSurviveAKillTogether) {
  const std::vector<std::string> keys = {"hotfix_lua_url", "hotfix_lua_content", "hotfix_lua_md5"};
  // Different counts move the kill to different stages of the store's life.
  for (int completed : {1, 7, 23}) {
    test::TempDir dir;
    const std::string path = dir.File("preferences.sqlite");
    KillDuringWrites(completed, [&](int i) {
      // The static is initialised on the first call, inside the child, and then serves all its
      // writes. The parent's copy stays uninitialised, so the child of the next round opens its
      // own new path.
      static std::unique_ptr<Preferences> p = OpenStore(path);
      std::vector<std::pair<std::string, std::string>> values;
      // The three keys of a batch share one letter. After 7 completed batches the last reported
      // one is i = 6, all 'g'; a kill inside the next must leave three 'g' values or three 'h'
      // values.
      for (const auto& k : keys) values.emplace_back(k, std::string(5000, static_cast<char>('a' + i % 26)));
      return p && p->SetStrings(values);
    });
    auto p = OpenStore(path);
    ASSERT_NE(p, nullptr);
    const std::string first = p->GetString(keys[0]);
    ASSERT_EQ(first.size(), 5000u);
    for (const auto& k : keys) EXPECT_EQ(p->GetString(k), first) << k << " after " << completed << " batches";
  }
}

TEST(FileUtilTest, AFileReplacedAtomicallyIsWholeOldOrWholeNewAfterAKill) {
  for (int completed : {1, 5, 17}) {
    test::TempDir dir;
    const std::string path = dir.File("version.txt");
    KillDuringWrites(completed, [&](int i) {
      // The length depends on the letter: i = 4 writes 300001 times 'e', i = 5 writes 300002 times
      // 'f'. A new text over an old length is therefore noticed even if the letters are uniform.
      return WriteFileAtomic(path, std::string(300000 + (i % 26) % 3, static_cast<char>('a' + i % 26)));
    });
    auto text = ReadWholeFile(path);
    ASSERT_TRUE(text.has_value());
    // This has to be an ASSERT_: the unsigned subtraction below would wrap around for a shorter
    // text.
    ASSERT_GE(text->size(), 300000u);
    EXPECT_EQ(text->find_first_not_of((*text)[0]), std::string::npos);
    // For 'e' the letter index is 4 and 4 % 3 is 1, matching a length of 300001.
    EXPECT_EQ(text->size() - 300000, static_cast<size_t>(((*text)[0] - 'a') % 3));
  }
  test::TempDir dir;
  // Unlike the preferences store, the atomic write does not create missing folders; it fails and
  // names the path.
  const Status written = WriteFileAtomic(dir.File("missing/folder/file"), "x");
  EXPECT_FALSE(written);
  EXPECT_NE(written.error().find("missing/folder/file"), std::string::npos) << written.error();
}

TEST(PreferencesTest, DefaultStoreLivesBesideThePersistentFolderAndBadFilesAreRefused) {
  test::TempDir dir;
  // The trailing slash is deliberate: the store's name is built from the folder's name, and must
  // become "persistent.preferences.sqlite" beside the folder, not a file inside it.
  Application::SetPersistentDataPath((dir.File("persistent")) + "/");
  fs::create_directories(dir.File("persistent"));
  // The default store is shared by the process, so one left open under another path has to be
  // closed before the new path counts.
  Preferences::CloseDefault();
  Preferences::Default().SetString("k", "v");
  // Closing makes the later GetString reopen the file rather than answer from an open store.
  Preferences::CloseDefault();
  EXPECT_TRUE(fs::exists(dir.File("persistent.preferences.sqlite")));
  fs::remove_all(dir.File("persistent"));  // a wipe of the downloaded content
  EXPECT_EQ(Preferences::Default().GetString("k"), "v");
  Preferences::CloseDefault();
  ResetProcessState();
  // SQLite's own open call does not read the file's header, so Preferences::Open has to touch the
  // database to notice that this is none.
  WriteFile(dir.File("garbage.sqlite"), std::string(4096, 'g'));
  const auto garbage = Preferences::Open(dir.File("garbage.sqlite"));
  EXPECT_FALSE(garbage);
  EXPECT_NE(garbage.error().find("garbage.sqlite: "), std::string::npos) << garbage.error();
}

}  // namespace
}  // namespace corvid
