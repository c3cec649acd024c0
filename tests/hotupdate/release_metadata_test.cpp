// Release metadata: its form and the client's checks of it, the signature
// envelope with thresholds, key statements, script names, the trust store,
// and what `corvid publish` writes.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "devtools/content_publisher.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/release_metadata.h"
#include "hotupdate/release_trust.h"
#include "platform/app/application.h"
#include "platform/core/process_state.h"
#include "platform/io/package_file.h"
#include "support/temp_dir.h"

namespace corvid {
namespace {

using namespace HotUpdate;

// A small release that the tests below read back, alter and sign. Its times leave 1500 as a moment
// when it is valid, and its serial of 10 is what the rollback cases compare with. Only the archive
// has a kind, an unpacked size and a SHA-256 digest; the others leave these at their defaults, so
// both shapes of entry are covered.
ReleaseMetadata Sample() {
  ReleaseMetadata m;
  m.channel = "1";
  m.serial = 10;
  m.published = 1000;
  m.expires = 2000;
  m.versions = {"1.0.1", "1.0.2"};
  // The files are deliberately not in path order, so a test can see that writing sorts them. The
  // archive's size and digest belong to no real file, which is enough for tests that parse only
  // the text.
  m.files = {{"version.txt", 12, ContentDigest::Of("1.0.1\n1.0.2\n"), "", std::nullopt},
             {"patch/android/patch_fw_1.0.1_1.0.2.zip", 300, ContentDigest::Of("zip", DigestKind::Sha256), "zip", 900,
              DigestKind::Sha256},
             {"1_config.dis", 40, ContentDigest::Of("{}"), "", std::nullopt}};
  return m;
}

TEST(ReleaseMetadataTest, TheTextReadsBackSortedAndFindsEachFile) {
  const ReleaseMetadata m = Sample();
  // Writing has to do the sorting, because the parser refuses a list that is out of order.
  const auto back = ReleaseMetadata::Parse(m.ToJson());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->channel, "1");
  EXPECT_EQ(back->serial, 10u);
  EXPECT_EQ(back->expires, 2000);
  EXPECT_EQ(back->versions, m.versions);
  ASSERT_EQ(back->files.size(), 3u);
  EXPECT_EQ(back->files.front().path, "1_config.dis");  // sorted by path
  const ReleaseFile* zip = back->Find("patch/android/patch_fw_1.0.1_1.0.2.zip");
  ASSERT_TRUE(zip);
  EXPECT_EQ(zip->kind, "zip");
  EXPECT_EQ(zip->unpacked, 900u);
  EXPECT_EQ(zip->digest_kind, DigestKind::Sha256);
  EXPECT_EQ(back->Find("version.txt")->digest_kind, DigestKind::Blake2b);
  // A path without its ending is a prefix of a listed one; Find must match whole paths only.
  EXPECT_FALSE(back->Find("patch/android/patch_fw_1.0.1_1.0.2"));
  // 64 hexadecimal digits stand for 32 bytes. Both kinds of digest have this length, so length
  // cannot tell them apart and the entry has to carry the kind.
  EXPECT_EQ(ContentDigest::Of("abc").size(), 64u);
  // The well-known SHA-256 test value for abc, which checks the algorithm itself and not just that
  // two calls agree.
  EXPECT_EQ(ContentDigest::Of("abc", DigestKind::Sha256), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ReleaseMetadataTest, TextsOfAnotherFormAreRefusedEachForItsReason) {
  const std::string good = Sample().ToJson();
  // Changes the first occurrence only. The check on the position matters: if the written form
  // changed and a fragment were no longer found, the case would not be testing what it names.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  // The reason is a fragment that the error must contain, so a text refused for some other cause
  // fails the test. In the last case the two equal paths have another entry between them, yet the
  // error must still speak of a path listed twice.
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"", "not JSON"},
      {"[]", "not a JSON object"},
      {replaced("corvid-release", "corvid-key-rotation"), "\"type\""},
      {replaced("\"format\":1", "\"format\":2"), "\"format\""},
      {replaced("\"serial\":10", "\"serial\":-1"), "\"serial\""},
      {replaced("\"versions\":[", "\"versions\":[1,"), "non-text"},
      {replaced("\"size\":40", "\"size\":\"40\""), "lacks a path, size or digest"},
      {replaced(ContentDigest::Of("{}"), "00"), "lacks a path, size or digest"},
      {replaced("\"unpacked\":900", "\"unpacked\":-9"), "\"unpacked\""},
      {replaced("\"path\":\"version.txt\"", "\"path\":\"1_config.dis\""), "twice"},
  };
  for (const auto& c : cases) {
    const auto m = ReleaseMetadata::Parse(c.text);
    EXPECT_FALSE(m) << c.reason;
    EXPECT_NE(m.error().find(c.reason), std::string::npos) << m.error();
  }
}

