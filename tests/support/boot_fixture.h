#pragma once
// A game folder in a temporary directory and the process-wide boot state put
// back to a fresh start, so that each test boots as a new process would.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "boot/boot_module.h"
#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/game_settings.h"
#include "boot/game_thread_queue.h"
#include "boot/modules_mgr.h"
#include "boot/path_util.h"
#include "boot/service_hooks.h"
#include "boot/single_object.h"
#include "boot/startup.h"
#include "boot/startup_status.h"
#include "support/temp_dir.h"
#include "platform/app/application.h"
#include "platform/core/process_state.h"
#include "platform/io/builtin_resources.h"
#include "platform/io/package_file.h"

namespace corvid {

inline const char* kAllTags = R"({"content": ["Hotfix", "ModulesMgr", "I18nD", "ModuleD", "SDKDebug"]})";
inline const char* kTwoModules = R"({"content": [
  {"name": "Fight", "version": "1.0.0", "indie_type": "Indie", "lang_type": "WithLang", "initres": true},
  {"name": "City", "version": "1.0.0", "indie_type": "Unsplit", "lang_type": "WithOutLang", "initres": false}]})";

class BootFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    PathUtil::CreateDirectoryRecursively(dir_.File("game/Resources"));
    PathUtil::CreateDirectoryRecursively(dir_.File("game/StreamingAssets"));
    PathUtil::CreateDirectoryRecursively(dir_.File("persistent"));
    UseGameFolder();
    InstallBootModule();
  }
  void TearDown() override { ResetProcessState(); }

  // The application as a desktop player of the game folder.
  void UseGameFolder() {
    Application::SetPlatform(RuntimePlatform::LinuxPlayer);
    Application::SetDataPath(dir_.File("game"));
    Application::SetPersistentDataPath(dir_.File("persistent"));
    Application::SetStreamingAssetsPath(dir_.File("game/StreamingAssets"));
    BuiltinResources::SetFolder(dir_.File("game/Resources"));
    PackageFile::SetInstalled(PackageFile::OpenFolder(dir_.File("game/StreamingAssets")));
  }

  void WriteResource(const std::string& file, const std::string& text) {
    ClientUtil::WriteFile(dir_.File("game/Resources/" + file), text);
  }
  void WriteStreaming(const std::string& file, const std::string& text) {
    ClientUtil::WriteFile(dir_.File("game/StreamingAssets/" + file), text);
  }
  // The game folder a whole start-up is checked with: every tag on, two modules.
  void WriteStandardGame(const std::string& settings) {
    WriteResource("game_settings.json", settings);
    WriteResource("log_config.json", kAllTags);
    WriteStreaming("modules_conf.json", kTwoModules);
  }
  std::string GamePath(const std::string& relative = "") const {
    return relative.empty() ? dir_.File("game") : dir_.File("game/" + relative);
  }

  test::TempDir dir_;
};

}  // namespace corvid
