// A hostile mirror or a party on the path against the real `corvid run` of a
// client that carries an update key: every attack starts from a client that
// has honestly updated, is refused naming the file and the reason, leaves the
// persistent folder exactly the release it had (with "version.txt" saying
// so), and the next honest server then updates the client as usual. Served
// by nginx from published trees, or by a loopback server of the test's own
// where a body must trickle or never end.
#include <algorithm>
#include <ctime>

#include "hotupdate/release_metadata.h"
#include "hotupdate/update_signature.h"
#include "update_e2e_fixture.h"

namespace corvid::test {
namespace {

using HotUpdate::ReleaseMetadata;
using HotUpdate::SignatureSet;
using HotUpdate::UpdateSignature;

// Runs the real client against update trees that have been bent in one particular way, and checks
// both the refusal and what is left on disk. The suite set-up makes keys, publishes signed
// releases and captures one client at 1.0.2 and again at 1.0.3. A test then copies a captured
// state into its own folder, points the web folder "current" at a tree, runs the client until an
// expected line appears, and compares Release() with a captured state. The "current" link, the
// persistent folder and the trust store beside it carry over from run to run within a test, so the
// order of StartFrom, ServeTree and Run matters.
class HostileServer : public UpdateFlowE2E {
 protected:
  // A persistent folder and its trust store, as a client left them.
  struct State {
    fs::path folder;
    fs::path trust;
  };

  // Hides the base's static function of the same name, so the base's part runs only through the
  // explicit call. That call comes first because the steps below already use dir_ and nginx_.
  static void SetUpTestSuite() {
    UpdateFlowE2E::SetUpTestSuite();
    const fs::path w = dir_->Path();
    fs::create_directories(w / "keys");
    // "a" signs the honest releases, "b" is the second key of the threshold test, "new" is what
    // the rotation moves to, and "stranger" is in no client package.
    for (const char* k : {"a", "b", "new", "stranger"}) {
      auto r = RunCorvid(std::string("keygen --out ") + (w / "keys" / k).string());
      ASSERT_EQ(r.status, 0) << r.err;
    }
    // The package names the link "current" and not a tree, so one package serves for all the nginx
    // trees: ServeTree changes what is behind the address.
    signed_package_ = Package("signed", nginx_->Url("current"), "\"update_public_key\": \"" + Pub("a") + "\"");
    // Honest releases, each published over the last into one folder so that
    // the serials grow; snapshots of each are what the attacks start from.
    PublishInto("signed", {"1.0.1", "1.0.2"}, Sign("a"));
    // The snapshot has to be taken before the next publish, which writes into this same folder.
    fs::copy(Tree("signed"), Tree("signed-1.0.2"), fs::copy_options::recursive);
    PublishInto("signed", {"1.0.1", "1.0.2", "1.0.3"}, Sign("a"));
    fs::copy(Tree("signed"), Tree("signed-1.0.3"), fs::copy_options::recursive);
    // What an honest client holds at 1.0.2 and at 1.0.3.
    const fs::path client = w / "reference-client";
    // One client goes through both updates, so the 1.0.3 state carries a trust store that has
    // already seen the metadata of 1.0.2 and then that of 1.0.3. The attack with older metadata
    // depends on this.
    fs::create_directories(client);
    ServeTree("signed-1.0.2");
    ASSERT_TRUE(RunIn(client, "Bootstrap 1.0.2", {"--package", signed_package_}).reached);
    at_102_ = Capture(client, "at-1.0.2");
    ServeTree("signed-1.0.3");
    ASSERT_TRUE(RunIn(client, "Bootstrap 1.0.3", {"--package", signed_package_}).reached);
    at_103_ = Capture(client, "at-1.0.3");
    fs::remove(TrustOf(client));
  }

  void TearDown() override {
    // The trust store lies beside the persistent folder, not in it, so removing the folder would
    // leave it behind. The error_code overload keeps the tear-down from throwing.
    std::error_code ec;
    fs::remove(TrustOf(persistent_.Path()), ec);
  }

