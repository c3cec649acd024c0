// The update's JSON inputs, each as the client meets it: "client.json" in the
// installed package, the remote base configuration ("<channel>_config.dis")
// with its startup member, the modules configuration, the hotfix script
// lists, and the staging and roll-back state files left in the persistent
// folder by an earlier run. The first byte picks which one the rest of the
// input is; the others are well-formed. Whatever the text, the client reads
// what it can, logs the rest, and goes on. The remote files come from a
// content server on loopback in this process, in a network namespace of its
// own (loopback_only.h): a fuzzed address can reach nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devtools/content_server.h"
#include "fuzz_support.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_lua.h"
#include "hotupdate/update_staging.h"
#include "loopback_only.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/process_state.h"
#include "platform/core/routine.h"
#include "platform/io/package_file.h"
#include "platform/io/preferences.h"

using namespace corvid;
using namespace corvid::HotUpdate;

namespace {

enum Part { kClient, kBase, kModules, kHotfix, kStoredHotfix, kStaging, kRollback, kParts };

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

struct World {
  std::string dir = fuzz::ScratchDir();
  std::string cdn = dir + "/cdn";
  std::unique_ptr<ContentServer> server;
  std::string base;  // "http://127.0.0.1:port"
};

World& TheWorld() {
  static World w = [] {
    World out;
    std::filesystem::create_directories(out.cdn);
    ContentServer::Options o;
    o.root = out.cdn;
    o.log_requests = false;
    out.server = std::make_unique<ContentServer>(o);
    if (!out.server->Start()) std::abort();
    out.base = out.server->BaseUrl();
    return out;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  World& w = TheWorld();
  const Part part = static_cast<Part>(data[0] % kParts);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto pick = [&](Part p, std::string fallback) { return part == p ? text : fallback; };

  ResetProcessState();
  const std::string persistent = w.dir + "/persistent", streaming = w.dir + "/streaming";
  std::filesystem::remove_all(persistent);
  std::filesystem::create_directories(persistent + "/update_staging");
  std::filesystem::create_directories(streaming);
  Application::SetPersistentDataPath(persistent);
  Application::SetIdentifier("com.tovex.game");

  fuzz::WriteBytes(streaming + "/client.json",
                   pick(kClient, R"({"domain_name": ")" + w.base + R"(", "client_label": "cn_release",
                                     "default_channel_no": 1001})"));
  fuzz::WriteBytes(streaming + "/version.txt", "1.0.0\n1.0.1\n");
  fuzz::WriteBytes(persistent + "/version.txt", "1.0.0\n1.0.1\n");
  const std::string hotfix = pick(kHotfix, R"({"1.0.1": {"URL": {"A.lua": ")" + w.base +
                                               R"(/A.lua"}, "MD5": {"A.lua": "0cc175b9c0f1b6a831c399e269772661"}}})");
  const std::string startup = R"({"download_version_url": ")" + w.base + R"(/version.txt", "download_patch_dir": ")" +
                              w.base + R"(/patch", "module_file": ")" + w.base + R"(/modules.json", "hotfix_scripts": )" +
                              JsonString(hotfix) + "}";
  fuzz::WriteBytes(w.cdn + "/1001_config.dis", pick(kBase, R"({"cn_release": )" + startup + "}"));
  fuzz::WriteBytes(w.cdn + "/modules.json", pick(kModules, R"({"modules": {"pvp": {"url": "x", "size": 12}}})"));
  fuzz::WriteBytes(w.cdn + "/version.txt", "1.0.0\n1.0.1\n1.0.2\n");
  fuzz::WriteBytes(w.cdn + "/A.lua", "a");
  fuzz::WriteBytes(persistent + "/update_staging/state.json",
                   pick(kStaging, R"({"from": "1.0.0", "to": "1.0.1", "replaced": ["a.txt"], "added": [], "starts": 1})"));
  fuzz::WriteBytes(persistent + "/update_rollback.json", pick(kRollback, R"({"from": "1.0.2", "to": "1.0.1"})"));
  if (part == kStoredHotfix) {
    Preferences& prefs = Preferences::Default();
    prefs.SetString(HotUpdateLua::HOTFIX_LUA_URL, text);
    prefs.SetString(HotUpdateLua::HOTFIX_LUA_CONTENT, text);
    prefs.SetString(HotUpdateLua::HOTFIX_LUA_MD5, text);
  }

  {
    EngineLoop engine;
    PackageFile::SetInstalled(PackageFile::OpenFolder(streaming));
    (void)UpdateStaging::RecoverAtStart();
    (void)UpdateStaging::ShouldSkip("1.0.2");
    (void)UpdateStaging::RolledBackFrom();
    HotUpdateConfig& cfg = HotUpdateConfig::Instance();
    (void)cfg.GetChannelNumber();
    (void)cfg.CurVersion();
    if (cfg.InitRemoteCfg()) {
      (void)cfg.InitRemoteVersionList();
      (void)cfg.IsMaintaining();
      (void)cfg.GetDownloadApkURL();
      (void)cfg.GetAnnouncementMaintainInfo();
      (void)HotUpdateLua::GetLocalSaveHotfixContentDic();
      bool done = false;
      std::function<void(bool)> finished = [&](bool) { done = true; };
      RoutineHandle h = engine.Routines().Start(HotUpdateLua::DoUpdate(finished), nullptr);
      engine.StepUntil([&] { return h.Done(); }, 0.1, 600);
      if (!done) std::abort();  // the hotfix run calls back on every path
    }
    (void)HotUpdateLua::GetLocalSaveHotfixUrlDic();
    (void)HotUpdateLua::GetLocalSaveHotfixContentMd5();
  }
  Preferences::CloseDefault();
  ResetProcessState();
  return 0;
}
