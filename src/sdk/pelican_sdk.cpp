/*
 * Carries requests to the publisher SDK and its answers back to script handlers. On Android an
 * operation that takes a handler first stores it in an event slot, then posts a method name to the
 * activity; the answer comes later as a message, which ReceiveMessage maps to a slot. The default
 * implementation leaves the slots alone and calls the handler at once with a fixed JSON text.
 * Instance makes the receiver and one implementation and keeps them in a shared State.
 * PelicanSdkAndroid needs Init before any operation, since without an activity its calls are only
 * logged.
 */
#include "sdk/pelican_sdk.h"

#include <exception>
#include <mutex>
#include <utility>

#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/core/scene_object.h"
#include "platform/data/error.h"

namespace corvid {

namespace {

// `instance` is owned here. `kind` stays empty until SetKind, which leaves the choice to the
// platform. `receiver` is only a handle to a component on a scene object, so its Get can return
// null and Ensure checks it each time.
struct State {
  std::unique_ptr<PelicanSdk> instance;
  std::optional<PelicanSdk::Kind> kind;
  Handle<PelicanSdkCallBack> receiver;
};

State& S() {
  static State state;
  return state;
}

// Guards the find-or-create in Ensure only. Instance and ResetInstance touch the same State
// without it, so they must stay on the main thread.
std::mutex& ReceiverLock() {
  static std::mutex lock;
  return lock;
}

// One-line JSON object of string values, keys in the order given.
std::string JsonObject(std::initializer_list<std::pair<const char*, std::string>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    // Before the first member `out` is just "{", with size 1, so no comma is written. Members
    // a="x" and b="" give {"a":"x","b":""}. Keys are not escaped and must be plain names.
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":\"";
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count
      // as below 0x20 and be dropped, which would erase the Chinese texts in the results.
      if (static_cast<unsigned char>(c) < 0x20) continue;  // settings are single-line texts
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// A missing handler is simply skipped. The call is direct, so the handler has finished before the
// operation that was given it returns.
void CallHandler(const ScriptFunctionPtr& handler, const std::string& text) {
  if (!handler) return;
  const ScriptValue arg[] = {text};
  handler->Call(arg);
}

}  // namespace

// These texts are sent to the activity by GetProperties, so they must stay as the SDK side knows
// them. The switch has no default, which lets a compiler warn about a new enumerator; a value
// outside the enum gives "".
const char* PropEnumName(PropEnum prop) {
  switch (prop) {
    case PropEnum::channelType: return "channelType";
    case PropEnum::game: return "game";
    case PropEnum::mac: return "mac";
    case PropEnum::imei: return "imei";
    case PropEnum::osVer: return "osVer";
    case PropEnum::terminInfo: return "terminInfo";
    case PropEnum::media: return "media";
    case PropEnum::exitGame: return "exitGame";
  }
  return "";
}

void PelicanSdk::SetKind(Kind kind) { S().kind = kind; }

PelicanSdk* PelicanSdk::Instance() {
  State& s = S();
  if (s.instance) return s.instance.get();
  // The receiver comes first so that a message sent in answer to the first request already has a
  // target. Later calls return above and do not check it again.
  PelicanSdkCallBack::Ensure();
  const Kind kind = s.kind.value_or(Application::Platform() == RuntimePlatform::Android ? Kind::Android : Kind::Default);
  if (kind == Kind::Android) s.instance = std::make_unique<PelicanSdkAndroid>();
  else s.instance = std::make_unique<PelicanSdkDefault>();
  return s.instance.get();
}

// Pointers obtained from Instance dangle after this. The scene object is not destroyed, only its
// handle is forgotten; if it still exists, the next Ensure finds it by name and reuses its
// component.
void PelicanSdk::ResetInstance() {
  State& s = S();
  s.instance.reset();
  s.kind.reset();
  s.receiver = nullptr;
}
CORVID_PROCESS_RESET(PelicanSdk, &PelicanSdk::ResetInstance);

// --- Android ---

void PelicanSdkAndroid::Init() { androidJavaObject = AndroidActivity::Current(); }

// The work is posted, so returning does not mean that the SDK has acted. A missing activity is
// thrown and caught here to share the path of other failures: it is logged, nothing reaches the
// caller, and a handler stored beforehand is not called.
void PelicanSdkAndroid::Call(const std::string& methodName, std::vector<std::string> param) {
  try {
    if (!androidJavaObject) throw Error("no current activity (" + methodName + ")");
    androidJavaObject->RunOnUiThread(methodName, std::move(param));
  } catch (const std::exception& e) {
    Log::Info(e.what());
  }
}

// Runs directly and returns the answer. A failure gives nullopt, which callers can tell from an
// empty text.
std::optional<std::string> PelicanSdkAndroid::CallData(const std::string& methodName, const std::vector<std::string>& param) {
  try {
    if (!androidJavaObject) throw Error("no current activity (" + methodName + ")");
    return androidJavaObject->CallString(methodName, param);
  } catch (const std::exception& e) {
    Log::Info(e.what());
    return std::nullopt;
  }
}

void PelicanSdkAndroid::Login(const ScriptFunctionPtr& h) {
  // Stored before the call, as the answer may arrive any time after posting. Login, QQLogin and
  // WxLogin share this slot, and Set replaces its content, so the latest handler gets the next
  // LoginCallBack.
  loginEvent.Set(h);
  Call("Login");
}
void PelicanSdkAndroid::QQLogin(const ScriptFunctionPtr& h) {
  loginEvent.Set(h);
  Call("QQLogin");
}
void PelicanSdkAndroid::WxLogin(const ScriptFunctionPtr& h) {
  loginEvent.Set(h);
  Call("WxLogin");
}
void PelicanSdkAndroid::Pay(const std::string& data, const ScriptFunctionPtr& h) {
  payEvent.Set(h);
  Call("Pay", {data});
}
void PelicanSdkAndroid::Logout(const ScriptFunctionPtr& h) {
  logoutEvent.Set(h);
  Call("Logout");
}
void PelicanSdkAndroid::Quit(const ScriptFunctionPtr& h) {
  quitEvent.Set(h);
  Call("Quit");
}
void PelicanSdkAndroid::AccountCenter() { Call("AccountCenter"); }
void PelicanSdkAndroid::SwitchAccount() { Call("SwitchAccount"); }
void PelicanSdkAndroid::Helper() { Call("Helper", {"", "", ""}); }
std::optional<std::string> PelicanSdkAndroid::GetDeviceInfo(const std::string& encode) { return CallData("GetDeviceInfo", {encode}); }
std::optional<std::string> PelicanSdkAndroid::GetDeviceInfo() { return CallData("GetDeviceInfo"); }
void PelicanSdkAndroid::ShowHelpPage() { Call("ShowHelpPage"); }
void PelicanSdkAndroid::CreateRoleReport(const std::string& data) { Call("CreateRoleReport", {data}); }
// The SDK side's level-up report is called without the data, as its method takes none.
void PelicanSdkAndroid::LevelUpReport(const std::string&) { Call("LevelUpReport"); }
void PelicanSdkAndroid::LoginReport(const std::string& data) { Call("LoginReport", {data}); }
void PelicanSdkAndroid::EventReport(const std::string& plugName, const std::string& eventKey, const std::string& eventValue) {
  Call("EventReport", {plugName, eventKey, eventValue});
}
// The property travels by name, not by number: PropEnum::imei is sent as "imei".
std::optional<std::string> PelicanSdkAndroid::GetProperties(PropEnum prop) { return CallData("GetProperties", {PropEnumName(prop)}); }
// `callback` is a text passed through to the activity, not a script handler, and no slot is set. A
// message named "GetChannelExtInfo" is only logged by ReceiveMessage.
void PelicanSdkAndroid::GetChannelExtInfo(const std::string& plugName, const std::string& param, const std::string& callback) {
  Call("GetChannelExtInfo", {plugName, param, callback});
}
void PelicanSdkAndroid::ShowWebView(const std::string& param) { Call("ShowWebView", {param}); }
void PelicanSdkAndroid::Start(const std::string& plugName, const std::string& param, const std::string& callback) {
  Call("Start", {plugName, param, callback});
}
void PelicanSdkAndroid::ShowPermissionTip(const std::string& param, const std::string& callback) {
  Call("ShowPermissionTip", {param, callback});
}
void PelicanSdkAndroid::QuitGame() { Call("QuitGame"); }

// --- Default ---

PelicanSdkDefault::Settings& PelicanSdkDefault::DefaultSettings() {
  static Settings settings;
  return settings;
}

std::string PelicanSdkDefault::LoginResult() {
  const Settings& s = DefaultSettings();
  return JsonObject({{"memo", "登录成功"}, {"status", "1"}, {"game", s.game}, {"adult", "1"}, {"type", ""},
                     {"channelNo", "110001"}, {"timestamp", ""}, {"statusCode", "0"}, {"isGuest", ""},
                     {"token", s.token}, {"nickName", ""}, {"userId", s.userId}, {"userName", s.userName},
                     {"bind", "1"}, {"registTime", s.registTime}});
}

std::string PelicanSdkDefault::PayResult() {
  return JsonObject({{"resultMsg", "充值成功"}, {"payNo", ""}, {"pelicanNo", DefaultSettings().pelicanNo},
                     {"channelType", ""}, {"status", "1"}, {"ratio", ""}, {"resultCode", ""}, {"money", "1"},
                     {"provideState", ""}, {"payChannelName", ""}, {"extendInfo", ""}, {"payChannel", ""}});
}

void PelicanSdkDefault::Login(const ScriptFunctionPtr& h) { CallHandler(h, LoginResult()); }
// The order data is ignored, so each payment gets the same result, with money "1".
void PelicanSdkDefault::Pay(const std::string&, const ScriptFunctionPtr& h) { CallHandler(h, PayResult()); }
void PelicanSdkDefault::Logout(const ScriptFunctionPtr& h) { CallHandler(h, R"({"status":"1"})"); }
void PelicanSdkDefault::Quit(const ScriptFunctionPtr& h) { CallHandler(h, R"({"status":"1"})"); }

// --- Receiver ---

PelicanSdkCallBack* PelicanSdkCallBack::Ensure() {
  std::lock_guard lock(ReceiverLock());
  State& s = S();
  if (PelicanSdkCallBack* r = s.receiver.Get()) return r;
  SceneObject* object = SceneObject::Find("PelicanSdk");
  if (!object) object = SceneObject::Create("PelicanSdk");
  PelicanSdkCallBack* receiver = object->GetComponent<PelicanSdkCallBack>();
  if (!receiver) receiver = object->AddComponent<PelicanSdkCallBack>();
  // Applied to a found object too, as one that came with a scene would otherwise go away with it.
  object->MarkPersistent();
  s.receiver = receiver;
  return receiver;
}

// Returns true for a known method even if nobody listens, and false only for an unknown one. It
// reads the stored instance and does not call Instance, so an early message is logged and creates
// no SDK.
bool PelicanSdkCallBack::ReceiveMessage(std::string_view method, std::string_view argument) {
  PelicanSdk* sdk = S().instance.get();
  const std::string text(argument);
  // The pointer to member picks the slot: "PayCallBack" with text T calls each handler in payEvent
  // with T, or logs `missing` if there is no SDK or no handler.
  auto deliver = [&](PelicanHandlerSlot PelicanEvent::*slot, const char* missing) {
    if (!sdk || !(sdk->*slot).Invoke(text)) Log::Info(missing);
    return true;
  };
  if (method == "LoginCallBack") return deliver(&PelicanEvent::loginEvent, "LoginEvent object is null");
  if (method == "PayCallBack") return deliver(&PelicanEvent::payEvent, "PayEvent object is null");
  if (method == "LogoutCallBack") return deliver(&PelicanEvent::logoutEvent, "LogoutEvent object is null");
  if (method == "QuitCallBack") return deliver(&PelicanEvent::quitEvent, "QuitEvent object is null");
  if (method == "BindIdCallBack") return deliver(&PelicanEvent::bindIdcardEvent, "BindIdcardEvent object is null");
  if (method == "DisMisGMContractCallBack")
    return deliver(&PelicanEvent::dismissGMContractEvent, "DismissGMContractEvent object is null");
  if (method == "DidLocateUserCallBack") return deliver(&PelicanEvent::locateEvent, "LocateEvent object is null");
  if (method == "RedeemCallBack") return deliver(&PelicanEvent::redeemEvent, "RedeemEvent object is null");
  // These answers have no slot. "StartCallBack" with the text "ok" just logs "StartCallBack ok".
  if (method == "GetChannelExtInfo" || method == "EventReportCallBack" || method == "StartCallBack") {
    Log::Info(std::string(method) + " " + text);
    return true;
  }
  return false;
}

}  // namespace corvid
