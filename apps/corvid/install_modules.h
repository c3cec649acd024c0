#pragma once
// Every subsystem's Install function, in the order of building: what a host
// does before its first frame. A subsystem adds its own here with one line.
// The benchmarks that boot a game include it too.
#include "boot/boot_module.h"
#include "boot/lua_manager.h"
#include "formats/workbook/workbook_module.h"
#include "hotupdate/hotupdate_module.h"
#include "input/input_module.h"
#include "network/network_module.h"
#include "resources/resources_module.h"
#include "skill/skill_module.h"
#include "sdk/sdk_module.h"
#include "tools/tools_module.h"
#include "ui/ui_module.h"
#include "ui/i18n/i18n_module.h"
#include "world/world_module.h"

namespace corvid::app {

inline void InstallModules() {
  InstallBootModule();
  InstallLuaHostModule();
  InstallResourcesModule();
  InstallI18nModule();
  InstallHotUpdateModule();
  InstallNetworkModule();
  InstallSkillModule();
  InstallInputModule();
  InstallSdkModule();
  InstallUiModule();
  InstallWorkbookModule();
  InstallToolsModule();
  InstallWorldModule();
}

}  // namespace corvid::app
