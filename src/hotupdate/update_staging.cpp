#include "hotupdate/update_staging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/path_util.h"
#include "boot/service_hooks.h"
#include "hotupdate/hot_update_config.h"
#include "platform/io/zip_archive.h"
#include "hotupdate/zip_path_util.h"
#include "platform/app/application.h"
#include "platform/core/file_util.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"

namespace corvid::HotUpdate {

const char* const UpdateStaging::kRolledBackLine = "更新后启动失败，已回滚到 {0}";

namespace fs = std::filesystem;

namespace {

constexpr const char* kVersionFile = "version.txt";

void Hotfix(const std::string& text) { CustomLog::LogTag(TagLog::Hotfix, "【回滚】" + text); }

std::string Persistent() { return Application::PersistentDataPath(); }
std::string InPersistent(const std::string& rel) { return Persistent() + "/" + rel; }
std::string StatePath() { return UpdateStaging::Folder() + "/state.json"; }
std::string KeptPath(const std::string& rel) { return UpdateStaging::Folder() + "/files/" + rel; }
std::string RollbackPath() { return InPersistent("update_rollback.json"); }

// What is staged. Written whole (atomically) and only once complete.
struct State {
  std::string from;  // the version known to start
  std::string to;    // the version the chain installs
  std::vector<std::string> replaced;  // kept under files/
  std::vector<std::string> added;     // did not exist before
  int starts = 0;    // starts of `to` that began and have not seen init return
  bool failed = false;       // a start of `to` raised
  bool rollingBack = false;  // a roll-back began: finish it
  // `to` started (init returned): no longer on trial; kept only so that a
  // withdrawal of `to` can go back to `from`.
  bool passed = false;
};

// The files of a state are paths inside the persistent folder; one that would
// leave it (a damaged or planted state file) is never restored or removed.
std::vector<std::string> Paths(JsonView array) {
  std::vector<std::string> out;
  for (size_t i = 0; i < array.Size(); ++i) {
    if (!array[i].IsString()) continue;
    const std::string_view path = array[i].GetString();
    if (IsContainedRelativePath(path)) {
      out.emplace_back(path);
    } else {
      Log::Error("UpdateStaging: the state names a path outside the persistent folder, ignored: " + std::string(path));
    }
  }
  return out;
}

std::string Text(JsonView v) { return v.IsString() ? std::string(v.GetString()) : std::string(); }

std::optional<State> ReadState() {
  auto text = ReadWholeFile(StatePath());
  if (!text) return std::nullopt;
  auto doc = JsonDocument::TryParse(*text);
  if (!doc || !doc->Root().IsObject()) return std::nullopt;
  const JsonView r = doc->Root();
  State s;
  s.from = Text(r["from"]);
  s.to = Text(r["to"]);
  s.replaced = Paths(r["replaced"]);
  s.added = Paths(r["added"]);
  s.starts = r["starts"].IsInt() ? r["starts"].GetInt() : 0;
  s.failed = r["failed"].IsBool() && r["failed"].GetBool();
  s.rollingBack = r["rolling_back"].IsBool() && r["rolling_back"].GetBool();
  s.passed = r["passed"].IsBool() && r["passed"].GetBool();
  if (s.to.empty()) return std::nullopt;
  return s;
}

Status WriteState(const State& s) {
  JsonWriter w(JsonWriter::Style{2});
  w.StartObject().Key("from").String(s.from).Key("to").String(s.to);
  w.Key("replaced").StartArray();
  for (const auto& f : s.replaced) w.String(f);
  w.EndArray().Key("added").StartArray();
  for (const auto& f : s.added) w.String(f);
  w.EndArray().Key("starts").Int(s.starts).Key("failed").Bool(s.failed).Key("rolling_back").Bool(s.rollingBack);
  w.Key("passed").Bool(s.passed);
  w.EndObject();
  std::error_code ec;
  fs::create_directories(UpdateStaging::Folder(), ec);
  return WriteFileAtomic(StatePath(), w.Take());
}

bool WriteStateOrLog(const State& s) {
  const Status written = WriteState(s);
  if (written) return true;
  Log::Error("UpdateStaging: " + written.error());
  return false;
}

// The last line of the persistent version file: the version the tree says it is.
std::string RecordedVersion() { return ClientUtil::GetVersionInFile(InPersistent(kVersionFile)); }
// Separates a finished install from one cut short: the staged version counts as installed only
// when the version file names it. If the version were recorded before the files, a half-installed
// tree would be taken for one on trial.
bool Recorded(const State& s) { return RecordedVersion() == s.to; }

// Copies `from` to `to` through a file beside `to`, so that `to` is never
// seen half-written.
Status CopyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  auto bytes = ReadWholeFile(from);
  if (!bytes) return Status::Fail(bytes.error());
  return WriteFileAtomic(to, *bytes);
}

// `to` becomes a second name of `from` (a copy where links are refused).
Status LinkOrCopy(const std::string& from, const std::string& to) {
  // The common case, a new name in a folder that exists, in one call.
  if (::link(from.c_str(), to.c_str()) == 0) return {};
  std::error_code ec;
  if (errno == ENOENT) {
    fs::create_directories(fs::path(to).parent_path(), ec);
    if (::link(from.c_str(), to.c_str()) == 0) return {};
  }
  const std::string part = to + ".~link";
  ::unlink(part.c_str());
  if (::link(from.c_str(), part.c_str()) == 0) {
    if (::rename(part.c_str(), to.c_str()) == 0) return {};
    ::unlink(part.c_str());
  }
  return CopyFile(from, to);
}

// Left-overs of writes cut short in the folders a chain touches: the
// extractor's "<name>.~part<n>", WriteFileAtomic's "<name>.~write", our own
// "<name>.~link". Each folder is read once.
void RemoveLeftovers(const State& s) {
  std::set<fs::path> folders;
  for (const auto* list : {&s.replaced, &s.added})
    for (const auto& rel : *list) folders.insert(fs::path(InPersistent(rel)).parent_path());
  std::error_code ec;
  for (const auto& folder : folders) {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const size_t mark = name.rfind(".~");
      if (mark == std::string::npos) continue;
      const std::string_view tail = std::string_view(name).substr(mark + 2);
      if (tail.rfind("part", 0) == 0 || tail == "write" || tail == "link" || tail == "delta") {
        std::error_code ignored;
        fs::remove(it->path(), ignored);
      }
    }
  }
}

