// Signed content: the signature library, the key in "client.json", the
// client's checks against nginx, and `corvid keygen`.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "boot/custom_log.h"
#include "boot/startup_status.h"
#include "devtools/content_publisher.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/release_metadata.h"
#include "hotupdate/signed_content.h"
#include "hotupdate/update_signature.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/io/package_file.h"
#include "support/corvid_command.h"

namespace corvid {
namespace {

using HotUpdate::HotUpdateConfig;
using HotUpdate::SignedContent;
using HotUpdate::UpdateSignature;
using Check = UpdateSignature::Check;

std::string Hex(const uint8_t* bytes, size_t size) {
  // sodium_bin2hex ends its output with a NUL and needs room for it: 32 bytes take a buffer of 65,
  // and pop_back leaves the 64 digits.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

std::string Base64(const std::string& bytes) {
  // The encoded length counts the closing NUL, which pop_back removes. The variant is the standard
  // alphabet with padding, so 64 bytes become 88 characters.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

TEST(UpdateSignatureTest, ASignatureOfTheBytesVerifiesForTheFileAndTheTextAlike) {
  const auto pair = UpdateSignature::GenerateKeyPair();
  test::TempDir dir;
  std::string bytes(3 << 20, '\0');
  // i * 131 alone repeats every 256 bytes. Adding i >> 11 shifts the pattern by one every 2048
  // bytes, so neighbouring 2 KiB blocks differ and a file read that swapped or repeated one would
  // not match the signature.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 11));
  test::WriteFile(dir.File("patch.zip"), bytes);

  const std::string sig = UpdateSignature::Sign(bytes, pair.secretKey);
  EXPECT_EQ(UpdateSignature::Verify(bytes, sig, pair.publicKey), Check::Ok);
  EXPECT_EQ(UpdateSignature::VerifyFile(dir.File("patch.zip"), sig, pair.publicKey), Check::Ok);
  EXPECT_EQ(UpdateSignature::SignFile(dir.File("patch.zip"), pair.secretKey), sig);  // Ed25519 is deterministic
  // A signature read from a text file may end in a newline, which is not part of it.
  EXPECT_EQ(UpdateSignature::Verify(bytes, sig + "\n", pair.publicKey), Check::Ok);
  EXPECT_EQ(pair.secretKey.Public(), pair.publicKey);
  // A file that cannot be read gives no signature but an error that names the path, so the result
  // has to be tested before use.
  const auto absent = UpdateSignature::SignFile(dir.File("absent"), pair.secretKey);
  EXPECT_FALSE(absent);
  EXPECT_NE(absent.error().find("absent"), std::string::npos) << absent.error();
}

TEST(UpdateSignatureTest, BadSignaturesAreRefusedEachForItsReason) {
  const auto pair = UpdateSignature::GenerateKeyPair();
  const auto other = UpdateSignature::GenerateKeyPair();
  const std::string bytes = "1.0.0\n1.0.1\n1.0.2";
  const std::string good = UpdateSignature::Sign(bytes, pair.secretKey);
  std::string flipped = bytes;
  // Turns the '.' at index 3 into '/', one bit away: the length and all the other bytes stay as
  // they were signed.
  flipped[3] ^= 1;
  // An Ed25519 signature is 64 bytes, and 63 and 65 lie on either side. 65 bytes also encode to 88
  // characters, as 64 do, so the length of the text cannot tell them apart; the decoded size must.
  // Hexadecimal digits are all valid Base64 characters too, but 128 of them decode to 96 bytes.
  // Malformed is for text that is no signature at all, Mismatch for a well-formed one that does
  // not fit the bytes or the key.
  const struct {
    const char* what;
    std::string bytes;
    std::string signature;
    Check expected;
  } cases[] = {
      {"missing", bytes, "", Check::Missing},
      {"empty line", bytes, "\n", Check::Missing},
      {"63 bytes", bytes, Base64(std::string(63, 'x')), Check::Malformed},
      {"65 bytes", bytes, Base64(std::string(65, 'x')), Check::Malformed},
      {"not Base64", bytes, std::string(88, '*'), Check::Malformed},
      {"hexadecimal", bytes, Hex(reinterpret_cast<const uint8_t*>(good.data()), 64), Check::Malformed},
      {"other bytes", flipped, good, Check::Mismatch},
      {"other key", bytes, UpdateSignature::Sign(bytes, other.secretKey), Check::Mismatch},
      {"all zero", bytes, Base64(std::string(64, '\0')), Check::Mismatch},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpdateSignature::Verify(c.bytes, c.signature, pair.publicKey), c.expected) << c.what;
  test::TempDir dir;
  EXPECT_EQ(UpdateSignature::VerifyFile(dir.File("absent.zip"), good, pair.publicKey), Check::Unreadable);
  // A directory exists but has no bytes to check, so it counts as Unreadable, like the absent
  // file, and not as a Mismatch.
  EXPECT_EQ(UpdateSignature::VerifyFile(dir.Path(), good, pair.publicKey), Check::Unreadable);
}

TEST(UpdateSignatureTest, KeysReadInBase64OrHexadecimalAndNothingElse) {
  const auto pair = UpdateSignature::GenerateKeyPair();
  const std::string b64 = UpdateSignature::EncodePublicKey(pair.publicKey);
  const std::string hex = Hex(pair.publicKey.data(), pair.publicKey.size());
  EXPECT_EQ(UpdateSignature::ParsePublicKey(b64), pair.publicKey);
  // Blanks and line ends around the key are ignored, as they may come along when a key is read
  // from a file.
  EXPECT_EQ(UpdateSignature::ParsePublicKey(" " + hex + "\r\n"), pair.publicKey);
  // Each of these comes close to a key of 32 bytes. The hexadecimal ones are a byte short and a
  // byte long. Sixty-four 'g's are no hexadecimal but are valid Base64, for 48 bytes. 31 bytes
  // encode to 44 characters, just as 32 do, so here too the decoded size decides.
  for (const std::string& bad : {std::string(), hex.substr(2), hex + "00", b64.substr(4), std::string(64, 'g'),
                                Base64(std::string(31, 'k')), b64 + b64})
    EXPECT_FALSE(UpdateSignature::ParsePublicKey(bad)) << bad;

  const std::string secret = UpdateSignature::EncodeSecretKey(pair.secretKey);
  const auto parsed = UpdateSignature::ParseSecretKey(secret + "\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Public(), pair.publicKey);
  // The first 32 bytes of a libsodium Ed25519 secret key are its seed. The seed alone is accepted,
  // and the public half is derived from it.
  const auto from_seed = UpdateSignature::ParseSecretKey(Hex(pair.secretKey.bytes.data(), 32));
  ASSERT_TRUE(from_seed);
  EXPECT_EQ(from_seed->Public(), pair.publicKey);
  // A secret whose second half is not the public key of its seed would sign
  // for nobody.
  auto mixed = pair.secretKey;
  // Byte 40 lies in the second half, bytes 32 to 63, where the secret key carries its copy of the
  // public key; the seed stays intact.
  mixed.bytes[40] ^= 1;
  EXPECT_FALSE(UpdateSignature::ParseSecretKey(UpdateSignature::EncodeSecretKey(mixed)));
  EXPECT_FALSE(UpdateSignature::ParseSecretKey(secret.substr(8)));
}

// A package with "client.json", nginx for the remote files.
class SignedContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx_.Running()) << nginx_.ErrorLog();
    ResetProcessState();
    Application::SetPersistentDataPath(dir_.File("persistent"));
    std::filesystem::create_directories(dir_.File("persistent"));
  }
  void TearDown() override { ResetProcessState(); }
  // key_member is raw JSON put in before the closing brace, so it starts with its own comma; an
  // empty one leaves the configuration without a key. It has to be called before the first
  // HotUpdateConfig::Instance() of a test, which reads what is installed.
  void Install(const std::string& key_member) {
    const std::string folder = dir_.File("streaming");
    test::WriteFile(folder + "/client.json", R"({"domain_name": ")" + nginx_.Url("cdn") +
                                                 R"(", "client_label": "cn", "default_channel_no": 7)" +
                                                 key_member + "}");
    test::WriteFile(folder + "/version.txt", "1.0.0\n");
    PackageFile::SetInstalled(PackageFile::OpenFolder(folder));
  }
  void InstallWithKey() { Install(R"(, "update_public_key": ")" + UpdateSignature::EncodePublicKey(pair_.publicKey) + "\""); }
  // `listed`: the file gets an entry in the channel's signed release metadata.
  void Serve(const std::string& path, const std::string& content, bool listed) {
    // Writes the file, then rewrites and signs the channel's whole metadata, so after each call
    // the metadata on the server matches release_. The entries of files served earlier remain in
    // it.
    test::WriteFile(nginx_.Root() + "/cdn/" + path, content);
    auto& files = release_.files;
    // The old entry goes first, so a path has at most one entry and serving it again replaces its
    // size and digest. With `listed` false this also takes a file off the list that was on it
    // before.
    files.erase(std::remove_if(files.begin(), files.end(), [&](const auto& f) { return f.path == path; }), files.end());
    if (listed) files.push_back({path, content.size(), HotUpdate::ContentDigest::Of(content), "", std::nullopt});
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    release_.channel = "7";
    // Each call makes a newer release: the serial grows by one, and the expiry is an hour from
    // now.
    release_.serial += 1;
    release_.expires = static_cast<int64_t>(std::time(nullptr)) + 3600;
    // The signature is made over this very string, and the same string is written to the file.
    // Serializing again or editing the file afterwards would part the two.
    const std::string text = release_.ToJson();
    test::WriteFile(nginx_.Root() + "/cdn/7_release.json", text);
    test::WriteFile(nginx_.Root() + "/cdn/7_release.json.sig",
                    HotUpdate::SignatureSet::Make(HotUpdate::ReleaseMetadata::kMetadataContext, text, {pair_.secretKey}));
  }
  void ServeConfig(bool list_base, const std::string& versions, bool list_versions) {
    Serve("7_config.dis",
          R"({"cn": {"download_version_url": ")" + nginx_.Url("cdn/version.txt") + R"(", "download_patch_dir": "http://p"}})",
          list_base);
    // The versions are filled in between the two Serve calls: the first still signs the previous
    // list, and the second writes the metadata that counts, with the new one.
    release_.versions.clear();
    // Splits at newlines, with or without one at the end, and skips empty lines. For
    // "1.0.0\n1.0.1\n" the pieces start at 0 and 6; then `at` is 12, the size, and the loop ends.
    for (size_t at = 0, nl; at < versions.size(); at = nl + 1) {
      nl = versions.find('\n', at);
      if (nl == std::string::npos) nl = versions.size();
      if (nl > at) release_.versions.push_back(versions.substr(at, nl - at));
    }
    Serve("version.txt", versions, list_versions);
  }

  // Builds up over the Serve calls of one test. A test may change it directly, but the server only
  // has the change after the next Serve.
  HotUpdate::ReleaseMetadata release_;
  UpdateSignature::KeyPair pair_ = UpdateSignature::GenerateKeyPair();
  test::NginxServer nginx_;
  test::TempDir dir_;
};