  static std::string Pub(const std::string& key) {
    // Only the first line is taken, because the text goes straight into JSON strings, where a raw
    // line break would be invalid.
    const std::string text = ReadText((fs::path(dir_->Path()) / "keys" / (key + ".pub")).string());
    return text.substr(0, text.find('\n'));
  }
  // Gives the path of the key file, which is what the command line takes; code that needs the key
  // itself reads and parses that file.
  static std::string Secret(const std::string& key) { return (fs::path(dir_->Path()) / "keys" / (key + ".key")).string(); }
  static std::string Sign(const std::string& key) { return "--sign " + Secret(key); }
  static fs::path Tree(const std::string& name) { return fs::path(nginx_->Root()) / "trees" / name; }
  static fs::path TrustOf(const fs::path& folder) { return folder.string() + ".update_trust.json"; }

  // A client package at 1.0.1 whose client.json names `domain` and carries `keys`.
  static std::string Package(const std::string& name, const std::string& domain, const std::string& keys) {
    const fs::path w = dir_->Path();
    const fs::path streaming = w / ("streaming-" + name);
    // The shared streaming folder is copied before client.json is replaced, so packages with other
    // domains or keys don't disturb each other. `keys` is pasted in as raw JSON members and must
    // not end in a comma, as the closing brace follows it.
    fs::copy(w / "streaming", streaming, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Write(streaming / "client.json", R"({"domain_name": ")" + domain +
                                         R"(", "client_label": "corvid", "default_channel_no": "1",
                                            "update_progress_deadline_seconds": 2, )" + keys + "}");
    const std::string package = (w / "game" / (name + ".apk")).string();
    auto packaged = RunCorvid("package --streaming " + streaming.string() + " --out " + package);
    EXPECT_EQ(packaged.status, 0) << packaged.err;
    return package;
  }

  // `corvid publish` of `releases` into the tree `name` for `base`.
  static void PublishInto(const std::string& name, const std::vector<std::string>& releases, const std::string& more,
                          const std::string& base = "", const std::string& startup = "") {
    const fs::path w = dir_->Path();
    // The folder is keyed by name and number of releases: "signed" with two releases gives
    // "rel-signed-2", with three "rel-signed-3". An existing folder is reused as it is, so under
    // one name a different list must also have a different length.
    const fs::path rel = w / ("rel-" + name + "-" + std::to_string(releases.size()));
    if (!fs::exists(rel)) {
      fs::create_directories(rel);
      for (const auto& v : releases) fs::copy(w / "rel" / v, rel / v, fs::copy_options::recursive);
    }
    // An empty `base` means the nginx address; the tests with a loopback server pass that server's
    // own address. The output folder is not emptied first, which is what lets a later publish
    // build on an earlier one.
    std::string args = "publish --releases " + rel.string() + " --url " +
                       (base.empty() ? nginx_->Url("current") : base) + " --out " + Tree(name).string() + " " + more;
    if (!startup.empty()) {
      Write(w / (name + ".startup.json"), startup);
      args += " --startup " + (w / (name + ".startup.json")).string();
    }
    auto published = RunCorvid(args);
    EXPECT_EQ(published.status, 0) << published.err;
  }

  static void ServeTree(const std::string& name) {
    const fs::path current = fs::path(nginx_->Root()) / "current";
    // Removes the link itself and not the tree behind it; on the first call there is no link and
    // nothing happens. The new target is relative, so "trees/x" is resolved from the folder that
    // holds the link.
    fs::remove(current);
    fs::create_directory_symlink(fs::path("trees") / name, current);
  }

  // A copy of `from` to tamper with.
  static fs::path CopyTree(const std::string& from, const std::string& to) {
    // A recursive copy without an overwrite option fails on files that exist, so an earlier copy
    // of that name has to go first.
    fs::remove_all(Tree(to));
    fs::copy(Tree(from), Tree(to), fs::copy_options::recursive);
    return Tree(to);
  }

