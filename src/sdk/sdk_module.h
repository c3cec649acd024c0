#pragma once
#include <string>

namespace corvid {

// Fills the launch sequence's SDK slot (PelicanSdk.Instance.Init) and
// registers the bridge's classes for the scripts. Idempotent.
void InstallSdkModule();

// For the host: which implementation to use ("default" or "android") and,
// for the android one, the stand-in activity's answers (a JSON file; "" none).
// Throws an Error naming the file when it does not fit.
void ConfigureSdk(const std::string& kind, const std::string& answersFile);

}  // namespace corvid