TEST_F(SignedContentTest, AKeyThatDoesNotParseFailsTheStartNamingTheMember) {
  for (const std::string member : {R"(, "update_public_key": "not a key")", R"(, "update_public_key": "")",
                                   R"(, "update_public_key": 12)"}) {
    // The configuration is a singleton that would keep the previous round's result, and so would
    // the recorded start failure. Both are cleared so that each member is judged by itself.
    HotUpdateConfig::ResetInstance();
    StartupStatus::Reset();
    Install(member);
    // Has to exist before Instance() below, because the configuration is read, and the error
    // logged, in that call.
    LogCapture log;
    HotUpdateConfig& cfg = HotUpdateConfig::Instance();
    ASSERT_TRUE(StartupStatus::Failure()) << member;
    EXPECT_NE(StartupStatus::Failure()->find("update_public_key"), std::string::npos) << *StartupStatus::Failure();
    EXPECT_TRUE(log.Contains("初始化热更配置异常：client.json: update_public_key"));
    // Nothing can go on without the configuration: no update runs unchecked.
    EXPECT_FALSE(cfg.ClientCfgDic);
    EXPECT_FALSE(cfg.InitRemoteCfg());
  }
}

TEST_F(SignedContentTest, AClientWithTheKeyAcceptsListedFilesAndRefusesUnlistedOrForgedOnes) {
  InstallWithKey();
  ServeConfig(true, "1.0.0\n1.0.1\n", true);
  HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  // The key in "client.json" is what turns the checks on; the test without a key sees false here.
  ASSERT_TRUE(SignedContent::Required());
  ASSERT_TRUE(cfg.InitRemoteCfg());
  ASSERT_TRUE(cfg.InitRemoteVersionList());
  EXPECT_EQ(cfg.RemoteVersionArr.back(), "1.0.1");
  EXPECT_EQ(cfg.LastSignatureFailure, "");

  // What an attacker on the path can do: change the list under the trusted metadata.
  const std::string listed = test::ReadText(nginx_.Root() + "/cdn/version.txt");
  // Written straight to the server's folder and not through Serve, which would list and sign the
  // new bytes. The metadata therefore still has the digest of the two-version list.
  test::WriteFile(nginx_.Root() + "/cdn/version.txt", "1.0.0\n1.0.1\n6.6.6\n");
  LogCapture log;
  EXPECT_FALSE(cfg.InitRemoteVersionList());
  EXPECT_EQ(cfg.LastSignatureFailure, "version.txt");
  EXPECT_TRUE(log.Contains("签名校验失败：version.txt"));
  EXPECT_EQ(cfg.RemoteVersionArr.back(), "1.0.1");  // the refused list is not taken
  // The same bytes as listed, but a list other than the metadata's own.
  release_.versions = {"1.0.0"};
  // Serve lists the digest of these bytes, so the file check passes. The metadata's own versions
  // now say only "1.0.0" while the file has two, and that difference is what gets it refused.
  Serve("version.txt", listed, true);
  // The client holds on to the metadata it has accepted. Dropping it makes the next InitRemoteCfg
  // work from what the server has now.
  cfg.Release.reset();
  ASSERT_TRUE(cfg.InitRemoteCfg());
  EXPECT_FALSE(cfg.InitRemoteVersionList());
  EXPECT_TRUE(log.Contains("the version list is not the one the release metadata lists"));

  // A base configuration the metadata does not list: refused and not even asked for.
  ServeConfig(false, "1.0.0\n", true);
  cfg.Release.reset();
  // The file was fetched by the earlier calls, so the count is compared before and after instead
  // of with zero.
  const size_t asked = nginx_.Requests("cdn/7_config.dis").size();
  EXPECT_FALSE(cfg.InitRemoteCfg());
  EXPECT_EQ(cfg.LastSignatureFailure, "7_config.dis");
  EXPECT_EQ(nginx_.Requests("cdn/7_config.dis").size(), asked);
}

