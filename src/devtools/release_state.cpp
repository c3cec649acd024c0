/*
 * Reads and rewrites the roll-out share and withdrawal marks kept inside a channel's
 * "_config.dis". ReadReleaseState takes them from the "default" member; ChangeReleaseState starts
 * from that state or a supplied one, applies the requested changes against the versions in
 * version.txt, and writes the result into each startup member of the file. Both go through
 * StartupMember, since a member may be a JSON object or a string holding one. Refusals are thrown
 * as PublishError, and the checks on the request come before the first write.
 */
#include "devtools/release_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devtools/content_publisher.h"
#include "hotupdate/update_signature.h"
#include "platform/data/json_document.h"
#include "platform/core/file_util.h"

namespace corvid::HotUpdate {

namespace fs = std::filesystem;

namespace {

// WriteMember drops these keys from the old member and writes them afresh, so a key added there
// belongs here too or it would appear twice.
constexpr const char* kOwnKeys[] = {"rollout_version", "rollout_percent", "withdrawn_versions"};

[[noreturn]] void Fail(const std::string& why) { throw PublishError(why); }

std::string ReadOrFail(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path.string() + ": not found (publish the releases first)");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the order of the file, because the last entry is taken as the newest release. Trailing
// spaces and carriage returns are cut so that a list with Windows line ends still compares equal
// to the versions asked for.
std::vector<std::string> Versions(const fs::path& out) {
  std::istringstream in(ReadOrFail(out / "version.txt"));
  std::vector<std::string> versions;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) versions.push_back(line);
  }
  return versions;
}

// Six significant digits without trailing zeros: 50.0 gives "50", 12.5 gives "12.5".
std::string Percent(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", p);
  return text;
}

// The startup member as an object, whichever form the file keeps it in.
struct Member {
  // Holds the parsed document that object then looks into, so the Member must outlive any use of
  // object.
  std::optional<JsonDocument> inner;  // when the member is the text of an object
  JsonView object;
  bool as_text = false;
};

// Leaves object unset for anything else, such as a number or a string that is not JSON; callers
// test for that and leave such a member alone.
Member StartupMember(JsonView value) {
  Member m;
  if (value.IsString()) {
    m.inner = JsonDocument::TryParse(value.GetString());
    if (m.inner && m.inner->Root().IsObject()) {
      m.object = m.inner->Root();
      m.as_text = true;
    }
  } else if (value.IsObject()) {
    m.object = value;
  }
  return m;
}

// Copies foreign keys in their old order and puts the state's keys last. A full roll-out or an
// empty withdrawal list writes no key at all, which is how an earlier mark disappears.
void WriteMember(JsonWriter& w, JsonView object, const ReleaseState& state) {
  w.StartObject();
  for (size_t i = 0; i < object.Size(); ++i) {
    const std::string_view key = object.MemberName(i);
    if (std::find(std::begin(kOwnKeys), std::end(kOwnKeys), key) != std::end(kOwnKeys)) continue;
    w.Key(key).Value(object.MemberValue(i));
  }
  if (!state.rollout_version.empty() && state.rollout_percent < 100) {
    w.Key("rollout_version").String(state.rollout_version);
    w.Key("rollout_percent").String(Percent(state.rollout_percent));
  }
  if (!state.withdrawn.empty()) {
    w.Key("withdrawn_versions").StartArray();
    for (const auto& v : state.withdrawn) w.String(v);
    w.EndArray();
  }
  w.EndObject();
}

}  // namespace

// The whole text must be a number from 0 to 100, so "25%" and " 25" are refused. The finite check
// is needed for "nan", which parses and would slip past both range comparisons.
std::optional<double> ParseRolloutPercent(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0 ||
      value > 100)
    return std::nullopt;
  return value;
}

// A missing file or a "default" member that is no object yields the default state, but a file that
// is not a JSON object throws. The percentage is read only as a string, the form WriteMember gives
// it; one that does not parse leaves the default.
ReleaseState ReadReleaseState(const std::string& out, const std::string& channel) {
  ReleaseState state;
  const fs::path config = fs::path(out) / (channel + "_config.dis");
  std::error_code ec;
  if (!fs::exists(config, ec)) return state;
  const std::string text = ReadOrFail(config);
  auto doc = JsonDocument::TryParse(text);
  if (!doc || !doc->Root().IsObject()) Fail(config.string() + ": not a JSON object");
  const Member m = StartupMember(doc->Root().Find("default"));
  if (!m.object) return state;
  if (const JsonView v = m.object.Find("rollout_version"); v.IsString()) state.rollout_version = v.GetString();
  if (const JsonView p = m.object.Find("rollout_percent"); p.IsString()) {
    if (auto value = ParseRolloutPercent(std::string(p.GetString()))) state.rollout_percent = *value;
  }
  if (const JsonView w = m.object.Find("withdrawn_versions"); w.IsArray())
    for (size_t i = 0; i < w.Size(); ++i)
      if (w[i].IsString()) state.withdrawn.emplace_back(w[i].GetString());
  return state;
}

