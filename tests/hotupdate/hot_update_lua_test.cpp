// The script hotfix against nginx and the fault server, with the stored
// preferences in a temporary persistent folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "boot/lua_res_loader.h"
#include "boot/md5.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_lua.h"
#include "hotupdate/hotupdate_module.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "patch_test_support.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/process_state.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"
#include "platform/lua/lua_state.h"
#include "platform/io/preferences.h"
#include "platform/core/scene_object.h"

namespace corvid {
namespace {

using HotUpdate::HotUpdateConfig;
using HotUpdate::HotUpdateLua;
using Map = HotUpdateLua::Map;
using Mode = test::FaultServer::Mode;

// Each test starts from a reset process with the module installed, an empty persistent folder and
// local version 1.0.3. The same version is the default key in List, so a test that sets neither
// gets a list that applies to it.
class HotUpdateLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    InstallHotUpdateModule();
    Application::SetPersistentDataPath(dir_.File("persistent"));
    std::filesystem::create_directories(dir_.File("persistent"));
    // A store that was already open would keep working on its earlier file, so it is closed once
    // the path has changed and before a test touches the preferences.
    Preferences::CloseDefault();
    SetVersion("1.0.3");
  }
  void TearDown() override {
    Preferences::CloseDefault();
    ResetProcessState();
  }
  static void SetVersion(const std::string& v) { HotUpdateConfig::Instance().LocalVersionArr = {v}; }
  // The startup configuration with this `hotfix_scripts` text.
  static void SetHotfixScripts(const std::string& text) {
    // The value of hotfix_scripts is itself JSON held as a string. The writer escapes it, so even
    // a broken list travels inside a well-formed outer document and only the inner parse can fail.
    JsonWriter w;
    w.StartObject().Key("hotfix_scripts").String(text).EndObject();
    auto& cfg = HotUpdateConfig::Instance();
    // Setting the flag and the dictionary by hand stands for a finished remote fetch, so no
    // configuration server is needed.
    cfg.IsRemoteCfgInit = true;
    cfg.RemoteStartupCfgDic = JsonDocument::Parse(w.Take());
  }
  // {"1.0.3": {"URL": {...}, "MD5": {...}}}
  static std::string List(const Map& urls, const Map& md5s, const std::string& version = "1.0.3") {
    // The two maps are written independently, so a script may have a URL and no digest. The first
    // test relies on that for Game/C.lua.
    JsonWriter w;
    w.StartObject().Key(version).StartObject().Key("URL").StartObject();
    for (const auto& [k, v] : urls) w.Key(k).String(v);
    w.EndObject().Key("MD5").StartObject();
    for (const auto& [k, v] : md5s) w.Key(k).String(v);
    w.EndObject().EndObject().EndObject();
    return w.Take();
  }
  // The three maps share the script name as key. Digests are passed in rather than computed, which
  // lets a test store one that does not belong to its content.
  static void Store(const Map& urls, const Map& contents, const Map& md5s) {
    HotUpdateLua::SetLocalSaveHotfixUrlDic(urls);
    HotUpdateLua::SetLocalSaveHotfixContentDic(contents);
    HotUpdateLua::SetLocalSaveHotfixMd5Dic(md5s);
  }
  // Runs the hotfix on a component to its end; its callback's value.
  bool RunHotfix() {
    // Empty means that the callback has not run, which a plain bool could not tell from a reported
    // failure.
    std::optional<bool> result;
    HotUpdateLua::Init(root_, [&](bool ok) { result = ok; });
    test::StepUntil(engine_, [&] { return result.has_value(); });
    EXPECT_TRUE(result.has_value());
    return result.value_or(false);
  }

  EngineLoop engine_;
  test::TempDir dir_;
  Component* root_ = SceneObject::Create("HotUpdate")->AddComponent<Component>();
};

