// `cmake --install build --prefix DIR` gives a corvid that runs from DIR:
// its version, its fonts found beside it, and the demo's skill played from the
// installed copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/corvid_command.h"
#include "support/temp_dir.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int status;
  std::string out;
};

Ran Shell(const std::string& command) {
  Ran r{-1, {}};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  for (int c; (c = std::fgetc(pipe)) != EOF;) r.out += static_cast<char>(c);
  const int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(InstallTest, TheInstalledProgramRunsFromItsPrefix) {
  const test::TempDir dir;
  const fs::path prefix = dir.Path();
  const Ran installed =
      Shell(std::string(CORVID_CMAKE_COMMAND) + " --install " + CORVID_BINARY_DIR + " --prefix " + prefix.string());
  ASSERT_EQ(installed.status, 0) << installed.out;
  const std::string corvid = (prefix / "bin/corvid").string();
  ASSERT_TRUE(fs::is_regular_file(corvid)) << installed.out;

  const Ran version = Shell(corvid + " --version");
  EXPECT_EQ(version.status, 0) << version.out;
  EXPECT_EQ(version.out.rfind("corvid ", 0), 0u) << version.out;

  // Its own fonts, not the system's: text is drawn on a machine without the font packages.
  const Ran verbose = Shell(corvid + " --version --verbose");
  EXPECT_EQ(verbose.status, 0);
  for (const char* font : {"DejaVuSans.ttf", "wqy-microhei.ttc"}) {
    const std::string own = (prefix / "share/corvid/fonts" / font).string();
    EXPECT_TRUE(fs::is_regular_file(own)) << own;
    EXPECT_NE(verbose.out.find("\n  " + own + "\n"), std::string::npos) << verbose.out;
  }
  for (const char* doc : {"LICENSE", "THIRD_PARTY_NOTICES.md", "LICENSES/LGPL-2.1.txt", "LICENSES/Apache-2.0.txt"})
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/doc/corvid" / doc)) << doc;

  const fs::path demo = prefix / "share/corvid/examples/demo";
  const Ran played = Shell("cd " + prefix.string() + " && " + corvid + " skill play " +
                           (demo / "Content/Assets/Media/Skills/demo_skill.json").string() + " --content " +
                           (demo / "Content").string() + " --check");
  EXPECT_EQ(played.status, 0) << played.out;
  EXPECT_NE(played.out.find(" hits in "), std::string::npos) << played.out;
  EXPECT_EQ(played.out.find("missing"), std::string::npos) << played.out;
}

}  // namespace
}  // namespace corvid