TEST_F(SignedContentTest, AClientWithoutAKeyTakesUnsignedContentAsBefore) {
  Install("");
  // Neither file is listed. Serve still puts signed metadata on the server, but without a key the
  // client takes both files regardless and never asks for the list's signature.
  ServeConfig(false, "1.0.0\n1.0.2\n", false);
  HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  EXPECT_FALSE(SignedContent::Required());
  ASSERT_TRUE(cfg.InitRemoteCfg());
  ASSERT_TRUE(cfg.InitRemoteVersionList());
  EXPECT_EQ(cfg.RemoteVersionArr.back(), "1.0.2");
  EXPECT_TRUE(nginx_.Requests("cdn/version.txt.sig").empty());
}

TEST_F(SignedContentTest, AnArchiveWithOneChangedByteIsRefused) {
  InstallWithKey();
  const std::string archive(1 << 20, 'z');
  Serve("patch.zip", archive, true);
  // Keeps the entry for patch.zip made above, since Serve only replaces the entry of its own path.
  // The metadata read by InitRemoteCfg lists all three files.
  ServeConfig(true, "1.0.0\n", true);
  ASSERT_TRUE(HotUpdateConfig::Instance().InitRemoteCfg());
  const std::string path = dir_.File("persistent/patch.zip");
  test::WriteFile(path, archive);
  // The local file is looked up by the name in its URL, with the query cut off: "patch.zip?v=2" is
  // checked against the entry for "patch.zip".
  EXPECT_TRUE(SignedContent::VerifyFile(path, nginx_.Url("cdn/patch.zip?v=2")));
  std::string changed = archive;
  // The size stays the same, so only the digest can show the change.
  changed[12345] = 'y';
  test::WriteFile(path, changed);
  EXPECT_FALSE(SignedContent::VerifyFile(path, nginx_.Url("cdn/patch.zip")));
  EXPECT_EQ(HotUpdateConfig::Instance().LastSignatureFailure, "patch.zip");
  // The query is cut before the last slash is looked for. In this URL the last slash is inside the
  // query, and taking it first would give "y". For the same reason ".sig" goes before the '?' in
  // the next line.
  EXPECT_EQ(SignedContent::NameOf("http://h/a/b/patch_fw_1.0.1_1.0.2.zip?x=/y"), "patch_fw_1.0.1_1.0.2.zip");
  EXPECT_EQ(SignedContent::SignatureUrl("http://h/a.apk?x=/y"), "http://h/a.apk.sig?x=/y");
}

