#pragma once
// HotUpdate::ReleasePolicy: what a channel's live state (written by `corvid
// publish --rollout/--withdraw` into every startup member) means for this
// client:
//   "rollout_version", "rollout_percent"  the newest version goes to that share
//                                         of devices only (UpdateReports'
//                                         stable bucket); others do not see it
//   "withdrawn_versions"                  releases no client stops on: their
//                                         patches still carry a chain through
//                                         them, a list never ends on one
// A startup configuration without these members changes nothing. Pure.
#include <set>
#include <string>
#include <vector>

#include "platform/data/json_document.h"

namespace corvid::HotUpdate {

struct ReleasePolicy {
  std::string rollout_version;
  double rollout_percent = 100;
  std::set<std::string> withdrawn;

  static ReleasePolicy FromStartup(JsonView startup);
  bool Withdrawn(const std::string& version) const { return withdrawn.count(version) > 0; }

  // The served list as this device sees it: the roll-out's version left out
  // while the device is outside its share (unless it is the installed one),
  // then trailing withdrawn versions left out (the installed one excepted:
  // the flow decides where a client on a withdrawn release goes).
  std::vector<std::string> VisibleList(std::vector<std::string> served, const std::string& installed,
                                       const std::string& device) const;
};

}  // namespace corvid::HotUpdate