  static ClientRun RunIn(const fs::path& folder, const std::string& until, std::vector<std::string> more) {
    // Takes the folder as an argument because the suite set-up runs clients before there is a test
    // object with its own persistent folder.
    std::vector<std::string> args = {"run", "--game", (fs::path(dir_->Path()) / "game").string(),
                                     "--platform", "android", "--persistent", folder.string(), "--fast"};
    args.insert(args.end(), more.begin(), more.end());
    return RunClient(args, until);
  }

  static State Capture(const fs::path& folder, const std::string& name) {
    const fs::path to = fs::path(dir_->Path()) / "states" / name;
    // The copy creates only the last folder level, so the parent must exist. Neither copy
    // overwrites files, so each state name can be used once.
    fs::create_directories(to.parent_path());
    fs::copy(folder, to, fs::copy_options::recursive);
    fs::copy_file(TrustOf(folder), TrustOf(to));
    return {to, TrustOf(to)};
  }

  // The persistent folder and trust store of `state`, in place of this test's.
  void StartFrom(const State& state) {
    // The folder is emptied first so that no file of an earlier run survives the copy. The trust
    // store is replaced along with it: a folder at 1.0.2 with the store of a later run would
    // refuse metadata that this client should accept.
    fs::remove_all(persistent_.Path());
    fs::copy(state.folder, persistent_.Path(), fs::copy_options::recursive);
    fs::copy_file(state.trust, TrustOf(persistent_.Path()), fs::copy_options::overwrite_existing);
  }

  // The release files of a persistent folder: a partial download kept for
  // resuming (an archive the client never opened) is no release file.
  std::map<std::string, std::string> Release() {
    auto tree = ContentOf(persistent_.Path());
    // Only names at the top level are dropped: "patch_fw_1.0.2_1.0.3.zip" goes, while the same
    // name below a subfolder stays and is compared. erase returns the next iterator, so the loop
    // advances exactly once either way.
    for (auto it = tree.begin(); it != tree.end();)
      it = it->first.rfind("patch_fw_", 0) == 0 && it->first.find('/') == std::string::npos ? tree.erase(it) : ++it;
    return tree;
  }
  // Not filtered as Release() is, so the two can be equal only if the captured folder holds no
  // top-level patch_fw_ file.
  static std::map<std::string, std::string> ReleaseOf(const State& state) { return ContentOf(state.folder.string()); }

  // Signs `text` as the metadata of `tree` with `keys`.
  static void Resign(const fs::path& tree, const std::string& text, const std::vector<std::string>& keys) {
    // The bytes written and the bytes signed come from the same string; formatting the text again
    // in between would break the signature. The parse result is dereferenced unchecked, so the
    // names in `keys` must be those of generated keys.
    std::vector<UpdateSignature::SecretKey> secrets;
    for (const auto& k : keys) secrets.push_back(*UpdateSignature::ParseSecretKey(ReadText(Secret(k))));
    Write(tree / "1_release.json", text);
    Write(tree / "1_release.json.sig", SignatureSet::Make(ReleaseMetadata::kMetadataContext, text, secrets));
  }

