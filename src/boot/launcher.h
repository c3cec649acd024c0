#pragma once
// Launcher: the first component that runs. It fixes the frame rate, opens the
// tagged log and the language manager, waits 3.5 seconds, reads the game
// settings and the module list, and then starts the hot update (Android and
// iOS with EnableHotUpdate) or the game. Main thread only.
#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace corvid {

class Startup;

class Launcher : public Component {
 public:
  static Launcher* Instance;

  // The boot component; set in the scene. When the scene leaves it empty the
  // Startup on the launcher's own object, or the live one, is taken.
  Handle<Startup> StartUp;

  static constexpr double kStartDelaySeconds = 3.5;
  static constexpr int kFrameRate = 60;

  // Shows the update screens and hands over to the update controller; without
  // one, logs an error saying so and starts the game.
  void StartHotUpdate();
  // Starts Startup.init on the launcher (first step at once), hides the update screens.
  void StartGame();
  // Shows or hides the development patch selector.
  void EnableDebugUpdate(bool enabled);

  static const char* const kNoUpdateController;

  // Between StartHotUpdate and StartGame: the run is inside the update.
  bool UpdateRunning() const { return update_running_; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  Routine StartSequence();
  bool update_running_ = false;
  Startup* BootComponent();
};

}  // namespace corvid
