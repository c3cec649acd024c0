// README's chapter "Writing a game": every sample of a file is that file's
// text (examples/new-game, which the other tests run), and the lines it
// says a healthy start prints are those the new game's start prints, and
// its picture of the first screen is that screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render/image.h"
#include "support/corvid_command.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Sample {
  std::string before;  // the paragraph above it
  std::string text;    // without its four blanks
};

// The indented blocks of the chapter, each with the paragraph before it.
std::vector<Sample> ChapterSamples(const std::string& readme) {
  const size_t start = readme.find("\n## Writing a game\n");
  const size_t end = readme.find("\n## ", start + 1);
  std::istringstream in(readme.substr(start, end - start));
  std::vector<Sample> samples;
  std::string paragraph, line;
  bool in_block = false;
  while (std::getline(in, line)) {
    const bool code = line.rfind("    ", 0) == 0;
    if (code) {
      if (!in_block) samples.push_back({paragraph, ""});
      samples.back().text += line.substr(4) + "\n";
      in_block = true;
    } else if (line.empty()) {
      if (in_block) samples.back().text += "\n";
      else paragraph += "\n";
    } else {
      if (in_block || paragraph.find("\n\n") != std::string::npos) paragraph.clear();
      paragraph += line + "\n";
      in_block = false;
    }
  }
  for (auto& s : samples)  // a block's own blank lines inside it stay; the one after it goes
    while (s.text.size() > 1 && s.text.compare(s.text.size() - 2, 2, "\n\n") == 0) s.text.pop_back();
  return samples;
}

TEST(ReadmeSamples, EveryFileSampleIsTheFilesTextAndTheStartLinesAreTheStartsOwn) {
  const fs::path source = CORVID_SOURCE_DIR;
  const std::vector<Sample> samples = ChapterSamples(ReadAll(source / "README.md"));
  ASSERT_GE(samples.size(), 8u);
  int files = 0;
  std::string start_lines;
  for (const Sample& s : samples) {
    const size_t named = s.before.rfind("`examples/new-game/");
    if (named != std::string::npos) {
      const size_t close = s.before.find('`', named + 1);
      const std::string path = s.before.substr(named + 1, close - named - 1);
      EXPECT_NE(ReadAll(source / path).find(s.text), std::string::npos) << path << " does not hold:\n" << s.text;
      ++files;
    } else if (s.text.rfind("warning: ", 0) == 0) {
      start_lines = s.text;
    } else {
      EXPECT_EQ(s.text.rfind("build/bin/corvid ", 0), 0u) << "a sample that is neither a file's nor a command:\n" << s.text;
    }
  }
  EXPECT_GE(files, 6);
  ASSERT_FALSE(start_lines.empty());

  std::string pattern = (fs::temp_directory_path() / "corvid-readme-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  ASSERT_EQ(test_support::RunCorvid("new " + (root / "game").string() + " --name MyGame").status, 0);
  const std::string shot = (root / "first.png").string();
  const auto run = test_support::RunCorvid("run --game " + (root / "game").string() + " --persistent " +
                                               (root / "data").string() + " --frames 300 --fast --snapshot 300:" + shot,
                                           true);
  EXPECT_EQ(run.status, 0) << run.out;
  std::istringstream lines(start_lines);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("PERSISTENT");
    if (at != std::string::npos) line.replace(at, 10, (root / "data").string());
    EXPECT_TRUE(run.HasLine(line)) << line << "\n" << run.out;
  }
  // The chapter's picture is this first screen (a few pixels may differ where glyphs blend).
  const Image now = ReadPngFile(shot);
  const Image shown = ReadPngFile((source / "examples/pictures/new-game-first-screen.png").string());
  ASSERT_EQ(now.width, shown.width);
  ASSERT_EQ(now.height, shown.height);
  size_t differ = 0;
  for (int y = 0; y < now.height; ++y)
    differ += std::memcmp(now.Row(y), shown.Row(y), size_t(now.width) * 4) != 0;
  EXPECT_LE(differ, size_t(now.height) / 50) << "examples/pictures/new-game-first-screen.png is out of date";
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace corvid
