/*
 * Checks that modules can be installed again after a reset of the process state, and that the
 * module list and the reset list hold the expected names. Installing a module fills service slots,
 * and the reset empties them, so each measurement starts with a reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "boot/service_hooks.h"
#include "corvid_modules.h"
#include "platform/core/process_state.h"

namespace corvid {
namespace {

using app::kModules;
using app::ModuleEntry;

// A module's once-only registrations must not keep it from filling its slots
// again after the process state was reset, as each test case does.
TEST(ModulesTest, EveryModuleFillsTheSameSlotsEachTimeItIsInstalled) {
  std::set<std::string> each;
  for (const ModuleEntry& module : kModules) {
    SCOPED_TRACE(module.name);
    ResetProcessState();
    module.install();  // the first install of the program
    const std::vector<std::string> first = FilledServiceSlots();
    ResetProcessState();
    module.install();
    EXPECT_EQ(FilledServiceSlots(), first);
    // Installing again without a reset must neither add a slot nor drop one.
    module.install();
    EXPECT_EQ(FilledServiceSlots(), first);
    each.insert(first.begin(), first.end());
  }
  ResetProcessState();
  for (const ModuleEntry& module : kModules) module.install();
  const std::vector<std::string> all = FilledServiceSlots();
  // Installed together, the modules fill just the slots they fill one by one, so no module needs
  // another to be present for a slot.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), each);
  ResetProcessState();
  for (const ModuleEntry& module : kModules) module.install();
  EXPECT_EQ(FilledServiceSlots(), all);
  ResetProcessState();
  // The closing reset also leaves nothing installed for the tests that follow.
  EXPECT_TRUE(FilledServiceSlots().empty());
}

TEST(ModulesTest, TheListHoldsEveryModuleOnceInTheOrderOfBuilding) {
  std::vector<std::string> names;
  for (const ModuleEntry& module : kModules) names.emplace_back(module.name);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "Boot");
  EXPECT_EQ(names[1], "LuaHost");
  // A set drops repeated names, so equal sizes mean that no module is listed twice.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const char* name : {"Resources", "HotUpdate", "Network", "Ui", "Workbook"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(ModulesTest, TheServicesOfEveryModuleRegisterTheirReset) {
  // Only the presence of these names is checked, so further services may register.
  const std::vector<std::string> names = ProcessResetNames();
  for (const char* service : {"Application", "Input", "InstalledPackage", "ServiceHooks", "GameSettings",
                              "HotUpdateConfig", "HotUpdateLua", "ResourceManager", "I18N_Mgr", "PelicanSdk"})
    EXPECT_NE(std::find(names.begin(), names.end(), service), names.end()) << service;
}

}  // namespace
}  // namespace corvid