  // Set once in the suite set-up and only read by the tests, which work on copies of the states.
  static inline std::string signed_package_;
  static inline State at_102_, at_103_;
};

// One attack: how the tree is bent, where the client stands, what it says.
struct Attack {
  // Also compared as text in the loop below, where one case has an extra check: rewording that
  // case here means rewording it there.
  const char* what;
  // Called in the loop, when the attack's turn comes, so the trees are built one by one and not
  // while the table is filled.
  std::function<fs::path()> bend;  // the tree to serve
  bool from_newest;                // the client stands at 1.0.3 (else 1.0.2)
  std::string refusal;             // the line that names the refused file
  std::string reason;              // and the reason, also in the output
};

// Each round resets the client, serves the bent tree, expects the refusal and an unchanged
// release, then serves the honest tree to the very same client without another reset. The second
// half would therefore also show any harm that a refused run did to the trust store.
TEST_F(HostileServer, EveryAttackIsRefusedByNameAndTheNextHonestServerUpdatesTheClient) {
  const std::string step = "patch/android/patch_fw_1.0.2_1.0.3";
  const std::string refused_step = "签名校验失败：patch_fw_1.0.2_1.0.3.zip";
  const std::string refused_metadata = "签名校验失败：1_release.json";
  // Published before the table runs, since the case with another channel's metadata copies its
  // files from this tree.
  PublishInto("channel-2", {"1.0.1", "1.0.2", "1.0.3"}, Sign("a") + " --channel 2");
  const std::vector<Attack> attacks = {
      {"the signed archive of another step under this step's name",
       [&] {
         // The archive, its text file and both signatures are swapped together, so the set still
         // fits together and was signed by the trusted key. The release metadata is left alone,
         // and the expected reason names it.
         const fs::path t = CopyTree("signed-1.0.3", "mix");
         for (const char* ext : {".zip", ".txt", ".zip.sig", ".txt.sig"})
           fs::copy_file(t / ("patch/android/patch_fw_1.0.1_1.0.2" + std::string(ext)), t / (step + ext),
                         fs::copy_options::overwrite_existing);
         return t;
       },
       false, refused_step, "release metadata"},
      {"an older signed metadata file", [&] { return Tree("signed-1.0.2"); }, true, refused_metadata,
       "which this client has already trusted"},
      {"metadata of another channel",
       [&] {
         // The two files are renamed from 2_ to 1_ but their bytes are untouched, so the signature
         // still fits. The refusal has to come from the channel number inside the metadata.
         const fs::path t = CopyTree("signed-1.0.3", "other-channel");
         fs::copy_file(Tree("channel-2") / "2_release.json", t / "1_release.json", fs::copy_options::overwrite_existing);
         fs::copy_file(Tree("channel-2") / "2_release.json.sig", t / "1_release.json.sig",
                       fs::copy_options::overwrite_existing);
         return t;
       },
       false, refused_metadata, "it is channel 2's, this client is on channel 1"},
      {"a file longer than its listed size",
       [&] {
         // The listed bytes stay as they were and 4096 more follow, so the beginning of the file
         // gives no hint that anything is wrong.
         const fs::path t = CopyTree("signed-1.0.3", "longer");
         std::ofstream(t / (step + ".zip"), std::ios::app) << Noise(4096, 3);
         return t;
       },
       false, refused_step, "bytes that the release metadata lists"},
      {"a file missing from the metadata",
       [&] {
         // The entry is taken out and the metadata signed again with the trusted key, so the
         // signature holds and the missing entry is the only thing to object to. Only the .zip
         // entry goes; the step's .txt stays listed.
         const fs::path t = CopyTree("signed-1.0.3", "unlisted");
         auto m = ReleaseMetadata::Parse(ReadText((t / "1_release.json").string()));
         auto& files = m->files;
         files.erase(std::remove_if(files.begin(), files.end(), [&](const auto& f) { return f.path == step + ".zip"; }),
                     files.end());
         Resign(t, m->ToJson(), {"a"});
         return t;
       },
       false, refused_step, "not listed in the release metadata"},
      {"a rotation statement signed by a key the client does not trust",
       [&] {
         // The statement is well formed and names the same key that signed it. Accepting it would
         // hand the client over to that key, so the signature must be judged by the keys trusted
         // before the rotation.
         const fs::path t = CopyTree("signed-1.0.3", "untrusted-rotation");
         HotUpdate::KeyRotation r;
         r.sequence = 1;
         r.next.keys = {*UpdateSignature::ParsePublicKey(Pub("stranger"))};
         const std::string text = r.ToJson();
         Write(t / "keys/rotation_1.json", text);
         Write(t / "keys/rotation_1.json.sig",
               SignatureSet::Make(ReleaseMetadata::kRotationContext, text,
                                  {*UpdateSignature::ParseSecretKey(ReadText(Secret("stranger")))}));
         return t;
       },
       false, "签名校验失败：keys/rotation_1.json", "signed by 0 trusted key(s), 1 needed"},
      {"metadata larger than its bound",
       [&] {
         const fs::path t = CopyTree("signed-1.0.3", "huge-metadata");
         // Appends 17 << 20 = 17,825,792 blanks. Trailing blanks leave the JSON valid, but the
         // signature no longer fits the bytes; expecting "larger than" shows that the size is
         // judged before the signature.
         std::ofstream(t / "1_release.json", std::ios::app) << std::string(17 << 20, ' ');
         return t;
       },
       false, refused_metadata, "larger than"},
      {"a signature file that is missing",
       [&] {
         // Here the refusal names the .sig file, because that is the download that failed; when a
         // signature file arrives but is unusable, the metadata file is named.
         const fs::path t = CopyTree("signed-1.0.3", "no-signature");
         fs::remove(t / "1_release.json.sig");
         return t;
       },
       false, "签名校验失败：1_release.json.sig", "404"},
      {"a signature file that is empty",
       [&] {
         const fs::path t = CopyTree("signed-1.0.3", "empty-signature");
         Write(t / "1_release.json.sig", "");
         return t;
       },
       false, refused_metadata, "missing or malformed"},
      {"a signature of the wrong length",
       [&] {
         const fs::path t = CopyTree("signed-1.0.3", "short-signature");
         // The JSON is well formed and names the trusted key, so the fault lies in the signature
         // text alone. Such an entry counts as no signature at all, hence "signed by 0".
         Write(t / "1_release.json.sig", "{\"signatures\": [{\"key\": \"" + Pub("a") + "\", \"sig\": \"" +
                                             std::string(84, 'A') + "\"}]}");
         return t;
       },
       false, refused_metadata, "signed by 0 trusted key(s)"},
      {"a signature for other bytes",
       [&] {
         const fs::path t = CopyTree("signed-1.0.3", "other-signature");
         // A genuine signature by the trusted key, but made for the metadata of 1.0.2, now lies
         // beside that of 1.0.3.
         fs::copy_file(Tree("signed-1.0.2") / "1_release.json.sig", t / "1_release.json.sig",
                       fs::copy_options::overwrite_existing);
         return t;
       },
       false, refused_metadata, "signed by 0 trusted key(s)"},
  };
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.what);
    const State& start = a.from_newest ? at_103_ : at_102_;
    StartFrom(start);
    // The link needs the tree's name, not its path: ".../trees/mix" relative to ".../trees/" gives
    // "mix".
    ServeTree(fs::relative(a.bend(), Tree("")).string());
    // The count covers all earlier runs as well, because each tree is served under the same
    // "current" address. Only the difference from this value says something about the coming run.
    const size_t step_gets = Gets("current/" + step + ".zip");
    ClientRun bent = Run(a.refusal, {"--package", signed_package_});
    ASSERT_TRUE(bent.reached) << bent.out;
    EXPECT_TRUE(bent.Has(a.reason)) << bent.out;
    EXPECT_FALSE(bent.Has("DoUnzipPatch zipPath")) << bent.out;
    // Other cases, such as the longer file, can only be detected by fetching the archive, so the
    // check for no request applies to this one alone.
    if (std::string(a.what) == "a file missing from the metadata") {
      EXPECT_EQ(Gets("current/" + step + ".zip"), step_gets) << "an unlisted file was fetched";
    }
    EXPECT_EQ(Release(), ReleaseOf(start));