TEST(PublishSignedTest, EveryServedFileGetsASignatureOfItsBytesAndABadKeyPublishesNothing) {
  test::TempDir dir;
  // Two releases that differ in one script, so there is one step, from 1.0.0 to 1.0.1, to build an
  // archive for.
  for (const auto& [version, body] : {std::pair{"1.0.0", "print(1)"}, std::pair{"1.0.1", "print(2)"}}) {
    test::WriteFile(dir.File(std::string("releases/") + version + "/assets_manifest.json"), "{}");
    test::WriteFile(dir.File(std::string("releases/") + version + "/Lua64/main.lua.bytes"), body);
  }
  test::WriteFile(dir.File("fix/Manager/LoginD.lua"), "return 1");
  const auto pair = UpdateSignature::GenerateKeyPair();
  test::WriteFile(dir.File("release.key"), UpdateSignature::EncodeSecretKey(pair.secretKey) + "\n");
  ::chmod(dir.File("release.key").c_str(), 0600);
  HotUpdate::PublishOptions o;
  o.releases = dir.File("releases");
  o.url = "http://127.0.0.1:1/game";
  o.out = dir.File("srv");
  // Given as the version, '=', and the folder with the scripts to serve for it.
  o.hotfix = {"1.0.1=" + dir.File("fix")};
  o.sign = {dir.File("release.key")};
  HotUpdate::ContentPublisher::Publish(o);

  size_t signed_files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(o.out)) {
    const std::string path = e.path().string();
    // Signatures are not signed themselves, and directories have none. Each remaining file must
    // have its signature next to it under the same name plus ".sig".
    if (!e.is_regular_file() || e.path().extension() == ".sig") continue;
    if (e.path().filename() == "1_release.json") continue;  // signed as metadata, in its own envelope
    ++signed_files;
    EXPECT_EQ(UpdateSignature::VerifyFile(path, test::ReadText(path + ".sig"), pair.publicKey), Check::Ok) << path;
  }
  // version.txt, the base configuration, the archive, its MD5 file and the script.
  EXPECT_EQ(signed_files, 5u);

  test::WriteFile(dir.File("bad.key"), "not a key");
  o.sign = {dir.File("bad.key")};
  // A fresh folder, because the first run left its version.txt in the other one and the check
  // below would find that.
  o.out = dir.File("srv2");
  EXPECT_THROW(HotUpdate::ContentPublisher::Publish(o), HotUpdate::PublishError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("srv2/version.txt")));
}