// Four scripts take four paths: A has an unchanged digest and is kept, B has a new digest and is
// fetched, C has a URL but no digest in the new list and is dropped, and D is new and arrives
// after retries.
TEST_F(HotUpdateLuaTest, KeepsUnchangedScriptsRefetchesChangedOnesAndDropsTheRest) {
  test::NginxServer nginx;
  ASSERT_TRUE(nginx.Running()) << nginx.ErrorLog();
  const std::string a = "return 'a'", b_old = "return 'b1'", b_new = "return 'b2'", d = "return 'd'";
  // The server's text for A differs from the stored one, so a needless download would also show up
  // in the resulting content.
  test::WriteFile(nginx.Root() + "/hotfix/a.lua", "return 'a from the server'");
  test::WriteFile(nginx.Root() + "/hotfix/b.lua", b_new);
  test::WriteFile(nginx.Root() + "/hotfix/c.lua", "return 'c'");
  test::FaultServer flaky(Mode::Honest, d);
  // Two failed GETs and one that succeeds make the three requests expected of this server further
  // down.
  flaky.FailGets(2);
  const std::string au = nginx.Url("hotfix/a.lua"), bu = nginx.Url("hotfix/b.lua"), cu = nginx.Url("hotfix/c.lua");
  // C is stored with its correct digest, so only its missing digest in the new list can cause the
  // drop.
  Store({{"Game/A.lua", au}, {"Game/B.lua", bu}, {"Game/C.lua", cu}},
        {{"Game/A.lua", a}, {"Game/B.lua", b_old}, {"Game/C.lua", "return 'c'"}},
        {{"Game/A.lua", Md5::Encode(std::string_view(a))}, {"Game/B.lua", Md5::Encode(std::string_view(b_old))},
         {"Game/C.lua", Md5::Encode(std::string_view("return 'c'"))}});
  // The digests of the list are upper case: the comparison ignores case.
  SetHotfixScripts(List({{"Game/A.lua", au}, {"Game/B.lua", bu}, {"Game/C.lua", cu}, {"Game/D.lua", flaky.Url()}},
                        {{"Game/A.lua", Md5::Encode(std::string_view(a))},
                         {"Game/B.lua", test::Upper(Md5::Encode(std::string_view(b_new)))},
                         {"Game/D.lua", Md5::Encode(std::string_view(d))}}));
  LogCapture log;
  EXPECT_TRUE(RunHotfix());

  EXPECT_TRUE(nginx.Requests("hotfix/a.lua").empty());  // kept from storage, no request
  EXPECT_EQ(nginx.Requests("hotfix/b.lua").size(), 1u);
  EXPECT_TRUE(nginx.Requests("hotfix/c.lua").empty());
  EXPECT_EQ(flaky.Requests().size(), 3u);
  EXPECT_TRUE(log.Contains("Lua已存在补丁，不重新下载：[Game/A.lua]"));
  EXPECT_TRUE(log.Contains("!md5Dic.ContainsKey(item.Key) Key = Game/C.lua"));
  EXPECT_TRUE(log.Contains("Lua下载失败重试[2/3]"));
  const Map expected = {{"Game/A.lua", a}, {"Game/B.lua", b_new}, {"Game/D.lua", d}};
  ASSERT_TRUE(HotUpdateLua::HotfixLuaFileDic);
  EXPECT_EQ(*HotUpdateLua::HotfixLuaFileDic, expected);
  // The stored maps are replaced entirely, and read back from the store.
  Preferences::CloseDefault();
  EXPECT_EQ(HotUpdateLua::GetLocalSaveHotfixContentDic(), expected);
  EXPECT_EQ(HotUpdateLua::GetLocalSaveHotfixUrlDic().count("Game/C.lua"), 0u);
  // The digest is stored as the list spelled it, in upper case; ignoring case is left to the
  // comparison.
  EXPECT_EQ(HotUpdateLua::GetLocalSaveHotfixContentMd5().at("Game/B.lua"),
            test::Upper(Md5::Encode(std::string_view(b_new))));
  const auto stored = Preferences::Default().Find("hotfix_lua_content");
  ASSERT_TRUE(stored);
  // The stored value holds the script text in Base64, so the raw text would not be found here.
  EXPECT_NE(stored->find(HotUpdate::Base64Encode(b_new)), std::string::npos);

  // The loader prefers the hot-fixed text over every other source.
  std::filesystem::create_directories(dir_.File("dev/Game"));
  // The development copy returns something else, so the 'b2' asserted in Lua can only come from
  // the hotfix map.
  test::WriteFile(dir_.File("dev/Game/B.lua"), "return 'from the development folder'");
  auto loader = std::make_unique<LuaResLoader>();
  loader->AddSearchPath(dir_.File("dev"));
  LuaFileUtil::SetInstance(std::move(loader));
  {
    // The inner scope destroys the Lua state before the loader it uses is taken away.
    LuaState lua;
    EXPECT_TRUE(lua.DoString("assert(require('Game/B') == 'b2')"));
  }
  // The loader instance is shared by the whole process, so the test removes the one it installed.
  LuaFileUtil::SetInstance(nullptr);
}