// The text `corvid publish` writes is read by a reader of its own exact form;
// everything else must read as any JSON reader reads it: white space, other
// member orders, unknown members, escapes, bytes past ASCII and numbers of
// other forms, kept or refused for the same reasons.
TEST(ReleaseMetadataTest, TextsOfOtherLayoutsReadAsJsonAndRefusalsKeepTheirReasons) {
  // One digest serves all the entries, so the checks at the end of the loop can compare every file
  // with the same value.
  const std::string digest = ContentDigest::Of("x");
  // Stops inside the open files array; each case adds its entries and the closing brackets itself.
  const std::string head = R"({"type":"corvid-release","format":1,"channel":"1","serial":7,"published":5,"expires":9,"versions":["1.0.1"],"files":[)";
  // The path goes in without escaping, so that a case can place a raw tab or an escape such as \/
  // in the JSON. Further members go in through rest, before the closing brace.
  const auto entry = [&](const std::string& path, const std::string& rest = "") {
    return "{\"path\":\"" + path + "\",\"size\":3,\"blake2b\":\"" + digest + "\"" + rest + "}";
  };
  // The layout as written: each entry on a line of its own and a line break at the end. Most cases
  // change one detail of this text.
  const std::string two = head + "\n" + entry("a") + ",\n" + entry("b") + "]}\n";
  // Takes a copy and alters the first occurrence only, so where both entries hold the same
  // fragment, just entry a changes and b stays as written.
  const auto replaced = [&](std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  // Several cases sit on a limit. 18446744073709551615 is the largest unsigned 64-bit number and
  // is read; one more is refused. -9223372036854775808 is the smallest signed one. 7.0 and 3e0 are
  // whole in value but refused, because these members must be written as plain integers. The cut
  // text loses exactly its last three characters, the two closing brackets and the line break.
  const struct {
    const char* what;
    std::string text;
    std::string refusal;  // empty: read, with these files
    // Looked at only when the text is expected to be read; refused cases leave it empty.
    std::vector<std::string> paths;
  } cases[] = {
      {"as written", two, "", {"a", "b"}},
      {"no files", head + "]}", "", {}},
      {"no versions", replaced(head, "[\"1.0.1\"]", "[]") + "]}", "", {}},
      {"white space between", replaced(two, "\"size\":3", "\"size\" : 3"), "", {"a", "b"}},
      {"white space before", " " + two, "", {"a", "b"}},
      {"entries on one line", head + entry("a") + "," + entry("b") + "]}", "", {"a", "b"}},
      {"members in another order", replaced(two, "{\"type\":\"corvid-release\",\"format\":1,", "{\"format\":1,\"type\":\"corvid-release\","),
       "", {"a", "b"}},
      {"an unknown member", replaced(two, "\"files\":[", "\"rollout\":{\"share\":0.5e0},\"files\":["), "", {"a", "b"}},
      {"an unknown member of an entry", head + "\n" + entry("a", ",\"x\":[1,-2.5]") + "]}", "", {"a"}},
      {"a SHA-256 entry", head + "\n" + entry("a") + ",\n" + replaced(entry("b"), "blake2b", "sha256") + "]}", "", {"a", "b"}},
      {"two digests", head + "\n" + entry("a", ",\"sha256\":\"" + digest + "\"") + "]}", "two digests", {}},
      {"an escaped path", head + "\n" + entry("a\\/b") + "]}", "", {"a/b"}},
      {"a path past ASCII", head + "\n" + entry("补丁/a") + "]}", "", {"补丁/a"}},
      {"a serial of 64 bits", replaced(two, "\"serial\":7", "\"serial\":18446744073709551615"), "", {"a", "b"}},
      {"published as -0", replaced(two, "\"published\":5", "\"published\":-0"), "", {"a", "b"}},
      {"the earliest time", replaced(two, "\"published\":5", "\"published\":-9223372036854775808"), "", {"a", "b"}},
      {"a serial past 64 bits", replaced(two, "\"serial\":7", "\"serial\":18446744073709551616"), "\"serial\"", {}},
      {"a serial with a fraction", replaced(two, "\"serial\":7", "\"serial\":7.0"), "\"serial\"", {}},
      {"a size with an exponent", replaced(two, "\"size\":3", "\"size\":3e0"), "lacks a path, size or digest", {}},
      {"a size with a leading zero", replaced(two, "\"size\":3", "\"size\":03"), "not JSON", {}},
      {"a control character in a path", head + "\n" + entry("a\tb") + "]}", "not JSON", {}},
      {"an empty path", head + "\n" + entry("") + "]}", "lacks a path, size or digest", {}},
      {"paths out of order", head + "\n" + entry("b") + ",\n" + entry("a") + "]}", "not sorted", {}},
      {"a path twice", head + "\n" + entry("a") + ",\n" + entry("a") + "]}", "twice", {}},
      {"text after the object", two + "x", "not JSON", {}},
      {"a NUL byte after the object", two + std::string(1, '\0'), "not JSON", {}},
      {"a cut text", two.substr(0, two.size() - 3), "not JSON", {}},
      {"a digest one digit short", replaced(two, digest, digest.substr(1)), "lacks a path, size or digest", {}},
  };
  for (const auto& c : cases) {
    const auto m = ReleaseMetadata::Parse(c.text);
    // A refused text has no files to compare, so the loop goes on once the reason has been
    // checked.
    if (!c.refusal.empty()) {
      EXPECT_FALSE(m) << c.what;
      EXPECT_NE(m.error().find(c.refusal), std::string::npos) << c.what << ": " << m.error();
      continue;
    }
    ASSERT_TRUE(m) << c.what << ": " << m.error();
    std::vector<std::string> paths;
    for (const auto& f : m->files) paths.push_back(f.path);
    // The order is compared too: the paths must come out just as the text lists them.
    EXPECT_EQ(paths, c.paths) << c.what;
    // These values are the same in every text that is read, so a layout that makes the reader skip
    // or shift a member shows up here.
    EXPECT_EQ(m->channel, "1") << c.what;
    EXPECT_EQ(m->expires, 9) << c.what;
    for (const auto& f : m->files) {
      EXPECT_EQ(f.size, 3u) << c.what;
      EXPECT_EQ(f.digest, digest) << c.what;
    }
  }
  // Which digest an entry lists survives both readers.
  const std::string sha = head + "\n" + replaced(entry("a"), "blake2b", "sha256") + "]}";
  // The same entry twice, once in the written layout and once with a space before the colon, which
  // takes it out of that layout.
  for (const std::string& text : {sha, replaced(sha, "\"size\":3", "\"size\" : 3")}) {
    const auto m = ReleaseMetadata::Parse(text);
    ASSERT_TRUE(m && m->files.size() == 1) << text;
    EXPECT_EQ(m->files[0].digest_kind, DigestKind::Sha256) << text;
  }
  // A digest is 64 lower-case hexadecimal digits: one other character, the
  // neighbours of the digits' ranges and upper case among them, anywhere in
  // it, and the entry is refused.
  for (const char* bad : {"/", ":", "`", "g", "G", "A", "F", " ", "\xc3"}) {
    // Both ends, one place in the middle, and 7 and 8 on either side of an eight-byte boundary, so
    // a check that works in blocks is tested at its edges.
    for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{33}, size_t{63}}) {
      std::string wrong = digest;
      wrong[at] = bad[0];
      // The last of the bad characters, 0xC3, is no valid UTF-8 in this place. The expected reason
      // is still the digest and not broken JSON.
      const auto m = ReleaseMetadata::Parse(replaced(two, digest, wrong));
      EXPECT_FALSE(m) << bad << " at " << at;
      EXPECT_NE(m.error().find("lacks a path, size or digest"), std::string::npos) << bad << " at " << at << ": "
                                                                                   << m.error();
    }
  }
  // The 16 digits are repeated four times to make 64, in rising and in falling order, so each
  // digit is accepted at several places. The result is the digest of nothing in particular:
  // parsing judges its form only.
  for (const char* good : {"0123456789abcdef", "fedcba9876543210"}) {
    std::string digits;
    while (digits.size() < 64) digits += good;
    EXPECT_TRUE(ReleaseMetadata::Parse(replaced(two, digest, digits))) << good;
  }
  // Every member an entry of the written form may have reads back.
  ReleaseMetadata full = Sample();
  // Goes through the written text, so optional members have to survive both writing and reading.
  const auto back = ReleaseMetadata::Parse(full.ToJson());
  ASSERT_TRUE(back);
  const ReleaseFile* zip = back->Find("patch/android/patch_fw_1.0.1_1.0.2.zip");
  ASSERT_TRUE(zip);
  EXPECT_EQ(zip->kind, "zip");
  EXPECT_EQ(zip->unpacked, 900u);
  // A size that was never given stays unset and does not turn into 0, which would claim an archive
  // with empty contents.
  EXPECT_FALSE(back->Find("version.txt")->unpacked);
}

