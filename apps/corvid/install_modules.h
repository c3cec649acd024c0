#pragma once
// Every subsystem's Install function, in the order of building: what a host
// does before its first frame. The list is written by the build from the
// module files of src/ (cmake/Modules.cmake): a subsystem joins it by having
// a <name>_module.h that declares `void Install<Name>Module();`. The
// benchmarks that boot a game include it too.
#include "corvid_modules.h"

namespace corvid::app {

inline void InstallModules() {
  for (const ModuleEntry& module : kModules) module.install();
}

}  // namespace corvid::app
