// corvid skill check FILE... | fmt FILE | edit FILE [changes] | play FILE [options]: reads, edits and plays
// skill display files.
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
#include "platform/core/file_util.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "skill/skill_display_config.h"
#include "skill/skill_preview.h"

namespace corvid::app {
namespace {

// Reads one display; on failure fills `error` with the reason (no file name).
std::unique_ptr<Skill::LocalSkillDisplayConfig> Load(const std::string& path, std::string& error) {
  // A directory opens and reads as empty text, which would pass for an empty document.
  std::error_code ec;
  // The error_code form returns false for a path that does not exist instead of throwing, so a
  // missing file passes this test and is reported further down as one that cannot be read.
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot read the file: it is a directory";
    return nullptr;
  }
  // Refused before it is read: the bound is on what the file would cost.
  if (const auto size = std::filesystem::file_size(path, ec); path != "-" && !ec && size > Skill::kMaxSkillDisplayBytes) {
    error = Skill::SkillDisplayTooLarge(size);
    return nullptr;
  }
  // An unset optional means the read failed, while a set but empty one is an empty document. The
  // two must stay apart, because empty text still goes to the parser and gets the parser's own
  // error.
  std::optional<std::string> text;
  if (path == "-") {  // standard input, read no further than the bound
    text.emplace();
    char buffer[65536];
    // The last read usually stops short of the full buffer and makes the stream false, yet
    // gcount() still counts what it got. For 70000 bytes the first read takes 65536 and the second
    // fails with 4464 in the buffer; without the gcount() test that tail would be lost.
    while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
      text->append(buffer, static_cast<size_t>(std::cin.gcount()));
      // Tested after each chunk, so an endless input is given up at most one buffer past the bound
      // instead of filling memory.
      if (text->size() > Skill::kMaxSkillDisplayBytes) {
        // The full size of standard input is unknown at this point because the reading stops
        // early, hence "more than" in front of the message that states the bound.
        error = "more than " + Skill::SkillDisplayTooLarge(Skill::kMaxSkillDisplayBytes);
        return nullptr;
      }
    }
  } else {
    text = ReadWholeFile(path);
  }
  if (!text) {
    error = "cannot read the file";
    return nullptr;
  }
  try {
    // Parsed once, and the text let go as soon as it is: the display and the
    // check below read the same document.
    const JsonDocument doc = JsonDocument::Parse(*text);
    text.reset();
    auto display = Skill::ReadSkillDisplay(doc.Root());
    // The reader passes over event elements without a type, as designed;
    // a content check says which, so that an author does not lose one unseen.
    if (const JsonView events = doc.Root().Find("Events"); events.IsArray()) {
      for (size_t i = 0; i < events.Size(); ++i) {
        // Find is asked only of an object; an element such as a number or a string gets the
        // default view instead, so a malformed element does not stop the check.
        const JsonView type = events[i].IsObject() ? events[i].Find("CurationType") : JsonView();
        if (!type || (type.IsString() && type.GetString().empty()))
          std::fprintf(stderr, "%s: warning: Events[%zu] has no CurationType; it is skipped\n", path.c_str(), i);
      }
    }
    // The warnings above do not touch `error` or the result: a display with skipped events still
    // counts as read.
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

// Goes on after a failure, so one run gives a verdict for each file. Verdicts, good or bad, go to
// standard output and warnings to standard error; a file with warnings is still "ok" and does not
// change the exit status.
int Check(const std::vector<std::string>& files) {
  int failed = 0;
  for (const std::string& path : files) {
    // Made before Load so that it is in place while the file is read, and made anew for each file
    // so that one file's messages are not printed under the next one's name.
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

// Standard output carries nothing but the JSON. Messages and errors go to standard error, so the
// output can be redirected to a file or piped on.
int Format(const std::string& path) {
  LogCapture log;
  std::string error;
  auto display = Load(path, error);
  PrintLog(path, log);
  if (!display) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  // The text is built from the display in memory, not from the input text, so the spacing of the
  // source file is not carried over.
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
  // Makes the callback for one option. The four changing options share one list, so their order
  // across options is kept: `--remove 1 --move 1=0.5` reaches the editor as a remove and then a
  // move. Nothing is applied yet, since the file is read only after parsing. `option` is held as a
  // bare pointer, which is enough for string literals.
  auto change = [&](const char* option) { return [&changes, option](const std::string& v) { changes.emplace_back(option, v); }; };
  set.Repeated("--set", "PATH=VALUE", "set a member by the file's keys, e.g. Events[2].hitCfg.maxHurtCount=3 or "
               "Events[2].rect.X=2 (the reflection's names, rect.x, too); a value that its setter changes is "
               "reported as changed", change("--set"));
  set.Repeated("--move", "EVENT=SECONDS", "shift an event (its index) along the timeline, keeping its length",
               change("--move"));
  set.Repeated("--insert-copy", "EVENT", "insert a copy of the event after it", change("--insert-copy"));
  set.Repeated("--remove", "EVENT", "remove the event", change("--remove"));
  set.Value("--undo", "N", "undo the last N changes", [&](const std::string& v) {
    // The upper limit fits an int, so the narrowing from 64 bits loses nothing.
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
  // Done before the editor gets its first path, since a path may be spelled with the reflection's
  // names.
  Skill::RegisterSkillTypes();
  // The editor works on the display itself, not on a copy: the same object is written out at the
  // end, so `display` must outlive the editor.
  Base::SkillBatchEditor editor(*display);
  for (const auto& [option, value] : changes) {
    // Split at the first '=', so a value may contain more of them: `name=a=b` sets `name` to
    // `a=b`. The copy and remove options do not use `eq`, and for them a missing '=' is no error.
    size_t eq = value.find('=');
    if (option == "--set" || option == "--move") {
      if (eq == std::string::npos) {
        std::fprintf(stderr, "corvid skill edit: %s %s: expected %s\n", option.c_str(), value.c_str(),
                     option == "--set" ? "PATH=VALUE" : "EVENT=SECONDS");
        return 1;
      }
    }
    // Each editor call returns an empty string on success and the reason otherwise. The last
    // branch takes whatever is left, so a new option in the list above needs its own branch here
    // or it would remove an event.
    std::string failure = option == "--set"    ? editor.Set(value.substr(0, eq), value.substr(eq + 1))
                          : option == "--move" ? editor.Move(value.substr(0, eq), value.substr(eq + 1))
                          : option == "--insert-copy" ? editor.InsertCopy(value)
                                                      : editor.Remove(value);
    if (!failure.empty()) {
      std::fprintf(stderr, "corvid skill edit: %s\n", failure.c_str());
      return 1;
    }
  }
  // Runs after all the changes, wherever --undo stood on the command line: two --set options with
  // `--undo 1` leave just the first. A change that would be undone must still succeed first, or
  // the run has already ended.
  if (std::string failure = editor.Undo(undo); !failure.empty()) {
    std::fprintf(stderr, "corvid skill edit: %s\n", failure.c_str());
    return 1;
  }
  // Printed on standard error, which keeps the JSON on standard output free of them.
  for (const std::string& line : editor.Lines()) std::fprintf(stderr, "%s\n", line.c_str());
  std::string text = Skill::WriteSkillDisplay(*display, 2) + "\n";
  if (out.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  // --out may name the input file, because that was read to its end before the first change.
  // Standard output is chosen by leaving --out away; this function gives "-" no special meaning,
  // unlike WriteOut below.
  if (const Status written = WriteFileAtomic(out, text); !written) {
    std::fprintf(stderr, "corvid skill edit: %s: %s\n", out.c_str(), written.error().c_str());
    return 1;
  }
  return 0;
}

// Writes `text` to FILE, or to standard output for "-".
bool WriteOut(const std::string& file, const std::string& text) {
  if (file == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed here so that the text is out before the closing summary goes to standard error.
    std::fflush(stdout);
    return true;
  }
  const Status written = WriteFileAtomic(file, text);
  if (written) return true;
  std::fprintf(stderr, "corvid skill play: %s: %s\n", file.c_str(), written.error().c_str());
  return false;
}

// Runs inside the option's callback, so a bad template ends the command during parsing, before the
// display is read. Whatever the loader throws becomes a UsageError naming the option and the path,
// which makes it exit status 2, not 1.
std::shared_ptr<ObjectTemplate> ReadTemplate(const std::string& option, const std::string& path) {
  try {
    return ObjectTemplate::FromFile(path);
  } catch (const std::exception& e) {
    throw UsageError(option + ": " + path + ": " + e.what());
  }
}

// The option callbacks only fill `o` and the output names; the file is read and played afterwards.
// All three outputs are optional, and without them the play still runs and reports its hits.
int Play(const std::vector<std::string>& args) {
  std::string file, tracePath, svgPath, htmlPath;
  bool check = false;
  Skill::SkillPreviewOptions o;
  OptionSet set("corvid skill play FILE [options]",
                "Plays one skill display headless against an owner and a field of enemies, and shows what happened: "
                "a trace of every event that acts, hit, knock-back, effect and bullet, a top-down picture, and a page that "
                "plays it frame by frame.");
  set.Positional("FILE", "the skill display file", [&](const std::string& v) { file = v; });
  set.Value("--owner", "TEMPLATE", "the owner's object template (scene JSON form); default a built-in unit",
            [&](const std::string& v) { o.owner = ReadTemplate("--owner", v); });
  set.Value("--enemy", "TEMPLATE", "the enemies' object template; default a built-in unit",
            [&](const std::string& v) { o.enemy = ReadTemplate("--enemy", v); });
  set.Value("--enemies", "N", "how many enemies (default 8)",
            [&](const std::string& v) { o.enemies = int(OptionSet::ParseInteger("--enemies", v, 0, 100000)); });
  set.Value("--layout", "ring|line|grid", "how they stand (default ring)", [&](const std::string& v) {
    if (v == "ring") o.layout = Skill::SkillPreviewOptions::Layout::Ring;
    else if (v == "line") o.layout = Skill::SkillPreviewOptions::Layout::Line;
    else if (v == "grid") o.layout = Skill::SkillPreviewOptions::Layout::Grid;
    else throw UsageError("--layout is ring, line or grid, not '" + v + "'");
  });
  set.Value("--spread", "R", "ring radius, or how far ahead and how wide a line or grid stands (default 5)",
            [&](const std::string& v) { o.spread = float(OptionSet::ParseNumber("--spread", v)); });
  set.Value("--content", "DIR", "where the file's asset paths (effects, bullets, sounds) are found",
            [&](const std::string& v) { o.contentDir = v; });
  set.Value("--dt", "S", "the time step in seconds (default 1/60)", [&](const std::string& v) {
    double dt = OptionSet::ParseNumber("--dt", v);
    // Written as "not within the range", so a value that compares false with everything would be
    // refused too. The lower limit keeps the step above zero, which the division after parsing
    // relies on.
    if (!(dt >= 1e-4 && dt <= 10)) throw UsageError("--dt is between 0.0001 and 10 seconds, not '" + v + "'");
    o.dt = float(dt);
  });
  set.Value("--duration", "S", "how long to play (default the display's preview time)", [&](const std::string& v) {
    double d = OptionSet::ParseNumber("--duration", v);
    if (!(d >= 0 && d <= 3600)) throw UsageError("--duration is between 0 and 3600 seconds, not '" + v + "'");
    o.duration = float(d);
  });
  // The upper limit is the largest 32-bit unsigned value, so the cast keeps the number as given.
  set.Value("--seed", "N", "seed of the random choices (default 1); the same seed plays the same",
            [&](const std::string& v) { o.seed = uint32_t(OptionSet::ParseInteger("--seed", v, 0, 4294967295LL)); });
  set.Value("--trace", "FILE", "write the trace as JSON lines (- for standard output)",
            [&](const std::string& v) { tracePath = v; });
  set.Value("--svg", "FILE", "write the top-down picture (- for standard output)",
            [&](const std::string& v) { svgPath = v; });
  set.Value("--html", "FILE", "write a page that plays it: a time slider, the units per frame, areas, bullets, hits "
            "and the timeline (one file, works offline; - for standard output)",
            [&](const std::string& v) { htmlPath = v; });
  set.Flag("--check", "exit 1 when the skill made no hit", [&] { check = true; });
  set.Epilog("Missing assets are reported once each on standard error and the play goes on. Exit status 1 when the "
             "file cannot be read (or with --check when nothing was hit).");
  set.Parse(args);
  // Checked after parsing because the two options may come in either order. Each can be within its
  // own range and still ask for too much: 3600 s at 0.001 s is 3.6 million steps and is refused,
  // while 3600 s at 0.01 s is 360000 and passes. Without --duration there is nothing to check
  // here.
  if (o.duration && *o.duration / o.dt > 1e6) throw UsageError("--duration / --dt is more than a million steps");

  std::string error;
  std::unique_ptr<Skill::LocalSkillDisplayConfig> display;
  {
    LogCapture readLog;  // the reading's own messages; the play keeps its own
    display = Load(file, error);
    PrintLog(file, readLog);
  }
  if (!display) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  // These flags tell the preview which outputs are wanted, and the same flags guard the writes
  // below.
  o.trace = !tracePath.empty();
  o.svg = !svgPath.empty();
  o.html = !htmlPath.empty();
  // Only the last part of the path is shown: `skills/slash.json` is titled `slash.json`.
  o.title = file == "-" ? "standard input" : std::filesystem::path(file).filename().string();
  Skill::SkillPreviewResult result = Skill::PlaySkillPreview(*display, o);
  for (const std::string& m : result.messages) std::fprintf(stderr, "corvid skill play: %s\n", m.c_str());
  for (const std::string& w : result.warnings) std::fprintf(stderr, "%s: warning: %s\n", file.c_str(), w.c_str());
  // The first write that fails ends the command with status 1; outputs already written stay, and
  // later ones are not tried.
  if (o.trace && !WriteOut(tracePath, result.trace)) return 1;
  if (o.svg && !WriteOut(svgPath, result.svg)) return 1;
  if (o.html && !WriteOut(htmlPath, result.html)) return 1;
  // On standard error, so it does not mix with an output sent to "-".
  std::fprintf(stderr, "corvid skill play: %s: %d hits in %.3f s (%d steps)\n", file.c_str(), result.hits,
               double(result.duration), result.frames);
  // Reads as (check && no hits) ? 1 : 0. Without --check a play that hits nothing is still a
  // success.
  return check && result.hits == 0 ? 1 : 0;
}

// Picks the subcommand by the first word and hands it the remaining ones. The setting is created
// only if none exists yet, and before any file is read.
int Run(const std::vector<std::string>& args) {
  // Events carry their condition records as the editor's setting gives them.
  if (!Skill::SkillSystemSetting::Instance) Skill::LocalSkillSystemSetting::Create();
  const std::string overview =
      "usage: corvid skill check FILE...   read skill display files, print ok or the error of each\n"
      "       corvid skill fmt FILE        print the display as it is written back (indented JSON)\n"
      "       corvid skill edit FILE ...   change it with undoable commands\n"
      "       corvid skill play FILE ...   play it headless: a trace and a picture of what happened\n"
      "`corvid skill SUB --help` explains each one's options.\n";
  // Must come before `rest` is built, since begin() + 1 is not valid on an empty list.
  if (args.empty()) throw UsageError("a subcommand is needed: check, fmt, edit or play", "skill");
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Only a help option in first place gives this summary. `skill edit --help` passes on to Edit,
  // whose own option set answers it.
  if (args[0] == "-h" || args[0] == "--help") throw HelpRequested(overview);
  if (args[0] == "check") {
    std::vector<std::string> files;
    OptionSet set("corvid skill check FILE...",
                  "Reads skill display files and prints \"ok\" or the error of each; exits 1 when any failed.");
    // The two `true` arguments make the word required and repeatable, so Check gets at least one
    // file.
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
  if (args[0] == "play") return Play(rest);
  throw UsageError("unknown subcommand '" + args[0] + "'", "skill");
}

// Not used by name: its construction, before main runs, is what makes the command known.
CommandRegistration registration("skill", "check, format, edit and play skill display files", Run);

}  // namespace
}  // namespace corvid::app