    ServeTree("signed-1.0.3");
    ClientRun honest = Run("Bootstrap 1.0.3", {"--package", signed_package_});
    ASSERT_TRUE(honest.reached) << honest.out;
    EXPECT_EQ(Release(), ReleaseOf(at_103_));
  }
}

TEST_F(HostileServer, ExpiredMetadataSaysSoAndStartsTheInstalledVersionInstallingNothing) {
  const fs::path t = CopyTree("signed-1.0.3", "expired");
  // Refreshes the copied tree in place with a lifetime of zero seconds, so its metadata has
  // expired by the time the client reads it, while the signature is still good.
  auto refreshed = RunCorvid("publish --refresh " + Sign("a") + " --expires 0s --out " + t.string());
  ASSERT_EQ(refreshed.status, 0) << refreshed.err;
  StartFrom(at_102_);
  ServeTree("expired");
  // Unlike a refused signature, expiry lets the client go on to start what it has, so this run
  // waits for the boot of 1.0.2. The --press argument answers the notice with its "确定" button.
  ClientRun frozen = Run("Bootstrap 1.0.2", {"--package", signed_package_, "--press", "确定"});
  ASSERT_TRUE(frozen.reached) << frozen.out;
  EXPECT_TRUE(frozen.Has("更新信息已过期，将启动已安装的版本：1_release.json")) << frozen.out;
  EXPECT_FALSE(frozen.Has("DoDownloadPatch")) << frozen.out;
  EXPECT_EQ(Release(), ReleaseOf(at_102_));

  // A refresh before the expiry is all the publisher needs.
  ASSERT_EQ(RunCorvid("publish --refresh " + Sign("a") + " --out " + t.string()).status, 0);
  // The link still points at the refreshed tree and the client keeps the state of the expired run,
  // so this shows that the expiry left nothing behind that blocks later updates.
  ClientRun thawed = Run("Bootstrap 1.0.3", {"--package", signed_package_});
  ASSERT_TRUE(thawed.reached) << thawed.out;
  EXPECT_EQ(Release(), ReleaseOf(at_103_));
}

