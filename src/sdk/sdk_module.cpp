#include "sdk/sdk_module.h"

#include <memory>
#include <stdexcept>

#include "boot/client_util.h"
#include "boot/lua_script_value.h"
#include "boot/service_hooks.h"
#include "platform/core/component_registry.h"
#include "platform/data/error.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_registrar.h"
#include "sdk/pelican_sdk.h"
#include "sdk/sdk_activity_stand_in.h"

namespace corvid {

namespace {

// The slot is a template argument, so each event field gets its own pair of plain functions whose
// addresses can be given to Property. Scripts thus read and assign a handler as if it were a
// field, while the work goes through the slot's Get and Set.
template <PelicanHandlerSlot PelicanEvent::*Slot>
ScriptFunctionPtr GetSlot(PelicanEvent& sdk) {
  return (sdk.*Slot).Get();
}
template <PelicanHandlerSlot PelicanEvent::*Slot>
void SetSlot(PelicanEvent& sdk, ScriptFunctionPtr handler) {
  (sdk.*Slot).Set(handler);
}

// Folds the two GetDeviceInfo overloads into one function for the scripts. The test is on the
// optional, not on its text: an empty string still counts as given and goes to the overload with
// an argument.
std::optional<std::string> GetDeviceInfoAny(PelicanSdk& sdk, std::optional<std::string> encode) {
  return encode ? sdk.GetDeviceInfo(*encode) : sdk.GetDeviceInfo();
}

// The names in quotes are what scripts use, so renaming one breaks scripts even though the C++
// still builds.
void RegisterSdkLua(LuaBinder& b) {
  b.Enum<PropEnum>("PropEnum", {{"channelType", PropEnum::channelType}, {"game", PropEnum::game},
                                {"mac", PropEnum::mac}, {"imei", PropEnum::imei}, {"osVer", PropEnum::osVer},
                                {"terminInfo", PropEnum::terminInfo}, {"media", PropEnum::media},
                                {"exitGame", PropEnum::exitGame}});
  b.Class<PelicanEvent>("PelicanEvent")
      .Property<&GetSlot<&PelicanEvent::payEvent>, &SetSlot<&PelicanEvent::payEvent>>("PayEvent")
      .Property<&GetSlot<&PelicanEvent::loginEvent>, &SetSlot<&PelicanEvent::loginEvent>>("LoginEvent")
      .Property<&GetSlot<&PelicanEvent::logoutEvent>, &SetSlot<&PelicanEvent::logoutEvent>>("LogoutEvent")
      .Property<&GetSlot<&PelicanEvent::quitEvent>, &SetSlot<&PelicanEvent::quitEvent>>("QuitEvent")
      .Property<&GetSlot<&PelicanEvent::adEvent>, &SetSlot<&PelicanEvent::adEvent>>("AdEvent")
      .Property<&GetSlot<&PelicanEvent::bindIdcardEvent>, &SetSlot<&PelicanEvent::bindIdcardEvent>>("BindIdcardEvent")
      .Property<&GetSlot<&PelicanEvent::dismissGMContractEvent>, &SetSlot<&PelicanEvent::dismissGMContractEvent>>(
          "DismissGMContractEvent")
      .Property<&GetSlot<&PelicanEvent::locateEvent>, &SetSlot<&PelicanEvent::locateEvent>>("LocateEvent")
      .Property<&GetSlot<&PelicanEvent::redeemEvent>, &SetSlot<&PelicanEvent::redeemEvent>>("RedeemEvent");
  // PelicanEvent is named as the base, so the handler properties bound above are reached through
  // the SDK object too.
  b.Class<PelicanSdk>("PelicanSdk")
      .Base<PelicanEvent>()
      .StaticProperty<&PelicanSdk::Instance>("Instance")
      .Method<&PelicanSdk::Init>("Init")
      .Method<&PelicanSdk::InitWithZoneId>("InitWithZoneId", "zoneId")
      .Method<&PelicanSdk::InitWithBlock>("InitWithBlock")
      .Method<&PelicanSdk::Login>("Login", "loginEvent")
      .Method<&PelicanSdk::Pay>("Pay", "data, payEvent")
      .Method<&PelicanSdk::Logout>("Logout", "logoutEvent")
      .Method<&PelicanSdk::Quit>("Quit", "quitEvent")
      .Method<&PelicanSdk::QQLogin>("QQLogin", "loginEvent")
      .Method<&PelicanSdk::WxLogin>("WxLogin", "loginEvent")
      .Method<&PelicanSdk::AccountCenter>("AccountCenter")
      .Method<&PelicanSdk::SwitchAccount>("SwitchAccount")
      .Method<&PelicanSdk::SwitchAccountWithType>("SwitchAccountWithType", "type")
      .Method<&PelicanSdk::Helper>("Helper")
      .Method<&GetDeviceInfoAny>("GetDeviceInfo", "encode")
      .Method<&PelicanSdk::ShowHelpPage>("ShowHelpPage")
      .Method<&PelicanSdk::GetPhoneBindMessage>("GetPhoneBindMessage")
      .Method<&PelicanSdk::CreateRoleReport>("CreateRoleReport", "data")
      .Method<&PelicanSdk::LevelUpReport>("LevelUpReport", "data")
      .Method<&PelicanSdk::LoginReport>("LoginReport", "data")
      .Method<&PelicanSdk::EventReport>("EventReport", "plugName, eventKey, eventValue")
      .Method<&PelicanSdk::GetProperties>("GetProperties", "prop")
      .Method<&PelicanSdk::ShowStoreReview>("ShowStoreReview")
      .Method<&PelicanSdk::GetChannelExtInfo>("GetChannelExtInfo", "plugName, param, callback")
      .Method<&PelicanSdk::ShowWebView>("ShowWebView", "param")
      .Method<&PelicanSdk::Start>("Start", "plugName, param, callback")
      .Method<&PelicanSdk::ShowPermissionTip>("ShowPermissionTip", "param, callback")
      .Method<&PelicanSdk::QuitGame>("QuitGame");
  b.Class<PelicanSdkCallBack>("PelicanSdkCallBack").Base<Component>();
}

}  // namespace

void InstallSdkModule() {
  // Instance() is called inside the lambda, not captured, so a ConfigureSdk that runs after
  // installation is still honoured.
  Services().pelican_sdk_init = [] { PelicanSdk::Instance()->Init(); };
  ComponentRegistry::Instance().Register<PelicanSdkCallBack>("PelicanSdkCallBack");
  AddLuaRegistrar("sdk", &RegisterSdkLua);  // a second add is ignored
}

void ConfigureSdk(const std::string& kind, const std::string& answersFile) {
  PelicanSdk::ResetInstance();
  if (kind == "default") {
    PelicanSdk::SetKind(PelicanSdk::Kind::Default);
  } else if (kind == "android") {
    PelicanSdk::SetKind(PelicanSdk::Kind::Android);
  } else if (!kind.empty()) {
    throw Error("unknown SDK '" + kind + "' (default or android)");
  }
  // The activity stands in for the device's whatever the kind: Android code
  // other than the SDK may call it too.
  auto activity = std::make_shared<SdkActivityStandIn>();
  if (!answersFile.empty()) {
    if (!ClientUtil::CheckFileExist(answersFile)) throw Error(answersFile + ": no such file");
    activity->LoadAnswers(ClientUtil::ReadFile(answersFile), answersFile);
  }
  AndroidActivity::SetCurrent(std::move(activity));
}

}  // namespace corvid
