#pragma once

namespace corvid {

// Fills the EasyTouch slots of the launch sequence and registers the touch
// input's classes for the scripts. Idempotent.
void InstallInputModule();

}  // namespace corvid
