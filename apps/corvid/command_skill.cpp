// corvid skill check FILE... | fmt FILE | edit FILE [changes]: reads and edits skill display files.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "EditorBase/skill_batch_editor.h"
#include "command.h"
#include "options.h"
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
  std::optional<std::string> text;
  if (path == "-") {  // standard input
    text.emplace(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    text = ReadWholeFile(path);
  }
  if (!text) {
    error = "cannot read the file";
    return nullptr;
  }
  try {
    auto display = Skill::ReadSkillDisplay(*text);
    // The reader passes over event elements without a type, as designed;
    // a content check says which, so that an author does not lose one unseen.
    const JsonDocument doc = JsonDocument::Parse(*text, path);
    if (const JsonView events = doc.Root().Find("Events"); events.IsArray()) {
      for (size_t i = 0; i < events.Size(); ++i) {
        const JsonView type = events[i].IsObject() ? events[i].Find("CurationType") : JsonView();
        if (!type || (type.IsString() && type.GetString().empty()))
          std::fprintf(stderr, "%s: warning: Events[%zu] has no CurationType; it is skipped\n", path.c_str(), i);
      }
    }
    return display;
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

// Every change is an undoable command; the first that cannot be made ends
// the run with its path and nothing is written.
int Edit(const std::vector<std::string>& args) {
  std::string file, out;
  std::vector<std::pair<std::string, std::string>> changes;  // option, value, in command-line order
  int undo = 0;
  OptionSet set("corvid skill edit FILE [--set PATH=VALUE]... [--move EVENT=SECONDS]... [--insert-copy EVENT]... "
                "[--remove EVENT]... [--undo N] [--out FILE]",
                "Changes a skill display as the editor's undoable commands, in the order given, and writes it in the "
                "skill JSON form. Each command's description is printed on standard error.");
  set.Positional("FILE", "the skill display to read", [&](const std::string& v) { file = v; });
  auto change = [&](const char* option) { return [&changes, option](const std::string& v) { changes.emplace_back(option, v); }; };
  set.Repeated("--set", "PATH=VALUE", "set a member, e.g. Events[2].hitCfg.maxHurtCount=3", change("--set"));
  set.Repeated("--move", "EVENT=SECONDS", "shift an event (its index) along the timeline, keeping its length",
               change("--move"));
  set.Repeated("--insert-copy", "EVENT", "insert a copy of the event after it", change("--insert-copy"));
  set.Repeated("--remove", "EVENT", "remove the event", change("--remove"));
  set.Value("--undo", "N", "undo the last N changes", [&](const std::string& v) {
    undo = int(OptionSet::ParseInteger("--undo", v, 0, 1000000));
  });
  set.Value("--out", "FILE", "write here instead of standard output", [&](const std::string& v) { out = v; });
  set.Epilog("EVENT is an index into Events (2 or Events[2]). Exit status 1 when the file cannot be read or a change "
             "cannot be made; nothing is written then.");
  set.Parse(args);

  LogCapture log;
  std::string error;
  auto display = Load(file, error);
  PrintLog(file, log);
  if (!display) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  Skill::RegisterSkillTypes();
  Base::SkillBatchEditor editor(*display);
  for (const auto& [option, value] : changes) {
    size_t eq = value.find('=');
    if (option == "--set" || option == "--move") {
      if (eq == std::string::npos) {
        std::fprintf(stderr, "corvid skill edit: %s %s: expected %s\n", option.c_str(), value.c_str(),
                     option == "--set" ? "PATH=VALUE" : "EVENT=SECONDS");
        return 1;
      }
    }
    std::string failure = option == "--set"    ? editor.Set(value.substr(0, eq), value.substr(eq + 1))
                          : option == "--move" ? editor.Move(value.substr(0, eq), value.substr(eq + 1))
                          : option == "--insert-copy" ? editor.InsertCopy(value)
                                                      : editor.Remove(value);
    if (!failure.empty()) {
      std::fprintf(stderr, "corvid skill edit: %s\n", failure.c_str());
      return 1;
    }
  }
  if (std::string failure = editor.Undo(undo); !failure.empty()) {
    std::fprintf(stderr, "corvid skill edit: %s\n", failure.c_str());
    return 1;
  }
  for (const std::string& line : editor.Lines()) std::fprintf(stderr, "%s\n", line.c_str());
  std::string text = Skill::WriteSkillDisplay(*display, 2) + "\n";
  if (out.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (!WriteFileAtomic(out, text, &error)) {
    std::fprintf(stderr, "corvid skill edit: %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

int Run(const std::vector<std::string>& args) {
  // Events carry their condition records as the editor's setting gives them.
  if (!Skill::SkillSystemSetting::Instance) Skill::LocalSkillSystemSetting::Create();
  const std::string overview =
      "usage: corvid skill check FILE...   read skill display files, print ok or the error of each\n"
      "       corvid skill fmt FILE        print the display as it is written back (indented JSON)\n"
      "       corvid skill edit FILE ...   change it with undoable commands\n"
      "`corvid skill SUB --help` explains each one's options.\n";
  if (args.empty()) throw UsageError("a subcommand is needed: check, fmt or edit", overview);
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "-h" || args[0] == "--help") throw HelpRequested(overview);
  if (args[0] == "check") {
    std::vector<std::string> files;
    OptionSet set("corvid skill check FILE...",
                  "Reads skill display files and prints \"ok\" or the error of each; exits 1 when any failed.");
    set.Positional("FILE", "a skill display file (several may be given)", [&](const std::string& v) { files.push_back(v); },
                   true, true);
    set.Parse(rest);
    return Check(files);
  }
  if (args[0] == "fmt") {
    std::string file;
    OptionSet set("corvid skill fmt FILE", "Prints the display as it is written back (indented JSON).");
    set.Positional("FILE", "the skill display file; - for standard input", [&](const std::string& v) { file = v; });
    set.Parse(rest);
    return Format(file);
  }
  if (args[0] == "edit") return Edit(rest);
  throw UsageError("unknown subcommand '" + args[0] + "'", overview);
}

CommandRegistration registration("skill", "check, format and edit skill display files", Run);

}  // namespace
}  // namespace corvid::app
