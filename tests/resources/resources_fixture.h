#pragma once
// A device-like setup for resource tests: an Android platform, a persistent
// folder and an installed package (a real zip whose stored entries are real
// bundle archives), all in a temporary folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "boot/modules_mgr.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/process_state.h"
#include "platform/io/package_file.h"
#include "platform/io/zip_writer.h"
#include "resources/resource_manager.h"

namespace corvid::test_support {

namespace fs = std::filesystem;

// asset path -> content
using BundleContent = std::map<std::string, std::string>;

// A failed ASSERT in a void helper returns from the helper only. The caller goes on with the
// failure recorded, so later errors in the same test may merely follow from this one.
inline void WriteBundle(const fs::path& file, const BundleContent& assets) {
  fs::create_directories(file.parent_path());
  ZipWriter writer(file.string());
  for (const auto& [name, bytes] : assets) ASSERT_TRUE(writer.AddBytes(name, bytes)) << writer.Error();
  ASSERT_TRUE(writer.Commit()) << writer.Error();
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvid-res-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "persistent");
    fs::create_directories(root_ / "streaming");
    ResetProcessState();
    Application::SetPlatform(RuntimePlatform::Android);
    Application::SetAndroidProperty("os.arch", "aarch64");
    Application::SetPersistentDataPath((root_ / "persistent").string());
    engine_ = std::make_unique<EngineLoop>();
    Streaming("modules_conf.json", R"({"content": [{"name": "Fight", "version": "1", "indie_type": "",
                                       "lang_type": "", "initres": false}]})");
  }
  void TearDown() override {
    ResetProcessState();
    engine_.reset();
    fs::remove_all(root_);
  }

  // A file of the streaming-assets folder (goes into the package).
  void Streaming(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / "streaming" / relative).parent_path());
    std::ofstream(root_ / "streaming" / relative, std::ios::binary) << text;
  }
  void StreamingBundle(const std::string& relative, const BundleContent& assets) {
    WriteBundle(root_ / "streaming" / relative, assets);
  }
  void PersistentBundle(const std::string& relative, const BundleContent& assets) {
    WriteBundle(root_ / "persistent" / relative, assets);
  }
  // Packs the streaming folder as an APK (bundles stored) and installs it.
  void InstallPackage() {
    const fs::path apk = root_ / "package.apk";
    ZipWriter writer(apk.string());
    for (auto& entry : fs::recursive_directory_iterator(root_ / "streaming")) {
      if (!entry.is_regular_file()) continue;
      std::string rel = fs::relative(entry.path(), root_ / "streaming").generic_string();
      bool bundle = rel.rfind("Bundle/", 0) == 0 || rel.rfind("Lua64/", 0) == 0 || rel.rfind("Lua32/", 0) == 0;
      ASSERT_TRUE(writer.AddFile("assets/" + rel, entry.path().string(), bundle)) << writer.Error();
    }
    ASSERT_TRUE(writer.Commit()) << writer.Error();
    auto package = PackageFile::OpenZip(apk.string());
    ASSERT_TRUE(package) << package.error();
    PackageFile::SetInstalled(*package);
  }
  void Frame() { engine_->Step(1.0 / 60); }

  fs::path root_;
  std::unique_ptr<EngineLoop> engine_;
};

}  // namespace corvid::test_support