TEST(KeygenCommandTest, WritesASecretOnlyItsOwnerReadsAndAPublicKeyThatVerifiesItsSignatures) {
  ASSERT_TRUE(test_support::CorvidBuilt()) << test_support::CorvidPath() << " is not built";
  test::TempDir dir;
  const std::string name = dir.File("release");
  const auto r = test_support::RunCorvid("keygen --out " + name);
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat((name + ".key").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto secret = UpdateSignature::ParseSecretKey(test::ReadText(name + ".key"));
  const auto pub = UpdateSignature::ParsePublicKey(test::ReadText(name + ".pub"));
  ASSERT_TRUE(secret && pub);
  EXPECT_EQ(UpdateSignature::Verify("x", UpdateSignature::Sign("x", *secret), *pub), Check::Ok);
  // The command prints the member in the form "client.json" takes, with the same public key as in
  // the ".pub" file.
  EXPECT_NE(r.out.find("\"update_public_key\": \"" + UpdateSignature::EncodePublicKey(*pub) + "\""),
            std::string::npos);

  // A second run never replaces the secret key.
  const std::string before = test::ReadText(name + ".key");
  EXPECT_NE(test_support::RunCorvid("keygen --out " + name).status, 0);
  EXPECT_EQ(test::ReadText(name + ".key"), before);
  // Without --out the command line itself is wrong, which has its own exit status, 2; the run
  // above only has to fail.
  EXPECT_EQ(test_support::RunCorvid("keygen").status, 2);
}

}  // namespace
}  // namespace corvid