TEST(ReleaseMetadataTest, TheClientChecksSignaturesChannelSerialAndExpiry) {
  // The first two pairs are the trusted ones; the third plays the stranger whose signature must
  // not count.
  const auto a = UpdateSignature::GenerateKeyPair(), b = UpdateSignature::GenerateKeyPair(),
             c = UpdateSignature::GenerateKeyPair();
  const std::string text = Sample().ToJson();
  // Every signature covers the same text and context, so the cases differ only in who signed and
  // in what the client knows.
  const auto sign = [&](std::vector<UpdateSignature::SecretKey> keys) {
    return SignatureSet::Make(ReleaseMetadata::kMetadataContext, text, keys);
  };
  // The number is the threshold: how many different listed keys must have signed.
  const TrustedKeys one{{a.publicKey}, 1};
  const TrustedKeys two{{a.publicKey, b.publicKey}, 2};
  // The release has serial 10 and expires at 2000. A highest serial of 10 passes, so a client can
  // read the same release again, while 11 makes it a rollback. At 2000 exactly it has already
  // expired. Two signatures by one key count once and miss a threshold of two; a stranger's
  // signature beside two good ones does no harm.
  const struct {
    const char* what;
    std::string envelope;
    TrustedKeys keys;
    std::string channel;
    uint64_t highest;
    int64_t now;
    MetadataCheck expected;
  } cases[] = {
      {"good", sign({a.secretKey}), one, "1", 10, 1500, MetadataCheck::Ok},
      {"an equal serial", sign({a.secretKey}), one, "1", 10, 1500, MetadataCheck::Ok},
      {"rolled back", sign({a.secretKey}), one, "1", 11, 1500, MetadataCheck::RolledBack},
      {"expired at its second", sign({a.secretKey}), one, "1", 0, 2000, MetadataCheck::Expired},
      {"another channel", sign({a.secretKey}), one, "2", 0, 1500, MetadataCheck::WrongChannel},
      {"an untrusted key", sign({c.secretKey}), one, "1", 0, 1500, MetadataCheck::Unsigned},
      {"one of two", sign({a.secretKey}), two, "1", 0, 1500, MetadataCheck::Unsigned},
      {"one key twice", sign({a.secretKey, a.secretKey}), two, "1", 0, 1500, MetadataCheck::Unsigned},
      {"two of two", sign({b.secretKey, a.secretKey}), two, "1", 0, 1500, MetadataCheck::Ok},
      {"two of two and a stranger", sign({c.secretKey, b.secretKey, a.secretKey}), two, "1", 0, 1500,
       MetadataCheck::Ok},
      {"no envelope", "", one, "1", 0, 1500, MetadataCheck::Unsigned},
      {"a per-file signature", UpdateSignature::Sign(text, a.secretKey), one, "1", 0, 1500, MetadataCheck::Unsigned},
  };
  for (const auto& t : cases) {
    const MetadataVerdict verdict = CheckMetadata(text, t.envelope, t.keys, t.channel, t.highest, t.now);
    EXPECT_EQ(verdict.check, t.expected) << t.what << ": " << verdict.reason;
    // Expired metadata is still handed back, so a caller can look at what has expired. For a
    // rollback, a wrong channel or missing signatures the caller gets a reason but no metadata to
    // use by mistake.
    const bool parsed = t.expected == MetadataCheck::Ok || t.expected == MetadataCheck::Expired;
    EXPECT_EQ(verdict.metadata.has_value(), parsed) << t.what;
    EXPECT_EQ(verdict.reason.empty(), t.expected == MetadataCheck::Ok) << t.what << ": " << verdict.reason;
  }
  // A signature made as a key statement never verifies as metadata.
  const std::string as_rotation = SignatureSet::Make(ReleaseMetadata::kRotationContext, text, {a.secretKey});
  // Text, key and threshold are all right here; only the context differs. Without it in the signed
  // data, a signature for one kind of statement could be passed off as another.
  EXPECT_EQ(SignatureSet::CountValid(ReleaseMetadata::kMetadataContext, text, as_rotation, one), 0);
}

