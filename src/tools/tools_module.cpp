#include "tools/tools_module.h"

#include "platform/core/component_registry.h"
#include "platform/lua/lua_registrar.h"
#include "tools/debug_object.h"
#include "tools/debug_post_processing.h"

namespace corvid {

void InstallToolsModule() {
  auto& registry = ComponentRegistry::Instance();
  registry.Register<DebugObject>("DebugObject").Field("show", &DebugObject::show);
  registry.Register<Bloom>("Bloom").Field("amount", &Bloom::amount).Field("threshold", &Bloom::threshold);
  registry.Register<DebugPostProcessing>("DebugPostProcessing")
      .Field("IsDebug", &DebugPostProcessing::IsDebug)
      .Field("m_BloomAmount", &DebugPostProcessing::m_BloomAmount)
      .Field("m_BloomThreshold", &DebugPostProcessing::m_BloomThreshold);
  AddLuaRegistrar("tools", &RegisterToolsLuaClasses);
}

}  // namespace corvid
