/*
 * Drives the launch from opening the log to running the boot routine, with the hot update as an
 * optional stage between. Awake prepares, Start launches StartSequence, and that ends in
 * StartHotUpdate or StartGame. Failures are recorded in StartupStatus instead of escaping, and a
 * failure recorded before Start stops the launch there.
 */
#include "boot/launcher.h"

#include "boot/custom_log.h"
#include "boot/exception_text.h"
#include "boot/game_settings.h"
#include "boot/modules_mgr.h"
#include "boot/service_hooks.h"
#include "boot/startup.h"
#include "boot/startup_status.h"
#include "platform/app/application.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {

Launcher* Launcher::Instance = nullptr;
const char* const Launcher::kNoUpdateController =
    "Launcher StartHotUpdate: there is no update controller; the game starts without an update";

void Launcher::Awake() {
  Instance = this;
  Time::SetTargetFrameRate(kFrameRate);
  try {
    CustomLog::Init();
  } catch (...) {
    StartupStatus::Fail(DescribeCurrentException().message);
  }
  CallHook(Services().i18n_mgr_touch);
}

void Launcher::Start() {
  if (StartupStatus::Failure()) return;  // the log could not be opened: nothing to start
  StartRoutine(StartSequence());
}

void Launcher::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

Routine Launcher::StartSequence() {
  co_await WaitForSeconds{kStartDelaySeconds};
  // Declared outside the try because the choice of path below still needs it.
  bool enable_hot_update = true;
  try {
    // Init must come first: config is null until it has succeeded.
    GameSettings::Instance().Init();
    enable_hot_update = GameSettings::Instance().config->EnableHotUpdate;
    CallHook(Services().i18n_pretext_init);
    Modules_Mgr::Instance().Init();
    CallHook(Services().update_recover_at_start);
  } catch (...) {
    StartupStatus::Fail(DescribeCurrentException().message);
    co_return;
  }
  SceneObject* self = GetSceneObject();
  if (self->GetComponent("DownloadManager") == nullptr) {
    if (ComponentRegistry::Instance().Has("DownloadManager")) {
      // Added only when no such component is present, so one placed in the scene is kept.
      self->AddComponent("DownloadManager");
    } else {
      Log::Warning("Launcher: no DownloadManager component type is registered");
    }
  }
  if (!enable_hot_update) {
    CustomLog::LogTag(TagLog::Hotfix, "Launcher Start !EnableHotUpdate");
    StartGame();
  } else if (Application::IsMobilePlatform()) {
    StartHotUpdate();
  } else {
    StartGame();
  }
}

// The scene's explicit choice wins, then a Startup on this object, then the global one.
Startup* Launcher::BootComponent() {
  if (Startup* s = StartUp.Get()) return s;
  if (Startup* own = GetSceneObject()->GetComponent<Startup>()) return own;
  // The static pointer alone doesn't prove the component still exists, hence the liveness test.
  return Object::IsAlive(Startup::Instance) ? Startup::Instance : nullptr;
}

void Launcher::StartHotUpdate() {
  CustomLog::LogTag(TagLog::Hotfix, "StartHotUpdate");
  auto& s = Services();
  if (!s.update_start_do_update) {
    Log::Error(kNoUpdateController);
    StartGame();
    return;
  }
  if (s.update_set_root_active) s.update_set_root_active(true);
  // Set before the controller starts: if it calls StartGame at once, the flag must end up false.
  update_running_ = true;
  s.update_start_do_update(false);
}

void Launcher::StartGame() {
  update_running_ = false;
  Startup* boot = BootComponent();
  if (boot == nullptr) {
    StartupStatus::Fail("Launcher StartGame: there is no Startup component to start");
    return;
  }
  // The boot routine starts before the update screens are hidden, so they still cover its first
  // step.
  StartRoutine(boot->init());
  if (const auto& hide = Services().update_set_root_active) hide(false);
}

void Launcher::EnableDebugUpdate(bool enabled) {
  auto& s = Services();
  if (s.update_set_debug_root_active) s.update_set_debug_root_active(enabled);
  // Disabling only hides the selector; enabling shows it first and then initialises it.
  if (enabled) CallHook(s.update_init_debug);
}

}  // namespace corvid
