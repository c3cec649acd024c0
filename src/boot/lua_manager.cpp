#include "boot/lua_manager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "boot/event_system.h"
#include "boot/exception_text.h"
#include "boot/lua_const.h"
#include "boot/lua_res_loader.h"
#include "boot/lua_script_value.h"
#include "boot/service_hooks.h"
#include "boot/startup_error.h"
#include "platform/app/application.h"
#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_looper.h"
#include "platform/lua/lua_modules.h"
#include "platform/lua/lua_state.h"
#include "platform/core/scene_object.h"
#include "platform/io/thread_pool.h"
#include "platform/core/time.h"

namespace corvid {


Handle<LuaLooper> LuaManager::m_Loop;
Handle<Component> LuaManager::m_HostComponent;
bool LuaManager::m_Inited = false;
std::string LuaManager::m_BootLua;
std::string LuaManager::BunldleArch;

namespace {

std::unique_ptr<LuaState> g_state;
// The registration work item of the running Init: Shutdown waits for it, so
// the state is never closed under the worker.
std::shared_future<void> g_registration;
double g_work_seconds = 0;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The message without its traceback, which the log has already.
std::string Message(const std::string& error) { return error.substr(0, error.find("\nstack traceback:")); }

struct RegistrationResult {
  std::string error;
};

int RegisterProtected(lua_State* L) {
  auto* result = static_cast<RegistrationResult*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  LuaBinder binder(L);
  try {
    RunLuaRegistrars(binder);
  } catch (const std::exception& e) {
    result->error = e.what();
  }
  lua_settop(L, 0);
  return 0;
}

// Runs on a thread-pool thread: the main thread does not touch the state
// until `done` reads true (release here, acquire there).
void RegisterAll(lua_State* L, std::atomic<bool>* done, RegistrationResult* result, double* seconds) {
  const auto t = Clock::now();
  try {
    if (lua_cpcall(L, &RegisterProtected, result) != 0) {
      result->error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "class registration failed";
      lua_settop(L, 0);
    }
  } catch (...) {
    result->error = DescribeCurrentException().message;
  }
  *seconds = Since(t);
  done->store(true, std::memory_order_release);
}

}  // namespace

std::string LuaManager::GetLuaArchFile() {
  const std::string arch = Application::AndroidProperty("os.arch");
  std::string dir = arch.find("64") != std::string::npos ? "Lua64" : "Lua32";
  Log::Warning("Lua Arch Dir = " + dir);
  return dir;
}

Routine LuaManager::Init(Component& root, std::string bootLua) {
  // 1: the loader answers every script read from now on.
  auto t = Clock::now();
  m_Inited = true;
  BunldleArch = GetLuaArchFile();
  m_HostComponent = &root;
  m_BootLua = std::move(bootLua);
  LuaFileUtil::SetInstance(std::make_unique<LuaResLoader>());
  g_work_seconds = Since(t);
  SetLoadingProgress("开始加载", 0.1f);
  co_await NextFrame{};

  // 2: the state.
  t = Clock::now();
  g_state = std::make_unique<LuaState>();
  g_work_seconds += Since(t);
  SetLoadingProgress("正在初始化环境", 0.2f);
  co_await NextFrame{};

  // 3: search paths, then the registration work item.
  t = Clock::now();
  LuaFileUtil::Instance().AddSearchPath(LuaConst::coreDir());
  LuaFileUtil::Instance().AddSearchPath(LuaConst::coreDir() + "/Base");
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto result = std::make_shared<RegistrationResult>();
  auto seconds = std::make_shared<double>(0);
  float progress = 0.2f;
  lua_State* L = g_state->L();
  g_registration = ThreadPool::Shared()
                       .Run([L, done, result, seconds] { RegisterAll(L, done.get(), result.get(), seconds.get()); })
                       .share();
  g_work_seconds += Since(t);

  // 4: the bar creeps until the flag is set (tested before each wait). Each
  // test first gives the worker a couple of milliseconds: registration takes
  // well under one, so it usually ends in the frame of step 3, and frames
  // that cost nothing (--fast) do not race ahead of it; the bar still moves
  // when it takes longer.
  constexpr auto kGrace = std::chrono::milliseconds(2);
  while ((g_registration.wait_for(kGrace), !done->load(std::memory_order_acquire))) {
    progress = std::clamp(progress + static_cast<float>(Time::DeltaTime()) * 0.3f, 0.0f, 0.8f);
    SetLoadingProgress("正在初始化环境", progress);
    co_await NextFrame{};
  }
  t = Clock::now();
  g_work_seconds += *seconds;
  if (!result->error.empty()) throw StartupError("Lua class registration failed: " + result->error);

  OpenNativeLuaModules(L);
  lua_settop(L, 0);

  g_state->Start();
  LuaLooper* loop = root.GetSceneObject()->AddComponent<LuaLooper>();
  loop->SetState(g_state.get());
  m_Loop = loop;

  if (!g_state->DoFile(m_BootLua)) {
    g_work_seconds += Since(t);
    throw StartupError("the boot script " + m_BootLua + " failed: " + Message(g_state->LastError()));
  }
  {
    LuaFunction init = g_state->GetFunction("init", true);
    if (!init.Valid()) {
      g_work_seconds += Since(t);
      throw StartupError("the boot script " + m_BootLua + " has no global function init");
    }
    if (!init.Call()) {
      g_work_seconds += Since(t);
      throw StartupError("init of " + m_BootLua + " failed: " + Message(g_state->LastError()));
    }
  }  // the reference goes here

  LuaFunction on_event = g_state->GetFunction("_OnEvent", false);
  Engine::EventSystem::SetLuaFunction(on_event.Valid() ? std::make_shared<LuaScriptFunction>(on_event) : nullptr);
  g_work_seconds += Since(t);
}

void LuaManager::Shutdown() {
  if (g_registration.valid()) {
    g_registration.wait();
    g_registration = {};
  }
  if (g_state) {
    g_state->CallGlobal("OnApplicationQuit", false);
    std::unique_ptr<LuaState> state = std::move(g_state);
    state->Dispose();
  }
  if (LuaLooper* loop = m_Loop.Get()) loop->Stop();
  m_Loop.Reset();
  m_Inited = false;
}

bool LuaManager::DoString(std::string_view chunk, std::string_view chunkName) {
  if (!g_state || (g_registration.valid() && g_registration.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
    return false;  // no state yet, or it is still with the registration worker
  return g_state->DoString(chunk, chunkName);
}

LuaState* LuaManager::GetState() { return g_state.get(); }

void LuaManager::OpenLuaSocket() {
  if (!g_state) return;
  PreloadLuaSocket(g_state->L());
  Log::Info("open lua socket");
}

double LuaManager::LastInitWorkSeconds() { return g_work_seconds; }

}  // namespace corvid
