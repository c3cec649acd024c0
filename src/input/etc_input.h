#pragma once
// The kit's registry of virtual controls by name, one per scene (reached
// through ETCSingleton), so scripts and the kit find a control by its
// object's name. Main thread only.
#include <string_view>
#include <vector>

#include "input/etc_base.h"
#include "input/etc_singleton.h"

namespace corvid {

class ETCInput : public Component {
 public:
  // Adds `control` to the registry of the scene's ETCInput (made when
  // there is none, except while the application quits).
  static void Register(ETCBase* control);
  static ETCBase* Find(std::string_view name);

  std::vector<Handle<ETCBase>> controls;

  void Init() {}  // nothing to set up; ETCSingleton calls it on an instance it makes

 protected:
  void Awake() override { ETCSingleton<ETCInput>::Created(this); }
  void OnApplicationQuit() override { ETCSingleton<ETCInput>::ApplicationQuitting(); }
};

}  // namespace corvid
