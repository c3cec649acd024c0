/*
 * Runs the boot component's life: Awake claims the process, init brings the services up, Update
 * pumps them and OnDestroy takes them down. An extra copy sets destroySelf in Awake, and init and
 * OnDestroy then leave the shared services alone. InitSteps sets m_Inited as its last step, and
 * until then Update does nothing.
 */
#include "boot/startup.h"

#include "boot/event_system.h"
#include "boot/exception_text.h"
#include "boot/game_thread_queue.h"
#include "boot/path_util.h"
#include "boot/service_hooks.h"
#include "boot/startup_status.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/core/scene_object.h"

namespace corvid {

Startup* Startup::Instance = nullptr;
bool Startup::launcherLaunched = false;
bool Startup::isReset = false;
const char* const Startup::kBootTemplateNotLoaded = "启动模板没有正确加载！bootPrefab = ";

void Startup::ResetStatics() {
  Instance = nullptr;
  launcherLaunched = false;
  isReset = false;
}
CORVID_PROCESS_RESET(Startup, &Startup::ResetStatics);

bool Startup::isDebug() { return Object::IsAlive(Instance) && Instance->debugMode == DebugMode::DEBUG; }

void Startup::Awake() {
  // The claim outlives the component that made it: OnDestroy leaves it set, so a later Startup
  // still destroys itself until ResetStatics runs.
  if (launcherLaunched) {
    destroySelf = true;
    Object::Destroy(GetSceneObject());
    return;
  }
  launcherLaunched = true;
  Instance = this;
  isReset = false;
}

Routine Startup::init() {
  if (destroySelf) co_return;
  const auto& started = Services().update_game_started;
  try {
    CallHook(Services().update_game_starting);
    // InitSteps is a routine of its own so that a throw from any step, also after a wait, arrives
    // in this one handler.
    co_await InitSteps();
  } catch (...) {
    const ExceptionText e = DescribeCurrentException();
    if (started) started(false);
    StartupStatus::Fail("Startup.init failed: " + e.message);
  }
}

Routine Startup::InitSteps() {
  auto& s = Services();
  CallHook(s.resource_init);
  SceneObject* root = nullptr;
  if (!bootPrefab.empty() && s.resource_load_object) root = s.resource_load_object(bootPrefab);
  if (root != nullptr) {
    // "Base/Prefabs/GameRoot.prefab" gives the object the name "GameRoot".
    root->SetName(PathUtil::GetFileName(bootPrefab, true));
  } else if (!bootPrefab.empty()) {
    // A template that did not load (as with the empty manifest of a desktop
    // build): later GameRoot lookups find none. An empty bootPrefab asks for
    // no template, which is no error.
    Log::Error(kBootTemplateNotLoaded + bootPrefab);
  }
  CallHook(s.camera_init);
  CallHook(s.network_init);
  GameThreadQueue::Init();
  Engine::EventSystem::Init();
  CallHook(s.easytouch_init);
  CallHook(s.pelican_sdk_init);
  if (s.lua_init) {
    co_await s.lua_init(*this, bootLua);
  } else {
    Log::Warning("Startup: there is no Lua host; " + bootLua + " is not run");
  }
  if (s.update_game_started) s.update_game_started(true);
  if (s.loading_step_to_end) co_await s.loading_step_to_end();
  m_Inited = true;
}

void Startup::Update() {
  if (!m_Inited) return;
  auto& s = Services();
  CallHook(s.easytouch_update);
  GameThreadQueue::Update();
  CallHook(s.resource_update);
}

void Startup::OnDestroy() {
  // The extra copy brought nothing up; going on would shut down the services the first component
  // still uses.
  if (destroySelf) return;
  auto& s = Services();
  CallHook(s.easytouch_shutdown);
  CallHook(s.resource_shutdown);
  GameThreadQueue::Shutdown();
  Engine::EventSystem::Shutdown();
  CallHook(s.lua_shutdown);
  CallHook(s.network_shutdown);
  CallHook(s.camera_shutdown);
  if (Instance == this) Instance = nullptr;
}

}  // namespace corvid