TEST_F(HostileServer, AnEndlessOrTricklingBodyEndsAtItsBoundOrDeadline) {
  // The loopback server of the test's own serves the honest tree, but the
  // step's archive never ends, or comes a byte at a time.
  const struct {
    FaultServer::Mode mode;
    std::string refusal;
  } cases[] = {
      {FaultServer::Mode::Endless, "签名校验失败：patch_fw_1.0.2_1.0.3.zip"},
      {FaultServer::Mode::Trickle, "【热更新错误】：下载补丁包失败：errCode:[102]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    // The body is 4 << 20 = 4,194,304 bytes. At one byte per half second it would take more than
    // 24 days, and the bytes come closer together than the 2-second deadline, so silence alone is
    // not what ends the download.
    FaultServer server(c.mode, std::string(4 << 20, 'z'));
    server.trickle_ms = 500;
    const std::string name = c.mode == FaultServer::Mode::Endless ? "endless" : "trickle";
    // The tree and the package are both made for this server's own address, since the client must
    // not go to nginx in these cases.
    PublishInto(name, {"1.0.1", "1.0.2", "1.0.3"}, Sign("a"), server.BaseUrl());
    // Each published file except the step's archive gets an honest route. The archive is left
    // without one on purpose, so that the server's fault mode answers for it.
    for (const auto& e : fs::recursive_directory_iterator(Tree(name)))
      if (e.is_regular_file() && e.path().filename() != "patch_fw_1.0.2_1.0.3.zip")
        server.Route("/" + fs::relative(e.path(), Tree(name)).generic_string(), ReadText(e.path().string()));
    // The tree has no rotation statement, so these paths would have no route either and would get
    // the faulty body. They must answer as missing for the client to get as far as the archive.
    server.Missing("/keys/rotation_1.json");
    server.Missing("/keys/rotation_1.json.sig");
    const std::string package = Package(name, server.BaseUrl(), "\"update_public_key\": \"" + Pub("a") + "\"");
    StartFrom(at_102_);
    const auto started = std::chrono::steady_clock::now();
    ClientRun bent = Run(c.refusal, {"--package", package});
    ASSERT_TRUE(bent.reached) << bent.out;
    // Bounded by the 2-second deadline of client.json, not by the server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(Release(), ReleaseOf(at_102_));
  }
  // The cases' trees were published after signed-1.0.3, so their metadata,
  // which the client trusted, may carry a later serial than it (when a
  // second passed in between): start the honest run from the honest client.
  StartFrom(at_102_);
  ServeTree("signed-1.0.3");
  ClientRun honest = Run("Bootstrap 1.0.3", {"--package", signed_package_});
  ASSERT_TRUE(honest.reached) << honest.out;
  EXPECT_EQ(Release(), ReleaseOf(at_103_));
}

TEST_F(HostileServer, AThresholdOfTwoKeysRefusesAReleaseSignedByOne) {
  const std::string package = Package("threshold", nginx_->Url("current"),
                                      "\"update_public_keys\": [\"" + Pub("a") + "\", \"" + Pub("b") +
                                          "\"], \"update_key_threshold\": 2");
  // The captured trust store was left by a client with a single key, so this also covers a package
  // whose keys and threshold differ from those the client started with.
  StartFrom(at_102_);
  ServeTree("signed-1.0.3");
  ClientRun one = Run("签名校验失败：1_release.json", {"--package", package});
  ASSERT_TRUE(one.reached) << one.out;
  EXPECT_TRUE(one.Has("signed by 1 trusted key(s), 2 needed")) << one.out;
  EXPECT_EQ(Release(), ReleaseOf(at_102_));

  const fs::path both = CopyTree("signed-1.0.3", "both-keys");
  // The refresh signs the same releases with both keys, so the number of signatures is what
  // changes between the two runs.
  ASSERT_EQ(RunCorvid("publish --refresh " + Sign("a") + " " + Sign("b") + " --out " + both.string()).status, 0);
  ServeTree("both-keys");
  ClientRun two = Run("Bootstrap 1.0.3", {"--package", package});
  ASSERT_TRUE(two.reached) << two.out;
  EXPECT_EQ(Release(), ReleaseOf(at_103_));
}

TEST_F(HostileServer, HotfixNamesOutsideTheScriptTreeAreRefusedWithOrWithoutAKey) {
  const std::string base = nginx_->Url("current");
  // Two names lead out of the script tree, one by ".." and one by an absolute path, next to the
  // ordinary name "Version.lua". The client is expected to drop the bad names and still boot
  // 1.0.3, not to give up the update.
  const std::string startup = R"({"hotfix_scripts": {"1.0.3": {"URL": {"../x.lua": ")" + base + R"(/x.lua",
      "/etc/x.lua": ")" + base + R"(/x.lua", "Version.lua": ")" + base + R"(/fix.lua"},
      "MD5": {"../x.lua": "00", "/etc/x.lua": "00", "Version.lua": "00"}}}})";
  PublishInto("hostile-hotfix", {"1.0.1", "1.0.2", "1.0.3"}, Sign("a"), "", startup);
  ServeTree("hostile-hotfix");
  // The empty string stands for a run without --package. The checks are the same for both, so
  // refusing these names must not depend on signatures being in use.
  for (const std::string& package : {signed_package_, std::string()}) {
    SCOPED_TRACE(package.empty() ? "without a key" : "with a key");
    StartFrom(at_102_);
    std::vector<std::string> more;
    if (!package.empty()) more = {"--package", package};
    ClientRun r = Run("Bootstrap 1.0.3", more);
    ASSERT_TRUE(r.reached) << r.out;
    EXPECT_TRUE(r.Has("已拒绝：../x.lua")) << r.out;
    EXPECT_TRUE(r.Has("已拒绝：/etc/x.lua")) << r.out;
    EXPECT_FALSE(r.Has("下载Lua：luaName:[../x.lua]")) << r.out;
    EXPECT_FALSE(r.Has("下载Lua：luaName:[/etc/x.lua]")) << r.out;
    // Both refused names point at this one address, so a zero here shows that neither was
    // requested, in either run.
    EXPECT_EQ(Gets("current/x.lua"), 0u);
  }
}

