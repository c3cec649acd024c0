#pragma once
// The live state of a published channel: which share of clients may take the
// newest release (a staged roll-out) and which releases are withdrawn. It is
// kept in every startup member of "{channel}_config.dis":
//   "rollout_version": "1.0.2", "rollout_percent": "20"   (absent: everyone)
//   "withdrawn_versions": ["1.0.1"]                         (absent: none)
// Clients older than these members ignore them; ours read them
// (HotUpdate::ReleasePolicy). Changing the state rewrites the configuration
// (and its signature) only: nothing is rebuilt.
#include <optional>
#include <string>
#include <vector>

namespace corvid::HotUpdate {

struct ReleaseState {
  std::string rollout_version;  // empty: no roll-out, every client takes the newest
  double rollout_percent = 100;
  std::vector<std::string> withdrawn;
};

struct ReleaseStateChange {
  std::string out;             // the published tree
  std::string channel = "1";
  std::optional<double> rollout;        // the newest version to this share (0..100)
  std::vector<std::string> withdraw;    // versions to mark withdrawn
  std::vector<std::string> restore;     // versions to unmark
  std::optional<ReleaseState> keep;     // a state to carry over first (a fresh publish)
  std::string sign;                     // SECRET: re-sign the configuration
};

// The state the tree's configuration holds now (empty when it has none).
// Throws PublishError when the configuration does not parse.
ReleaseState ReadReleaseState(const std::string& out, const std::string& channel);

// Applies `change` and rewrites the configuration atomically; returns the new
// state. Refused with PublishError, naming the value, and nothing written: a
// share outside 0..100, a version that is not in the tree's list, withdrawing
// every version the list has, a tree without a configuration.
ReleaseState ChangeReleaseState(const ReleaseStateChange& change);

// A roll-out share given on the command line: a number from 0 to 100.
std::optional<double> ParseRolloutPercent(const std::string& text);

}  // namespace corvid::HotUpdate
