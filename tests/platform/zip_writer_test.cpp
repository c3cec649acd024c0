#include "platform/io/zip_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/io/asset_bundle.h"
#include "platform/io/package_file.h"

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
  auto package = PackageFile::OpenZip(apk);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->ReadStreaming("a.txt").value_or(""), std::string(1000, 'a'));
  auto where = package->LocateStreaming("Bundle/Base/b");
  ASSERT_TRUE(where && where->stored);
  std::ifstream in(apk, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(where->offset));
  std::string bytes(where->size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(bytes, "stored bytes");

  const std::string empty = (dir / "empty.zip").string();
  ZipWriter none(empty);
  ASSERT_TRUE(none.Commit()) << none.Error();
  std::string error;
  auto bundle = AssetBundle::LoadFromFile(empty, 0, 0, &error);
  ASSERT_TRUE(bundle) << error;
  EXPECT_TRUE(bundle->GetAllAssetNames().empty());

  {
    ZipWriter discarded((dir / "never.zip").string());
    ASSERT_TRUE(discarded.AddBytes("x", "y"));
  }  // not committed: nothing is left behind
  EXPECT_FALSE(fs::exists(dir / "never.zip"));
  EXPECT_FALSE(fs::exists(dir / "never.zip.part"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace corvid
