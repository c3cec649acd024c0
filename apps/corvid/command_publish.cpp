// `corvid publish --releases DIR --url BASE --out SERVER [...]`: the content
// server's tree from a folder of releases (see hotupdate/content_publisher.h).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "devtools/content_publisher.h"
#include "devtools/release_state.h"
#include "options.h"

namespace corvid::app {
namespace {

// The share saved, in percent: full 1000 and delta 250 give 75. It is negative when the delta is
// larger, so 1000 and 1200 give -20. A full size of 0 returns 0 to avoid dividing by zero, and the
// casts keep the integer division from cutting 250/1000 to 0.
double Saving(uint64_t full, uint64_t delta) {
  return full == 0 ? 0 : 100.0 * (1.0 - static_cast<double>(delta) / static_cast<double>(full));
}

// An empty rollout_version means that no roll-out is under way. With no withdrawn versions either,
// this prints nothing.
void PrintState(const std::string& out, const HotUpdate::ReleaseState& s) {
  if (!s.rollout_version.empty())
    std::printf("%s: %s rolls out to %g %% of clients\n", out.c_str(), s.rollout_version.c_str(), s.rollout_percent);
  for (const auto& v : s.withdrawn) std::printf("%s: %s is withdrawn\n", out.c_str(), v.c_str());
}

// The roll-out share and withdrawal marks of a published tree, rewritten alone.
int ChangeState(const HotUpdate::PublishOptions& o, HotUpdate::ReleaseStateChange change, bool alone) {
  // DeclareOptions stores the folder and channel only in `o`, so they are copied over here.
  // `change` is taken by value, which leaves the caller's copy as it was.
  change.out = o.out;
  change.channel = o.channel;
  // The state change takes a single key, the first one given; the refresh below still gets the
  // whole list through its copy of `o`.
  if (!o.sign.empty()) change.sign = o.sign.front();
  try {
    // The state must be rewritten before the refresh, or the new metadata would describe the old
    // configuration.
    const auto s = HotUpdate::ChangeReleaseState(change);
    // A signed tree's metadata lists the configuration just rewritten.
    if (!o.sign.empty()) {
      // The copy keeps the folder, channel, keys and expiry and only switches to refreshing. After
      // a full publish it still carries --releases and --url; CheckCombination is not run on it,
      // so that pairing is not refused here.
      HotUpdate::PublishOptions refresh = o;
      refresh.refresh = true;
      HotUpdate::ContentPublisher::Publish(refresh);
    }
    PrintState(o.out, s);
    // With `alone` set, PrintState may have had nothing to say, for instance after the last
    // withdrawn mark was taken off. This line then confirms the outcome.
    if (alone && s.rollout_version.empty() && s.withdrawn.empty())
      std::printf("%s: every client takes the newest version\n", o.out.c_str());
  } catch (const HotUpdate::PublishError& e) {
    std::fprintf(stderr, "corvid publish: %s (%s)\n", e.what(),
                 alone ? "nothing was changed" : "the releases were published; the state was not changed");
    return 1;
  }
  return 0;
}

// The options of `corvid publish`, declared once for parsing and for the help.
void DeclareOptions(OptionSet& set, HotUpdate::PublishOptions& o, HotUpdate::ReleaseStateChange& state, bool& quiet) {
  // The callbacks keep references to `set`, `o`, `state` and `quiet`, so all four must outlive the
  // Parse call; RunPublish holds them as locals for that reason.
  set.Value("--releases", "DIR", "the releases, DIR/1.0.1/, DIR/1.0.2/, ...", [&](const std::string& v) { o.releases = v; })
      .Value("--url", "BASE", "the address at which SERVER will be served", [&](const std::string& v) { o.url = v; })
      .Value("--out", "SERVER", "the folder to write (created if missing)", [&](const std::string& v) { o.out = v; })
      .Value("--channel", "N", "the channel number of client.json's default_channel_no (default 1)",
             [&](const std::string& v) {
               // client.json's channel is a number; its file name is that number's digits.
               o.channel = std::to_string(OptionSet::ParseInteger("--channel", v, 0, INT32_MAX));
             })
      .Value("--label", "L", "also write the startup configuration under the client label L",
             [&](const std::string& v) { o.label = v; })
      .Value("--startup", "FILE", "a JSON object of further startup keys (force_download_version, thresholds, ...)",
             [&](const std::string& v) { o.startup = v; })
      .Repeated("--hotfix", "VERSION=DIR", "serve the .lua scripts of DIR as the script hotfix of VERSION",
                [&](const std::string& v) { o.hotfix.push_back(v); })
      .Repeated("--sign", "SECRET",
                "sign with the key file of `corvid keygen`: the release metadata \"{channel}_release.json\" (by\n"
                "every key given) and, with the first key, <file>.sig beside every served file",
                [&](const std::string& v) { o.sign.push_back(v); })
      .Value("--expires", "DURATION", "how long the signed metadata is valid: 7d (default), 12h, 30m, 45s",
             [&](const std::string& v) { o.expires = v; })
      .Flag("--refresh", "only sign the metadata of SERVER again, with a new serial and expiry (needs --out, --sign)",
            [&] { o.refresh = true; })
      .Repeated("--rotate-from", "OLD", "publish a statement signed by the key OLD that the --sign keys replace it",
                [&](const std::string& v) { o.rotate_from.push_back(v); })
      .Value("--rollout", "PERCENT", "the newest version to this share of clients only (0 to 100); given alone with\n"
             "--out, changes the share of a published tree without rebuilding anything",
             [&](const std::string& v) {
               // The result is tested for being present: an empty one means that the text was
               // refused, while 0 is a valid share that must count as given.
               state.rollout = HotUpdate::ParseRolloutPercent(v);
               if (!state.rollout) set.Fail("--rollout " + v + ": not a share from 0 to 100");
             })
      .Repeated("--withdraw", "VERSION", "mark a release withdrawn: clients never stop on it (with --out alone)",
                [&](const std::string& v) { state.withdraw.push_back(v); })
      .Repeated("--restore", "VERSION", "take the withdrawn mark off a release again",
                [&](const std::string& v) { state.restore.push_back(v); })
      .Flag("--delta", "also a delta archive per step: changed files as binary deltas against the older release",
            [&] { o.delta = true; })
      .Flag("--quiet", "print only the summary line, not every file written",
            [&] { quiet = true; })
      .Epilog("Nothing is written when an input is refused; the error names the file at fault.\n"
              "Publishing again with one more release adds one patch and leaves the others byte for byte.\n");
}

// Which options go together: a state change alone, a refresh of the
// signature alone, or a whole publish.
void CheckCombination(OptionSet& set, const HotUpdate::PublishOptions& o) {
  // Reached only when RunPublish has not already handled the call as a state change alone, so what
  // remains is either a refresh or a whole publish.
  if (o.refresh) {
    if (o.out.empty() || o.sign.empty()) set.Fail("--refresh needs --out and --sign");
    if (!o.releases.empty() || !o.url.empty() || !o.hotfix.empty() || !o.startup.empty())
      set.Fail("--refresh rebuilds nothing: leave out --releases, --url, --startup and --hotfix");
  } else if (o.releases.empty() || o.url.empty() || o.out.empty()) {
    set.Fail("--releases, --url and --out are required");
  }
}

// What was published: the versions, the metadata's serial, each delta
// archive's saving and (unless `quiet`) every file written.
void PrintResult(const HotUpdate::PublishOptions& o, const HotUpdate::PublishResult& result, bool quiet) {
  // Warnings go to stderr, apart from the summary on stdout.
  for (const auto& w : result.warnings) std::fprintf(stderr, "corvid publish: warning: %s\n", w.c_str());
  std::string versions;
  // The separator goes in front of each version but the first, giving "1.0.1, 1.0.2".
  for (const auto& v : result.versions) versions += (versions.empty() ? "" : ", ") + v;
  std::printf("%s: %zu versions (%s)\n", o.out.c_str(), result.versions.size(), versions.c_str());
  // A serial of 0 means that there is no metadata to report. The casts below make the arguments
  // match %llu and %lld on platforms where the 64-bit types are plain longs.
  if (result.serial > 0)
    std::printf("release metadata: serial %llu, expires at %lld (Unix time)\n",
                static_cast<unsigned long long>(result.serial), static_cast<long long>(result.expires));
  uint64_t full_total = 0, delta_total = 0;
  for (const auto& d : result.deltas) {
    // Summed before the `quiet` check, so that the total line below is right with --quiet too.
    full_total += d.full_bytes;
    delta_total += d.delta_bytes;
    if (quiet) continue;
    std::printf("  delta     %-48s full %12llu, delta %12llu bytes, saving %5.1f %% (%zu deltas, %zu whole)\n",
                d.patch.c_str(), static_cast<unsigned long long>(d.full_bytes),
                static_cast<unsigned long long>(d.delta_bytes), Saving(d.full_bytes, d.delta_bytes), d.deltas, d.whole);
    for (const auto& n : d.notes) std::printf("            %s\n", n.c_str());
  }
  // The saving is worked out from the totals, not averaged over the steps: 1000 to 100 bytes and
  // 100 to 100 bytes make 1100 to 200, a saving of 81.8 %, where the mean of the two would be 45
  // %.
  if (!result.deltas.empty())
    std::printf("deltas: %zu steps, full %llu bytes, delta %llu bytes, saving %.1f %%\n", result.deltas.size(),
                static_cast<unsigned long long>(full_total), static_cast<unsigned long long>(delta_total),
                Saving(full_total, delta_total));
  for (const auto& f : result.files) {
    if (quiet) break;
    // The last three strings wrap the detail in brackets; without a detail all three are empty and
    // the line ends at "bytes".
    std::printf("  %-9s %-48s %12lld bytes%s%s%s\n", f.unchanged ? "unchanged" : "wrote", f.path.c_str(),
                static_cast<long long>(f.size), f.detail.empty() ? "" : "  (", f.detail.c_str(),
                f.detail.empty() ? "" : ")");
  }
}

// Takes one of three ways: a state change on a published tree, a refresh of its signed metadata,
// or a whole publish followed by any state change. PublishError ends as exit status 1.
int RunPublish(const std::vector<std::string>& args) {
  HotUpdate::PublishOptions o;
  HotUpdate::ReleaseStateChange state;
  bool quiet = false;
  OptionSet set("corvid publish --releases DIR --url BASE --out SERVER [options]",
                "Writes what a content server serves, for the releases in DIR (one folder per version, each\n"
                "as `corvid bundle --out` writes it): the version list, a patch archive with its MD5 file for\n"
                "every two consecutive versions, the hotfix scripts and \"{channel}_config.dis\".");
  DeclareOptions(set, o, state, quiet);
  set.Parse(args);
  const bool state_change = state.rollout || !state.withdraw.empty() || !state.restore.empty();
  // Leaving out --releases is what makes this a state change alone, so it must be tested before
  // CheckCombination, which would demand --releases and --url. With --releases given, the change
  // waits until the publish is done.
  if (o.releases.empty() && state_change && !o.out.empty()) return ChangeState(o, state, true);
  CheckCombination(set, o);

  HotUpdate::PublishResult result;
  try {
    // Withdrawn marks outlive a publish; a roll-out is what this run says.
    state.keep = HotUpdate::ReadReleaseState(o.out, o.channel);
    // An earlier roll-out is dropped by going back to 100 % with no version; only a --rollout in
    // this run starts one. The withdrawn list is left as read.
    state.keep->rollout_version.clear();
    state.keep->rollout_percent = 100;
    // The old state has to be read before this call, since publishing writes into the same folder.
    result = HotUpdate::ContentPublisher::Publish(o);
  } catch (const HotUpdate::PublishError& e) {
    std::fprintf(stderr, "corvid publish: %s (nothing was published)\n", e.what());
    return 1;
  }
  // Runs even without a state option when the old tree had withdrawn versions, because their marks
  // have to be put back after the publish. A refresh skips it. On failure ChangeState has already
  // printed the error, and the publish summary is left out.
  if (!o.refresh && (state_change || !state.keep->withdrawn.empty()) && ChangeState(o, state, false) != 0) return 1;
  PrintResult(o, result, quiet);
  return 0;
}

// Registers the command as the program starts, before main; RunPublish is reached only through
// this entry.
const CommandRegistration kPublish("publish", "the content server's tree from a folder of releases (corvid publish --releases DIR --url BASE --out SERVER)",
                                   RunPublish);

}  // namespace
}  // namespace corvid::app
