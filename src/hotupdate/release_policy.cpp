/*
 * Reads the roll-out and withdrawal members of a startup configuration into a policy, then trims a
 * served version list by it. VisibleList works on its own copy of the list and only removes
 * versions from the end, so the order of what stays is unchanged.
 */
#include "hotupdate/release_policy.h"

#include <cstdlib>

#include "hotupdate/hot_update_config.h"
#include "hotupdate/update_reports.h"

namespace corvid::HotUpdate {

ReleasePolicy ReleasePolicy::FromStartup(JsonView startup) {
  ReleasePolicy p;
  if (!startup.IsObject()) return p;
  p.rollout_version = HotUpdateConfig::ValueText(startup.Find("rollout_version"));
  const std::string percent = HotUpdateConfig::ValueText(startup.Find("rollout_percent"));
  if (!percent.empty()) {
    char* end = nullptr;
    // "25" sets 25, while "25%" leaves end on the percent sign and the default of 100 stands.
    const double value = std::strtod(percent.c_str(), &end);
    // A share that does not read is no restriction, as before the member existed.
    if (end && *end == '\0' && value >= 0 && value <= 100) p.rollout_percent = value;
  }
  const JsonView w = startup.Find("withdrawn_versions");
  for (size_t i = 0; w.IsArray() && i < w.Size(); ++i)
    if (w[i].IsString()) p.withdrawn.emplace(w[i].GetString());
  return p;
}

std::vector<std::string> ReleasePolicy::VisibleList(std::vector<std::string> served, const std::string& installed,
                                                    const std::string& device) const {
  // The roll-out check runs before the loop, so a withdrawn version it uncovers goes too: with 1,
  // 2, 3, where 3 is held back and 2 withdrawn, the list ends on 1.
  if (!served.empty() && !rollout_version.empty() && served.back() == rollout_version && installed != rollout_version &&
      !InRollout(device, rollout_version, rollout_percent))
    served.pop_back();
  while (served.size() > 1 && Withdrawn(served.back()) && served.back() != installed) served.pop_back();
  return served;
}

}  // namespace corvid::HotUpdate
