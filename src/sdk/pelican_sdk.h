#pragma once
// The bridge to the publisher's account and payment SDK. Scripts call
// `PelicanSdk.Instance`; each operation is forwarded by name to the Android
// activity, and the SDK's answers come back as messages to the scene object
// "PelicanSdk" (PelicanSdkCallBack), which hands them to the handler the
// script registered. PelicanSdkDefault answers every request at once with
// fixed success results, for runs without the SDK. Main thread, except
// PelicanEvent's Add and Remove.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/android_activity.h"
#include "platform/core/component.h"
#include "sdk/pelican_event.h"

namespace corvid {

enum class PropEnum { channelType = 0, game = 1, mac = 2, imei = 3, osVer = 4, terminInfo = 5, media = 6, exitGame = 7 };
const char* PropEnumName(PropEnum prop);

class PelicanSdk : public PelicanEvent {
 public:
  enum class Kind { Android, Default };
  // Which implementation Instance makes: Android on Android devices, the
  // default one elsewhere, unless set before the first Instance.
  static void SetKind(Kind kind);
  // On first use makes the receiver, then the implementation; kept for the run.
  static PelicanSdk* Instance();
  static void ResetInstance();  // tests and the end of a run

  virtual void Init() = 0;
  virtual void InitWithZoneId(const std::string& zoneId) {}
  virtual void InitWithBlock() {}
  virtual void Login(const ScriptFunctionPtr& loginEvent) = 0;
  virtual void Pay(const std::string& data, const ScriptFunctionPtr& payEvent) = 0;
  virtual void Logout(const ScriptFunctionPtr& logoutEvent) = 0;
  virtual void Quit(const ScriptFunctionPtr& quitEvent) = 0;
  virtual void QQLogin(const ScriptFunctionPtr& loginEvent) {}
  virtual void WxLogin(const ScriptFunctionPtr& loginEvent) {}
  virtual void AccountCenter() = 0;
  virtual void SwitchAccount() = 0;
  virtual void SwitchAccountWithType(const std::string& type) {}
  virtual void Helper() = 0;
  virtual std::optional<std::string> GetDeviceInfo(const std::string& encode) = 0;
  virtual std::optional<std::string> GetDeviceInfo() { return std::string(); }
  virtual void ShowHelpPage() = 0;
  virtual std::optional<std::string> GetPhoneBindMessage() { return std::nullopt; }
  virtual void CreateRoleReport(const std::string& data) {}
  virtual void LevelUpReport(const std::string& data) {}
  virtual void LoginReport(const std::string& data) {}
  virtual void EventReport(const std::string& plugName, const std::string& eventKey, const std::string& eventValue) {}
  virtual std::optional<std::string> GetProperties(PropEnum prop) = 0;
  virtual void ShowStoreReview() {}
  virtual void GetChannelExtInfo(const std::string& plugName, const std::string& param, const std::string& callback) {}
  virtual void ShowWebView(const std::string& param) {}
  virtual void Start(const std::string& plugName, const std::string& param, const std::string& callback) {}
  virtual void ShowPermissionTip(const std::string& param, const std::string& callback) {}
  virtual void QuitGame() {}
};

// Forwards each operation to the current activity by method name.
class PelicanSdkAndroid : public PelicanSdk {
 public:
  void Init() override;
  void Login(const ScriptFunctionPtr& loginEvent) override;
  void QQLogin(const ScriptFunctionPtr& loginEvent) override;
  void WxLogin(const ScriptFunctionPtr& loginEvent) override;
  void Pay(const std::string& data, const ScriptFunctionPtr& payEvent) override;
  void Logout(const ScriptFunctionPtr& logoutEvent) override;
  void Quit(const ScriptFunctionPtr& quitEvent) override;
  void AccountCenter() override;
  void SwitchAccount() override;
  void Helper() override;
  std::optional<std::string> GetDeviceInfo(const std::string& encode) override;
  std::optional<std::string> GetDeviceInfo() override;
  void ShowHelpPage() override;
  void CreateRoleReport(const std::string& data) override;
  void LevelUpReport(const std::string& data) override;
  void LoginReport(const std::string& data) override;
  void EventReport(const std::string& plugName, const std::string& eventKey, const std::string& eventValue) override;
  std::optional<std::string> GetProperties(PropEnum prop) override;
  void GetChannelExtInfo(const std::string& plugName, const std::string& param, const std::string& callback) override;
  void ShowWebView(const std::string& param) override;
  void Start(const std::string& plugName, const std::string& param, const std::string& callback) override;
  void ShowPermissionTip(const std::string& param, const std::string& callback) override;
  void QuitGame() override;

  // The posted and the direct way into the activity; failures are logged.
  void Call(const std::string& methodName, std::vector<std::string> param = {});
  std::optional<std::string> CallData(const std::string& methodName, const std::vector<std::string>& param = {});

  // "currentActivity" of the player class, taken by Init.
  std::shared_ptr<AndroidActivity> androidJavaObject;
};

class PelicanSdkDefault : public PelicanSdk {
 public:
  // The fixed answers' values: settings, not secrets (nothing signs in with them).
  struct Settings {
    std::string game = "cv";
    std::string token = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    std::string userId = "cv7k2m9q";
    std::string userName = "13800000000";
    std::string registTime = "1700000000";
    std::string pelicanNo = "2026122400000000000000001";
  };
  static Settings& DefaultSettings();
  static std::string LoginResult();
  static std::string PayResult();

  void Init() override {}
  void Login(const ScriptFunctionPtr& loginEvent) override;
  void QQLogin(const ScriptFunctionPtr& loginEvent) override { Login(loginEvent); }
  void WxLogin(const ScriptFunctionPtr& loginEvent) override { Login(loginEvent); }
  void Pay(const std::string& data, const ScriptFunctionPtr& payEvent) override;
  void Logout(const ScriptFunctionPtr& logoutEvent) override;
  void Quit(const ScriptFunctionPtr& quitEvent) override;
  void AccountCenter() override {}
  void SwitchAccount() override {}
  void Helper() override {}
  std::optional<std::string> GetDeviceInfo(const std::string& encode) override { return std::string(); }
  void ShowHelpPage() override {}
  std::optional<std::string> GetPhoneBindMessage() override { return std::string(); }
  std::optional<std::string> GetProperties(PropEnum prop) override { return std::string(); }
};

// The receiver of the SDK's messages, on the scene object "PelicanSdk".
class PelicanSdkCallBack : public Component {
 public:
  bool ReceiveMessage(std::string_view method, std::string_view argument) override;
  // Finds or makes the receiver; kept across scene changes. Once per Instance.
  static PelicanSdkCallBack* Ensure();
};

}  // namespace corvid