// The statement names the next set of keys and how many of them must sign. It is numbered, and the
// number is part of its file name, so a client can ask for the one that follows its own.
TEST(ReleaseMetadataTest, KeyStatementsReadBackAndRefuseBadThresholds) {
  KeyRotation r;
  r.sequence = 3;
  r.next.keys = {UpdateSignature::GenerateKeyPair().publicKey, UpdateSignature::GenerateKeyPair().publicKey};
  r.next.threshold = 2;
  const auto back = KeyRotation::Parse(r.ToJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sequence, 3u);
  EXPECT_EQ(back->next.keys, r.next.keys);
  EXPECT_EQ(back->next.threshold, 2);
  EXPECT_EQ(KeyRotation::FileName(3), "keys/rotation_3.json");
  // With two keys only 1 and 2 make sense. 0 would accept a text that nobody signed, and 3 could
  // never be reached. Writing does not check this, so the refusal has to come from the parser.
  for (int bad : {0, 3}) {
    r.next.threshold = bad;
    const auto refused = KeyRotation::Parse(r.ToJson());
    EXPECT_FALSE(refused) << bad;
    EXPECT_NE(refused.error().find("threshold"), std::string::npos) << refused.error();
  }
}

TEST(ReleaseMetadataTest, ScriptNamesStayInsideTheScriptTree) {
  // Two dots are harmless as part of a longer name; only a path component that consists of them
  // climbs out of the tree.
  for (const char* good : {"Version.lua", "Manager/LoginD.lua", "a/b/c.lua", "..x.lua", "x..lua"})
    EXPECT_TRUE(IsSafeScriptName(good)) << good;
  // Covers climbing out, absolute paths, backslashes, drive letters in either case, empty and
  // single-dot components, a name that ends in a slash and a control character.
  for (const char* bad : {"", "../x.lua", "/etc/x.lua", "a/../../x.lua", "a\\x.lua", "C:x.lua", "c:/x.lua",
                          "a//x.lua", "./x.lua", "a/", "x\n.lua"})
    EXPECT_FALSE(IsSafeScriptName(bad)) << bad;
}