ReleaseState ChangeReleaseState(const ReleaseStateChange& change) {
  const fs::path out(change.out);
  const fs::path config = out / (change.channel + "_config.dis");
  const std::vector<std::string> versions = Versions(out);
  // The newest version is read with back() further down, which needs a non-empty list.
  if (versions.empty()) Fail((out / "version.txt").string() + ": lists no version");
  const auto listed = [&](const std::string& v) { return std::find(versions.begin(), versions.end(), v) != versions.end(); };

  ReleaseState state = change.keep ? *change.keep : ReadReleaseState(change.out, change.channel);
  // A carried-over mark of a version the new list no longer has means nothing.
  std::erase_if(state.withdrawn, [&](const std::string& v) { return !listed(v); });
  for (const auto& v : change.withdraw) {
    if (!listed(v)) Fail("--withdraw " + v + ": not a version of " + (out / "version.txt").string());
    if (std::find(state.withdrawn.begin(), state.withdrawn.end(), v) == state.withdrawn.end()) state.withdrawn.push_back(v);
  }
  // Runs after the withdrawals, so a version named in both lists ends up restored.
  for (const auto& v : change.restore) {
    if (!listed(v)) Fail("--restore " + v + ": not a version of " + (out / "version.txt").string());
    std::erase(state.withdrawn, v);
  }
  // Checked on the final list, so withdrawing the last good version passes if the same change
  // restores another.
  if (std::all_of(versions.begin(), versions.end(), [&](const std::string& v) {
        return std::find(state.withdrawn.begin(), state.withdrawn.end(), v) != state.withdrawn.end();
      }))
    Fail("--withdraw: every version of the list would be withdrawn; a client would have none to stop on");
  // A new share always applies to the newest version: with 1.0.0 and 1.0.1 listed, 25 puts 1.0.1
  // at 25 percent. If 1.0.2 is listed later and no share is given, the branch below ends that
  // roll-out.
  if (change.rollout) {
    state.rollout_version = versions.back();
    state.rollout_percent = *change.rollout;
  } else if (!state.rollout_version.empty() && state.rollout_version != versions.back()) {
    // A newer release was published since: a roll-out of an older one is over.
    state = ReleaseState{{}, 100, state.withdrawn};
  }
  // At 100 percent there is nothing left to limit, so the returned state names no version,
  // matching the file.
  if (state.rollout_percent >= 100) state.rollout_version.clear();

  const std::string text = ReadOrFail(config);
  auto doc = JsonDocument::TryParse(text);
  if (!doc || !doc->Root().IsObject()) Fail(config.string() + ": not a JSON object");
  JsonWriter w({.indent = 2});
  w.StartObject();
  const JsonView root = doc->Root();
  // Every member that holds an object gets the same state, not just "default"; the others are
  // copied unchanged.
  for (size_t i = 0; i < root.Size(); ++i) {
    w.Key(root.MemberName(i));
    const Member m = StartupMember(root.MemberValue(i));
    if (!m.object) {
      w.Value(root.MemberValue(i));
    } else if (m.as_text) {
      // A member kept as text is built separately and stored as a string again, so the file keeps
      // its form.
      JsonWriter inner;
      WriteMember(inner, m.object, state);
      w.String(inner.Take());
    } else {
      WriteMember(w, m.object, state);
    }
  }
  w.EndObject();
  // These exact bytes, final newline included, are both signed and written; changing them after
  // signing would break the signature.
  const std::string rewritten = w.Take() + "\n";

  // The signature is made before anything is replaced, so a key that does not
  // read leaves the tree as it was.
  std::optional<std::string> signature;
  if (!change.sign.empty()) {
    auto key = UpdateSignature::ParseSecretKey(ReadOrFail(change.sign));
    if (!key) Fail("--sign " + change.sign + ": not a secret key of `corvid keygen`");
    signature = UpdateSignature::Sign(rewritten, *key);
  }
  if (const Status written = WriteFileAtomic(config.string(), rewritten); !written)
    Fail(config.string() + ": " + written.error());
  if (signature) {
    if (const Status written = WriteFileAtomic(config.string() + ".sig", *signature); !written)
      Fail(config.string() + ".sig: " + written.error());
  }
  return state;
}

}  // namespace corvid::HotUpdate
