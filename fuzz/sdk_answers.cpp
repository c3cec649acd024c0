// The SDK answers file (`corvid run --sdk-answers FILE`): any text is either
// refused with an Error naming the file, or its answers reach the scripts'
// handlers through the bridge, whatever they hold.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "boot/script_value.h"
#include "platform/app/android_activity.h"
#include "platform/core/engine_loop.h"
#include "platform/core/process_state.h"
#include "platform/data/error.h"
#include "sdk/pelican_sdk.h"
#include "sdk/sdk_activity_stand_in.h"

using namespace corvid;

namespace {

class Handler : public ScriptFunction {
 public:
  bool SameAs(const ScriptRef& other) const override { return this == &other; }
  void Call(std::span<const ScriptValue> args) override { calls += args.size(); }
  size_t calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto activity = std::make_shared<SdkActivityStandIn>();
  try {
    activity->LoadAnswers(text, "answers.json");
  } catch (const Error&) {
    // Nothing global has been set by this function yet, so a refused input returns without the
    // reset below.
    return 0;
  }
  {
    // The inner scope destroys the engine before ResetProcessState runs.
    EngineLoop engine;
    AndroidActivity::SetCurrent(activity);
    PelicanSdk::SetKind(PelicanSdk::Kind::Android);
    PelicanSdk* sdk = PelicanSdk::Instance();
    sdk->Init();
    auto handler = std::make_shared<Handler>();
    sdk->Login(handler);
    sdk->Pay("order", handler);
    sdk->Logout(handler);
    sdk->Quit(handler);
    sdk->QQLogin(handler);
    sdk->WxLogin(handler);
    sdk->GetChannelExtInfo("plug", "param", "callback");
    sdk->Start("plug", "param", "callback");
    sdk->ShowPermissionTip("param", "callback");
    (void)sdk->GetDeviceInfo("utf-8");
    (void)sdk->GetDeviceInfo();
    (void)sdk->GetPhoneBindMessage();
    // Covers the values from 0 to exitGame; an enumerator added after exitGame would need a new
    // bound.
    for (int p = 0; p <= static_cast<int>(PropEnum::exitGame); ++p) (void)sdk->GetProperties(static_cast<PropEnum>(p));
    activity->Drain();
    engine.StepUntil([] { return EngineLoop::PendingAsyncWork() == 0; }, 1.0 / 60, 10);
    engine.Step(1.0 / 60);
    AndroidActivity::SetCurrent(nullptr);
  }
  ResetProcessState();
  return 0;
}