void Restore(const State& s) {
  for (const auto& rel : s.replaced) {
    const std::string kept = KeptPath(rel);
    const std::string dest = InPersistent(rel);
    if (!fs::exists(kept)) {
      Log::Error("UpdateStaging: the kept copy of " + rel + " is missing");
    } else if (const Status restored = LinkOrCopy(kept, dest); !restored) {
      Log::Error("UpdateStaging: cannot restore " + rel + ": " + restored.error());
    }
  }
  for (const auto& rel : s.added) {
    std::error_code ec;
    const std::string dest = InPersistent(rel);
    fs::remove(dest, ec);
  }
  RemoveLeftovers(s);
}

// The state goes first: without it what remains is only a half-removed folder.
void Discard() {
  std::error_code ec;
  fs::remove(StatePath(), ec);
  fs::remove_all(UpdateStaging::Folder(), ec);
}

void ReloadVersions() { HotUpdateConfig::Instance().InitVersionArr(); }

// The installed package is at least as new as the staged chain: the update
// flow replaces the downloaded content, so there is nothing to go back to.
bool PackageSupersedes(const State& s) {
  // An equal version supersedes too. When the comparison throws, the answer is no and the staging
  // stays.
  try {
    return HotUpdateConfig::CompareVersion(HotUpdateConfig::Instance().LastStreamingVersion(), s.to) >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::pair<std::string, std::string>> g_rolled_back;

void RollBack(State s) {
  if (!s.rollingBack) {
    s.rollingBack = true;
    WriteStateOrLog(s);
  }
  Restore(s);
  JsonWriter w;
  w.StartObject().Key("from").String(s.to).Key("to").String(s.from).EndObject();
  if (const Status written = WriteFileAtomic(RollbackPath(), w.Take()); !written)
    Log::Error("UpdateStaging: " + written.error());
  Discard();
  ReloadVersions();
  std::string line = TranslatePreText("更新后启动失败，已回滚到 {0}");
  if (const size_t at = line.find("{0}"); at != std::string::npos) line.replace(at, 3, s.from);
  Log::Warning(line);
  Hotfix("rolled back from " + s.to + " to " + s.from);
  g_rolled_back = std::make_pair(s.to, s.from);
}

struct RollbackInfo {
  std::string from, to;
};
std::optional<RollbackInfo> ReadRollback() {
  auto text = ReadWholeFile(RollbackPath());
  if (!text) return std::nullopt;
  auto doc = JsonDocument::TryParse(*text);
  if (!doc || !doc->Root().IsObject()) return std::nullopt;
  RollbackInfo info{Text(doc->Root()["from"]), Text(doc->Root()["to"])};
  if (info.from.empty()) return std::nullopt;
  return info;
}

}  // namespace

std::string UpdateStaging::Folder() { return InPersistent("update_staging"); }

Status UpdateStaging::Stage(const std::vector<std::string>& archives, const std::string& fromVersion,
                            const std::string& toVersion) {
  const auto fail = [&](std::string why) {
    Log::Error("UpdateStaging: " + why);
    return Status::Fail(std::move(why));
  };
  const std::string persistent = Persistent();
  std::set<std::string> touched{kVersionFile};
  for (const auto& path : archives) {
    auto opened = ZipArchive::OpenFile(path, false, true);
    if (!opened) {
      Hotfix("passed over " + path + ", which cannot be opened: " + opened.error());
      continue;
    }
    const auto archive = std::move(*opened);
    std::vector<std::string> names;
    bool leaves = false;
    for (int64_t i = 0; i < archive->Count() && !leaves; ++i) {
      const std::string name = archive->NameAt(i);
      if (name.empty() || name.back() == '/' || name.back() == '\\') continue;
      auto dest = Cobalt::ZipLib::PathUtil::ExtractionPath(persistent, name);
      leaves = !dest || dest->size() <= persistent.size() + 1;
      if (!leaves) names.push_back(dest->substr(persistent.size() + 1));
    }
    if (leaves) {
      Hotfix("passed over " + path + ", whose entries leave the folder");
      continue;
    }
    touched.insert(names.begin(), names.end());
  }

  // An existing complete state describes the last good version: keep it and
  // add only what it does not know yet (still the good version's bytes).
  State s;
  if (auto existing = ReadState(); existing && !existing->rollingBack && !existing->passed) {
    s = *existing;
  } else {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    s.from = fromVersion;
  }
  std::set<std::string> known(s.replaced.begin(), s.replaced.end());
  known.insert(s.added.begin(), s.added.end());
  for (const auto& rel : touched) {
    if (known.count(rel)) continue;
    const std::string src = InPersistent(rel);
    std::error_code ec;
    const auto status = fs::symlink_status(src, ec);
    if (fs::is_regular_file(status)) {
      // The version file is tiny and written by others: a copy, never a link.
      const Status kept = rel == kVersionFile ? CopyFile(src, KeptPath(rel)) : LinkOrCopy(src, KeptPath(rel));
      if (!kept) return fail("cannot keep " + rel + ": " + kept.error());
      s.replaced.push_back(rel);
    } else if (!fs::exists(status)) {
      s.added.push_back(rel);
    } else {
      return fail(rel + " is not a regular file");
    }
  }
  s.to = toVersion;
  s.starts = 0;
  s.failed = false;
  s.passed = false;
  if (const Status written = WriteState(s); !written) return fail(written.error());
  Hotfix("staged " + std::to_string(s.replaced.size()) + " kept, " + std::to_string(s.added.size()) +
         " added, from " + s.from + " to " + s.to);
  return {};
}

UpdateStaging::Recovery UpdateStaging::RecoverAtStart() {
  std::error_code ec;
  if (!fs::exists(Folder(), ec)) return Recovery::None;
  auto state = ReadState();
  if (!state) {
    Hotfix("a staging without its state is dropped");
    Discard();
    return Recovery::Dropped;
  }
  if (state->rollingBack) {
    RollBack(*state);
    return Recovery::RolledBack;
  }
  if (state->passed) {
    // Kept for a withdrawal; a package or another version since makes it moot.
    if (PackageSupersedes(*state) || !Recorded(*state)) Discard();
    return Recovery::None;
  }
  if (PackageSupersedes(*state)) {
    Hotfix("the installed package supersedes " + state->to);
    Discard();
    return Recovery::Dropped;
  }
  if (Recorded(*state)) {
    if (state->failed || state->starts >= 2) {
      RollBack(*state);
      return Recovery::RolledBack;
    }
    Hotfix(state->to + " on trial, " + std::to_string(state->starts) + " start(s) without init returning");
    return Recovery::OnTrial;
  }
  Restore(*state);
  Discard();
  ReloadVersions();
  Hotfix("undid the chain to " + state->to + " cut short before its version was recorded");
  return Recovery::UndidPartial;
}

std::optional<std::pair<std::string, std::string>> UpdateStaging::TakeRollBack() {
  return std::exchange(g_rolled_back, std::nullopt);
}

std::optional<std::string> UpdateStaging::WithdrawableTo(const std::string& installed) {
  auto state = ReadState();
  if (!state || state->rollingBack || state->to != installed || !Recorded(*state)) return std::nullopt;
  return state->from;
}

bool UpdateStaging::Withdraw(const std::string& installed) {
  auto state = ReadState();
  if (!state || state->rollingBack || state->to != installed || !Recorded(*state)) return false;
  state->rollingBack = true;  // a kill during the restore finishes it at the next start
  if (!WriteStateOrLog(*state)) return false;
  Restore(*state);
  Discard();
  ReloadVersions();
  Hotfix("withdrawn " + state->to + ": back to " + state->from);
  return true;
}

void UpdateStaging::UndoUnrecorded() {
  auto state = ReadState();
  if (!state || state->rollingBack || Recorded(*state)) return;
  Restore(*state);
  Discard();
  ReloadVersions();
  Hotfix("undid the steps of the chain to " + state->to + " applied before it failed");
}

void UpdateStaging::GameStarting() {
  auto state = ReadState();
  if (!state || state->rollingBack || state->passed || !Recorded(*state)) return;
  ++state->starts;
  WriteStateOrLog(*state);
}

void UpdateStaging::GameStarted(bool initReturned) {
  auto state = ReadState();
  if (!state || state->rollingBack || state->passed || !Recorded(*state)) return;
  if (initReturned) {
    state->passed = true;
    WriteStateOrLog(*state);
    std::error_code ec;
    fs::remove(RollbackPath(), ec);  // a newer version started: the last update was not rolled back
    Hotfix(state->to + " started; its staging copy is kept for a withdrawal until the next update");
    return;
  }
  state->failed = true;
  WriteStateOrLog(*state);
}

bool UpdateStaging::ShouldSkip(const std::string& newestVersion) {
  auto info = ReadRollback();
  if (!info) return false;
  try {
    // Here `from` is the version that failed: after a roll-back from 1.2, both 1.1 and 1.2 are
    // skipped and 1.3 is not. A version that cannot be compared is not skipped.
    return HotUpdateConfig::CompareVersion(newestVersion, info->from) <= 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool UpdateStaging::RolledBack() { return ReadRollback().has_value(); }
std::string UpdateStaging::RolledBackFrom() {
  auto info = ReadRollback();
  return info ? info->from : std::string();
}
std::string UpdateStaging::RolledBackTo() {
  auto info = ReadRollback();
  return info ? info->to : std::string();
}

}  // namespace corvid::HotUpdate
