// A channel's roll-out share and withdrawn releases as clients see the list.
#include "hotupdate/release_policy.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "hotupdate/update_reports.h"

namespace corvid::HotUpdate {
namespace {

ReleasePolicy Policy(const std::string& startup) {
  static std::vector<JsonDocument> keep;  // views stay valid for the test
  keep.push_back(JsonDocument::Parse(startup));
  return ReleasePolicy::FromStartup(keep.back().Root());
}

const std::vector<std::string> kServed = {"1.0.0", "1.0.1"};

TEST(ReleasePolicy, ARolloutReachesItsShareAndThoseInsideStayInsideAsItGrows) {
  std::vector<std::string> devices;
  for (int i = 0; i < 500; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x%08x%08x%08x", i * 2654435761u, i, ~i, i * 40503u);
    devices.push_back(id);
  }
  const auto at20 = Policy(R"({"rollout_version": "1.0.1", "rollout_percent": "20"})");
  const auto at100 = Policy(R"({"rollout_version": "1.0.1", "rollout_percent": "100"})");
  int updated = 0;
  std::vector<bool> inside;
  for (const auto& d : devices) {
    const auto seen = at20.VisibleList(kServed, "1.0.0", d);
    inside.push_back(seen.back() == "1.0.1");
    updated += inside.back();
    // Once on it, a client keeps seeing its version whatever its bucket.
    EXPECT_EQ(at20.VisibleList(kServed, "1.0.1", d).back(), "1.0.1");
  }
  EXPECT_GE(updated, 500 * 15 / 100);
  EXPECT_LE(updated, 500 * 25 / 100);
  for (size_t i = 0; i < devices.size(); ++i)
    EXPECT_EQ(at100.VisibleList(kServed, "1.0.0", devices[i]).back(), "1.0.1") << "everyone at 100 %";
  // Raised from 20 to 50: nobody who was inside is left out.
  const auto at50 = Policy(R"({"rollout_version": "1.0.1", "rollout_percent": "50"})");
  for (size_t i = 0; i < devices.size(); ++i)
    if (inside[i]) {
      EXPECT_EQ(at50.VisibleList(kServed, "1.0.0", devices[i]).back(), "1.0.1");
    }
}

TEST(ReleasePolicy, WithdrawnReleasesCarryAChainButNoListEndsOnOne) {
  const std::vector<std::string> served = {"1.0.0", "1.0.1", "1.0.2", "1.0.3"};
  struct Case {
    const char* startup;
    const char* installed;
    const char* newest;
  } cases[] = {
      {R"({"withdrawn_versions": ["1.0.1"]})", "1.0.0", "1.0.3"},           // passed through
      {R"({"withdrawn_versions": ["1.0.3"]})", "1.0.0", "1.0.2"},           // not stopped on
      {R"({"withdrawn_versions": ["1.0.2", "1.0.3"]})", "1.0.0", "1.0.1"},
      {R"({"withdrawn_versions": ["1.0.3"]})", "1.0.3", "1.0.3"},           // the flow decides
      {R"({"rollout_version": "1.0.3", "rollout_percent": "0", "withdrawn_versions": ["1.0.2"]})", "1.0.0", "1.0.1"},
      {R"({"rollout_percent": "abc", "rollout_version": "1.0.3"})", "1.0.0", "1.0.3"},  // unreadable: no restriction
      {R"({})", "1.0.0", "1.0.3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Policy(c.startup).VisibleList(served, c.installed, "00112233445566778899aabbccddeeff").back(), c.newest)
        << c.startup << " on " << c.installed;
}

}  // namespace
}  // namespace corvid::HotUpdate
