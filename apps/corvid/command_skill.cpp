// corvid skill check FILE... | corvid skill fmt FILE: reads skill display files.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "platform/file_util.h"
#include "platform/json_document.h"
#include "platform/log.h"
#include "skill/skill_display_config.h"

namespace corvid::app {
namespace {

// Reads one display; on failure fills `error` with the reason (no file name).
std::unique_ptr<Skill::LocalSkillDisplayConfig> Load(const std::string& path, std::string& error) {
  // A directory opens and reads as empty text, which would pass for an empty document.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot read the file: it is a directory";
    return nullptr;
  }
  std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    error = "cannot read the file";
    return nullptr;
  }
  try {
    return Skill::ReadSkillDisplay(*text);
  } catch (const JsonParseError& e) {
    error = e.what();
  } catch (const Skill::SkillFormatError& e) {
    error = e.what();
  }
  return nullptr;
}

// Events that the reader skipped are reported as warnings of the file.
void PrintLog(const std::string& path, const LogCapture& log) {
  for (const auto& line : log.Lines())
    std::fprintf(stderr, "%s: %s: %s\n", path.c_str(), LogLevelName(line.level), line.text.c_str());
}

int Check(const std::vector<std::string>& files) {
  int failed = 0;
  for (const std::string& path : files) {
    LogCapture log;
    std::string error;
    auto display = Load(path, error);
    PrintLog(path, log);
    if (display) {
      std::printf("%s: ok\n", path.c_str());
    } else {
      std::printf("%s: %s\n", path.c_str(), error.c_str());
      ++failed;
    }
  }
  std::fflush(stdout);
  return failed > 0 ? 1 : 0;
}

int Format(const std::string& path) {
  LogCapture log;
  std::string error;
  auto display = Load(path, error);
  PrintLog(path, log);
  if (!display) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::string text = Skill::WriteSkillDisplay(*display, 2);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

int Run(const std::vector<std::string>& args) {
  // Events carry their condition records as the editor's setting gives them.
  if (!Skill::SkillSystemSetting::Instance) Skill::LocalSkillSystemSetting::Create();
  if (args.size() >= 2 && args[0] == "check") return Check({args.begin() + 1, args.end()});
  if (args.size() == 2 && args[0] == "fmt") return Format(args[1]);
  std::fprintf(stderr,
               "usage: corvid skill check FILE...   read skill display files, print ok or the error of each\n"
               "       corvid skill fmt FILE        print the display as it is written back (indented JSON)\n");
  return 2;
}

CommandRegistration registration("skill", "check and format skill display files", Run);

}  // namespace
}  // namespace corvid::app