// Every test starts with a package whose configuration holds one freshly generated key. The trust
// store works on process-wide settings, so these are reset after each test.
class ReleaseTrustTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(UpdateSignature::GenerateKeyPair().publicKey); }
  void TearDown() override { ResetProcessState(); }
  // Acts as installing a package with the given key and may be called again within a test to stand
  // for another package. The persistent path stays the same, so whatever was saved there before
  // meets the new key.
  void Install(const UpdateSignature::PublicKey& key) {
    // The configuration is a single shared instance. Without the reset, a second call would go on
    // with the key of the first package.
    HotUpdateConfig::ResetInstance();
    test::WriteFile(dir_.File("streaming/client.json"), R"({"domain_name": "http://127.0.0.1:1/cdn", "default_channel_no": 1,
        "update_public_key": ")" + UpdateSignature::EncodePublicKey(key) + "\"}");
    test::WriteFile(dir_.File("streaming/version.txt"), "1.0.0\n");
    std::filesystem::create_directories(dir_.File("persistent"));
    Application::SetPersistentDataPath(dir_.File("persistent") + "/");
    // Comes last, once both files are in the folder that is opened as the package.
    PackageFile::SetInstalled(PackageFile::OpenFolder(dir_.File("streaming")));
  }
  test::TempDir dir_;
};

