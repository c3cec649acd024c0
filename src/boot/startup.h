#pragma once
// Startup: the boot component. Its start-up routine brings the services up in
// a fixed order (service_hooks.h lists it), then it pumps touch input, the
// main-thread queue and the resource manager every frame, and shuts them down
// in a fixed order when destroyed. A second Startup (a reloaded boot scene)
// destroys its own object and touches nothing. Main thread only.
#include <string>

#include "platform/core/component.h"
#include "platform/core/routine.h"

namespace corvid {

class Startup : public Component {
 public:
  enum class DebugMode { DEFAULT = 0, DEBUG = 1, RELEASE = 2 };

  static Startup* Instance;
  static bool launcherLaunched;  // claimed by the first boot component ever created
  static bool isReset;           // only scripts read and write it after creation

  bool useResAssetbundle = false;  // kept for scripts
  bool useLuaAssetbundle = false;  // kept for scripts
  std::string bootPrefab = "Base/Prefabs/GameRoot.prefab";
  std::string bootLua = "Bootstrap.lua";
  bool destroySelf = false;
  DebugMode debugMode = DebugMode::DEFAULT;
  bool m_Inited = false;

  // The start-up routine. A step that throws ends it: the error goes to the
  // log and to StartupStatus, m_Inited stays false and nothing is pumped.
  Routine init();

  // True only while a boot component exists and its debugMode is DEBUG.
  static bool isDebug();

  // Tests: forget the first boot component, as in a new process.
  static void ResetStatics();

  // The Chinese error written when the boot template is not there.
  static const char* const kBootTemplateNotLoaded;

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  Routine InitSteps();
};

}  // namespace corvid