TEST_F(HostileServer, AKeyRotationIsFollowedOnceAndTheOldKeyIsRefusedAfterIt) {
  StartFrom(at_103_);
  // The publisher moves to a new key; the statement is signed by the old one.
  const fs::path rotated = CopyTree("signed-1.0.3", "rotated");
  // The new release must exist before PublishInto copies it. Publishing over a copy of 1.0.3 keeps
  // the serial growing from what the client has already trusted.
  ContentVariant("1.0.4", "1.0.3", {{"Base/Lua64/Version.lua", "return '1.0.4'\n"}});
  PublishInto("rotated", {"1.0.1", "1.0.2", "1.0.3", "1.0.4"}, Sign("new") + " --rotate-from " + Secret("a"));
  ASSERT_TRUE(fs::exists(rotated / "keys/rotation_1.json"));
  ServeTree("rotated");
  ClientRun moved = Run("Bootstrap 1.0.4", {"--package", signed_package_});
  ASSERT_TRUE(moved.reached) << moved.out;
  EXPECT_TRUE(moved.Has("update keys rotated by keys/rotation_1.json")) << moved.out;
  const auto at_104 = Release();
  EXPECT_EQ(at_104.at("version.txt"), ReadText((rotated / "version.txt").string()));
  const std::string trust = ReadText(TrustOf(persistent_.Path()).string());
  // The store must hold the new key and no longer the old one: a rotation replaces the trusted
  // keys, it does not add to them.
  EXPECT_NE(trust.find(Pub("new")), std::string::npos) << trust;
  EXPECT_EQ(trust.find(Pub("a")), std::string::npos) << trust;

  // Whoever still holds the old key signs a release of their own: refused,
  // with or without the statement beside it.
  ContentVariant("1.0.5", "1.0.4", {{"Base/Lua64/Version.lua", "return '1.0.5 of the old key'\n"}});
  // Starts from the rotated tree, so the statement is present and the serial goes on from there.
  // What is left to refuse is the old key's signature.
  const fs::path old_key = CopyTree("rotated", "old-key");
  PublishInto("old-key", {"1.0.1", "1.0.2", "1.0.3", "1.0.4", "1.0.5"}, Sign("a"));
  ServeTree("old-key");
  ClientRun refused = Run("签名校验失败：1_release.json", {"--package", signed_package_});
  ASSERT_TRUE(refused.reached) << refused.out;
  EXPECT_TRUE(refused.Has("signed by 0 trusted key(s), 1 needed")) << refused.out;
  EXPECT_EQ(Release(), at_104);
  // Without the statement the tree looks as if no rotation had happened, and the package still
  // carries the old key. The refusal now rests on the trust store, which must outrank the
  // package's key.
  fs::remove_all(old_key / "keys");
  ClientRun hidden = Run("签名校验失败：1_release.json", {"--package", signed_package_});
  ASSERT_TRUE(hidden.reached) << hidden.out;
  EXPECT_EQ(Release(), at_104);

  // The new key goes on updating the client.
  ServeTree("rotated");
  ClientRun again = Run("Bootstrap 1.0.4", {"--package", signed_package_});
  ASSERT_TRUE(again.reached) << again.out;
  // The statement is still served, but the client has already recorded it and must not apply it
  // again.
  EXPECT_FALSE(again.Has("update keys rotated")) << again.out;
}

}  // namespace
}  // namespace corvid::test