// The stored text would satisfy the new digest, but the stored digest "0" does not equal it, and
// that alone triggers a download. All three attempts bring the wrong body, so the script is given
// up, while the run as a whole still reports success.
TEST_F(HotUpdateLuaTest, AScriptThatNeverMatchesItsDigestIsDroppedFromMemoryAndStorage) {
  test::NginxServer nginx;
  ASSERT_TRUE(nginx.Running());
  test::WriteFile(nginx.Root() + "/e.lua", "return 'tampered'");
  const std::string url = nginx.Url("e.lua");
  const std::string good = "return 'e'";
  Store({{"E.lua", url}}, {{"E.lua", good}}, {{"E.lua", "0"}});  // an older digest
  SetHotfixScripts(List({{"E.lua", url}}, {{"E.lua", Md5::Encode(std::string_view(good))}}));
  EXPECT_TRUE(RunHotfix());
  EXPECT_EQ(nginx.Requests("e.lua").size(), 3u);
  // The map exists but is empty: a usable list was applied and left no script. An unusable list
  // leaves no map at all, as the next test checks.
  EXPECT_EQ(*HotUpdateLua::HotfixLuaFileDic, Map{});
  EXPECT_EQ(HotUpdateLua::GetLocalSaveHotfixContentDic(), Map{});
  EXPECT_EQ(HotUpdateLua::Find("E.lua"), std::nullopt);
}

// No usable list: success, no request, memory and storage untouched.
TEST_F(HotUpdateLuaTest, NoUsableListChangesNothing) {
  const Map stored = {{"K.lua", "return 1"}};
  struct Case {
    const char* what;
    std::string version;
    std::string list;
  };
  // The first list does have an entry under 0.0.0, so that version itself must count as none. The
  // other cases fail in turn at the parse, at the lookup of the version, at the URL map and at the
  // type of the entry.
  const std::vector<Case> cases = {
      {"no version", "0.0.0", List({{"K.lua", "http://127.0.0.1:1/k"}}, {{"K.lua", "x"}}, "0.0.0")},
      {"empty text", "1.0.3", ""},
      {"not JSON", "1.0.3", "{\"1.0.3\": "},
      {"other version", "1.0.3", List({{"K.lua", "http://127.0.0.1:1/k"}}, {{"K.lua", "x"}}, "1.0.2")},
      {"empty URL map", "1.0.3", List({}, {{"K.lua", "x"}})},
      {"member is text", "1.0.3", R"({"1.0.3": "not an object"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The map is static and outlives a case, so it is cleared first; otherwise the check for no
    // value could see an earlier result.
    HotUpdateLua::Reset();
    Store({{"K.lua", "u"}}, stored, {{"K.lua", "m"}});
    SetVersion(c.version);
    SetHotfixScripts(c.list);
    EXPECT_TRUE(RunHotfix());
    EXPECT_FALSE(HotUpdateLua::HotfixLuaFileDic.has_value());
    EXPECT_EQ(HotUpdateLua::GetLocalSaveHotfixContentDic(), stored);
  }
}

TEST(Base64Test, RoundTripsAndRefusesWhatIsNotBase64) {
  // The entries cover two, one and no padding signs. The last one is a three-byte character: E4 B8
  // AD splits into the six-bit values 57, 11, 34 and 45, which gives 5Lit.
  const std::vector<std::pair<std::string, std::string>> known = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"中", "5Lit"}};
  for (const auto& [plain, coded] : known) {
    EXPECT_EQ(HotUpdate::Base64Encode(plain), coded);
    EXPECT_EQ(HotUpdate::Base64Decode(coded), plain);
  }
  std::string all;
  // Every byte value occurs once, zero included. 256 is 85 groups of three and one byte over, so
  // the text also ends in two padding signs.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(HotUpdate::Base64Decode(HotUpdate::Base64Encode(all)), all);
  // In order: a group cut short, data after padding, a single digit with too few bits for a byte,
  // a sign outside the alphabet, padding before the end, and a space.
  for (const char* bad : {"Zg=", "Zg=a", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm 9"})
    EXPECT_EQ(HotUpdate::Base64Decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace corvid
