#pragma once
// The Android side as the framework reaches it: the current activity, whose
// methods are called by name with string arguments, and the engine's message
// channel by which Android code answers a named scene object. On this
// platform the activity is a stand-in that a subsystem installs (the SDK
// bridge installs one that answers as the publisher's SDK would).
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvid {

class AndroidActivity {
 public:
  virtual ~AndroidActivity() = default;
  // Asks the activity to run `method` on its UI thread; returns at once.
  // Throws an Error when the task cannot be posted.
  virtual void RunOnUiThread(const std::string& method, std::vector<std::string> args) = 0;
  // Calls `method` now on the calling thread; none for a null result.
  // Throws an Error when the method cannot be called.
  virtual std::optional<std::string> CallString(const std::string& method, const std::vector<std::string>& args) = 0;

  // The player class's "currentActivity"; none when there is no activity.
  static std::shared_ptr<AndroidActivity> Current();
  static void SetCurrent(std::shared_ptr<AndroidActivity> activity);
};

// Any thread: delivers `method` with `text` to the scene object named
// `object` at the start of the next frame (SceneObject::SendMessage); a
// missing object drops it with a warning.
void SendMessageToSceneObject(std::string object, std::string method, std::string text);

}  // namespace corvid