TEST_F(ReleaseTrustTest, TheStoreLiesBesideThePersistentFolderAndKeepsSerialsAcrossAnotherPackagesKeys) {
  // The persistent path was set with a slash at its end, yet the store is its sibling and not
  // inside it. Wiping the folder therefore leaves the trusted keys and serials in place.
  EXPECT_EQ(ReleaseTrust::StorePath(), dir_.File("persistent.update_trust.json"));
  // Nothing has been saved yet, so the one key comes from the package's configuration.
  ReleaseTrust::Store s = ReleaseTrust::LoadStore();
  ASSERT_EQ(s.keys.keys.size(), 1u);
  const auto rotated = UpdateSignature::GenerateKeyPair().publicKey;
  // Stands for a client that has followed one key change and has seen release 77 on channel 1.
  s.keys = {{rotated}, 1};
  s.rotation = 1;
  s.serials["1"] = 77;
  const Status saved = ReleaseTrust::SaveStore(s);
  ASSERT_TRUE(saved) << saved.error();
  // While the package is the same, the saved keys win over the one in its configuration.
  EXPECT_EQ(ReleaseTrust::LoadStore().keys.keys, std::vector<UpdateSignature::PublicKey>{rotated});

  // A package with keys of its own starts from them, and still refuses older releases.
  Install(UpdateSignature::GenerateKeyPair().publicKey);
  // Keys and rotation count start again from the new package, because the old key changes do not
  // belong to its keys. The serials are kept; dropping them would let an older release in after a
  // reinstall.
  const ReleaseTrust::Store fresh = ReleaseTrust::LoadStore();
  EXPECT_NE(fresh.keys.keys, std::vector<UpdateSignature::PublicKey>{rotated});
  EXPECT_EQ(fresh.rotation, 0u);
  EXPECT_EQ(fresh.serials.at("1"), 77u);
  // Paths of the tree: after the domain, or under a patch base address.
  EXPECT_EQ(ReleaseTrust::PathOf("http://127.0.0.1:1/cdn/version.txt?x=1"), "version.txt");
  // The address shares the domain's characters but not its last folder: cdnx is not cdn. A plain
  // prefix comparison would take it for a path of the tree.
  EXPECT_EQ(ReleaseTrust::PathOf("http://127.0.0.1:1/cdnx/version.txt"), "");
  EXPECT_EQ(ReleaseTrust::PathOf("http://elsewhere/version.txt"), "");
}

