#pragma once

namespace corvid {

// Registers the windows, containers, markers and widgets as scene components
// and for the scripts, and fills the object-container slot. Idempotent.
void InstallUiModule();

}  // namespace corvid
