#pragma once
// HotUpdateProxyDebug: the update controller with the development patch
// selector, the component the launcher holds. The selector fetches the label
// list "android_version.sh" from the development patch server, offers the
// labels in a drop-down, and on selection wipes the persistent folder,
// downloads and verifies "android_<label>.zip", extracts it (staging a
// native library it carries) and shows the installed version. Its two roots
// decide which screen shows: the update screens or the selector.
//
// The server's address is a setting (`corvid run --patch-server URL`); with
// `AutoSelectLabel` set (`--select LABEL`) that label is chosen as soon as
// the list has loaded, so that no person is needed. Main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hotupdate/hot_update_proxy.h"

namespace corvid {

class Button;
class Dropdown;
class Text;

class HotUpdateProxyDebug : public HotUpdate::HotUpdateProxy {
 public:
  // The live controller when it is this kind, else none.
  static HotUpdateProxyDebug* Current();

  Handle<SceneObject> DebugRoot;   // the selector's controls
  Handle<SceneObject> UpdateRoot;  // the update screens
  Handle<Button> selectBtn;        // install the chosen label
  Handle<Button> deleteBtn;        // wipe the persistent folder
  Handle<Button> ForceEnterBtn;    // load the scene "main"
  Handle<Text> curVersion;
  Handle<Dropdown> versionDropDown;
  bool m_updating = false;  // an installation is running

  static std::string m_debug_patch_dir;             // the development patch server
  static inline const std::string m_curversion_file = "version.txt";
  static std::string AutoSelectLabel;               // chosen once the list is in; "" for none
  static std::string AutoSelectFailure;             // why AutoSelectLabel could not be chosen; "" while it can

  // The whole persistent "version.txt", or none when it does not exist.
  static std::optional<std::string> GetCurVersion();
  // Starts DoInit on this component.
  void InitDebug();
  // Fetches the label list; logs "开发包补丁版本文件未找到,errorCode={0}" without one.
  Routine DoInit();
  // One option per label; selectBtn calls `callback` with the chosen one,
  // deleteBtn wipes the persistent folder.
  void InitWindow(const std::vector<std::string>& vs, std::function<void(const std::string&)> callback);
  // Starts DoSelectVersion("android_" + v).
  void SelectVersion(const std::string& v);
  // Installs "<v>.zip"; ignored while an installation runs.
  Routine DoSelectVersion(std::string v);
  // Deletes the persistent folder with everything in it.
  static void CleanPersistent();

 protected:
  void Awake() override;
};

// The selector's component type for the scenes and the launcher's slots
// (its roots, InitDebug). Idempotent.
void InstallHotUpdateDebug();

}  // namespace corvid
