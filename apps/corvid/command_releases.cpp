// `corvid releases --reports FILE.sqlite [--json] [--tree DIR]`: the release
// dashboard's figures on the terminal, or as JSON for scripts.
#include <cstdio>
#include <filesystem>
#include <string>

#include "command.h"
#include "devtools/release_reports.h"
#include "options.h"

namespace corvid::app {
namespace {

// Turns the client update reports in a store into per-release figures and writes them to standard
// output. Parsing the options fills the locals through callbacks; the store is then opened,
// summarised, optionally completed from the published tree, and rendered as one string. Complaints
// about the store go to standard error with status 1, so they don't mix with the figures a script
// reads.
int RunReleases(const std::vector<std::string>& args) {
  HotUpdate::ReleaseReports::Options options;
  std::string tree;
  bool json = false;
  OptionSet set("corvid releases --reports FILE.sqlite [--json] [--tree DIR]",
                "Per release: clients that reached it, failures by code and step, roll-backs, the median update\n"
                "time and bytes, from the reports that `corvid serve --reports` stored.");
  set.Value("--reports", "FILE.sqlite", "the report store", [&](const std::string& v) { options.path = v; });
  set.Value("--tree", "DIR", "the published tree, for the roll-out share and withdrawal marks",
            [&](const std::string& v) { tree = v; });
  set.Flag("--json", "JSON on standard output instead of a table", [&] { json = true; });
  set.Parse(args);
  if (options.path.empty()) set.Fail("--reports FILE.sqlite is required");
  // A missing path or a folder stops here, before Open, so it gets a different message from a file
  // that exists but can't be read.
  if (!std::filesystem::is_regular_file(options.path)) {
    std::fprintf(stderr, "corvid releases: %s: no such report store\n", options.path.c_str());
    return 1;
  }
  auto store = HotUpdate::ReleaseReports::Open(options);
  if (!store->Available()) {
    std::fprintf(stderr, "corvid releases: %s: cannot read the report store\n", options.path.c_str());
    return 1;
  }
  auto releases = store->Summary();
  // This changes the summary in place, so it has to come before either renderer.
  if (!tree.empty()) HotUpdate::ApplyTreeState(tree, releases);
  const std::string text = json ? HotUpdate::ReleasesJson(releases) : HotUpdate::ReleasesText(releases);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

const CommandRegistration kReleases("releases", "the figures of each release from clients' update reports",
                                    RunReleases);

}  // namespace
}  // namespace corvid::app
