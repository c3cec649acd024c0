// Lua registration of the developer tools' script-visible class,
// DebugPostProcessing; added to the Lua host's registrars by InstallToolsModule.
#include "platform/lua/lua_class.h"
#include "tools/debug_post_processing.h"
#include "tools/tools_module.h"

namespace corvid {

namespace {
DebugPostProcessing* Instance() { return DebugPostProcessing::Instance; }
}  // namespace

void RegisterToolsLuaClasses(LuaBinder& b) {
  b.Class<Bloom>("Bloom").Base<Component>().Field<&Bloom::amount>("amount").Field<&Bloom::threshold>("threshold");
  b.Class<DebugPostProcessing>("DebugPostProcessing")
      .Base<Component>()
      .StaticProperty<&Instance>("Instance")
      .Function<&DebugPostProcessing::EnableBloom>("EnableBloom", "enabled")
      .Function<&DebugPostProcessing::SwitchDebug>("SwitchDebug")
      .Field<&DebugPostProcessing::IsDebug>("IsDebug")
      .Field<&DebugPostProcessing::m_BloomAmount>("m_BloomAmount")
      .Field<&DebugPostProcessing::m_BloomThreshold>("m_BloomThreshold")
      .Field<&DebugPostProcessing::m_Bloom>("m_Bloom");
}

}  // namespace corvid