TEST(PublishMetadataTest, EveryServedFileIsListedAndARefreshOnlyRaisesTheSerial) {
  test::TempDir dir;
  // The two releases differ in a single script, so exactly one patch, from 1.0.0 to 1.0.1, has to
  // be made.
  for (const auto& [version, body] : {std::pair{"1.0.0", "print(1)"}, std::pair{"1.0.1", "print(2)"}}) {
    test::WriteFile(dir.File(std::string("releases/") + version + "/assets_manifest.json"), "{}");
    test::WriteFile(dir.File(std::string("releases/") + version + "/Lua64/main.lua.bytes"), body);
  }
  test::WriteFile(dir.File("fix/Manager/LoginD.lua"), "return 1");
  const auto pair = UpdateSignature::GenerateKeyPair();
  test::WriteFile(dir.File("release.key"), UpdateSignature::EncodeSecretKey(pair.secretKey) + "\n");
  std::filesystem::permissions(dir.File("release.key"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  PublishOptions o;
  o.releases = dir.File("releases");
  o.url = "http://127.0.0.1:1/game";
  o.out = dir.File("srv");
  // Each hotfix is given as a version, an equals sign and the folder with its files.
  o.hotfix = {"1.0.1=" + dir.File("fix")};
  o.sign = {dir.File("release.key")};
  o.expires = "2h";
  const PublishResult first = ContentPublisher::Publish(o);
  const std::string text = test::ReadText(dir.File("srv/1_release.json"));
  // The signature is checked over the bytes as they lie on disk, before they are parsed, just as a
  // client receives them.
  ASSERT_EQ(SignatureSet::CountValid(ReleaseMetadata::kMetadataContext, text, test::ReadText(dir.File("srv/1_release.json.sig")),
                                     {{pair.publicKey}, 1}),
            1);
  const auto m = ReleaseMetadata::Parse(text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->serial, first.serial);
  // The serial is at least the current time in seconds, with five seconds of slack for the
  // comparison.
  EXPECT_GE(m->serial, static_cast<uint64_t>(std::time(nullptr)) - 5);
  // Two hours are 2 * 3600 = 7200 seconds, counted from the time of publishing.
  EXPECT_EQ(m->expires - m->published, 7200);
  EXPECT_EQ(m->versions, (std::vector<std::string>{"1.0.0", "1.0.1"}));
  std::vector<std::string> paths;
  for (const auto& f : m->files) {
    paths.push_back(f.path);
    EXPECT_EQ(f.digest_kind, DigestKind::Sha256) << f.path;
    // Size and digest are taken again from the published file, so an entry written before its file
    // reached its final form would fail. Should the file be unreadable, the empty text matches no
    // digest.
    EXPECT_EQ(f.digest, ContentDigest::OfFile(dir.File("srv/" + f.path), DigestKind::Sha256).value_or("")) << f.path;
    EXPECT_EQ(f.size, std::filesystem::file_size(dir.File("srv/" + f.path))) << f.path;
  }
  // The list is complete and sorted. The metadata and its signature are not in it, since a file
  // cannot hold its own digest.
  EXPECT_EQ(paths, (std::vector<std::string>{"1_config.dis", "hotfix/1.0.1/Manager/LoginD.lua",
                                             "patch/android/patch_fw_1.0.0_1.0.1.txt",
                                             "patch/android/patch_fw_1.0.0_1.0.1.zip", "version.txt"}));
  // The patch holds just the changed script, and print(2) is 8 bytes long.
  EXPECT_EQ(m->Find("patch/android/patch_fw_1.0.0_1.0.1.zip")->unpacked, 8u);

  // A refresh names neither releases nor an address; it works on the tree that is already in the
  // output folder and signs it again.
  PublishOptions refresh;
  refresh.out = o.out;
  refresh.sign = o.sign;
  refresh.refresh = true;
  const PublishResult again = ContentPublisher::Publish(refresh);
  const auto m2 = ReleaseMetadata::Parse(test::ReadText(dir.File("srv/1_release.json")));
  ASSERT_TRUE(m2);
  // Strictly greater, even though both runs may fall within the same second, so the time alone
  // cannot supply the new serial.
  EXPECT_GT(m2->serial, m->serial);
  EXPECT_EQ(again.serial, m2->serial);
  EXPECT_EQ(m2->files.size(), m->files.size());
  // No expiry was given this time, so the default of seven days applies: 7 * 86400 = 604800
  // seconds.
  EXPECT_EQ(m2->expires - m2->published, 7 * 86400);

  // Refusals before anything is written.
  for (const auto& bad : {std::pair{"--expires", "7y"}, std::pair{"--expires", "-1d"}}) {
    PublishOptions b = refresh;
    b.expires = bad.second;
    EXPECT_THROW(ContentPublisher::Publish(b), PublishError) << bad.second;
  }
  // The old key is named for a key change, but no key is left to sign the new metadata, so there
  // is nothing to change to.
  PublishOptions rotate = o;
  rotate.sign.clear();
  rotate.rotate_from = {dir.File("release.key")};
  EXPECT_THROW(ContentPublisher::Publish(rotate), PublishError);
}

}  // namespace
}  // namespace corvid
