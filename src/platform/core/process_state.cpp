#include "platform/core/process_state.h"

#include <map>

namespace corvid {

namespace {
// Filled during static initialisation, so it must exist before any caller.
std::map<std::string, ProcessResetFn>& Resets() {
  static std::map<std::string, ProcessResetFn> resets;
  return resets;
}
}  // namespace

bool AddProcessReset(const char* name, ProcessResetFn reset) {
  Resets().emplace(name, reset);
  return true;
}

void ResetProcessState() {
  for (const auto& [name, reset] : Resets()) reset();
}

std::vector<std::string> ProcessResetNames() {
  std::vector<std::string> names;
  for (const auto& entry : Resets()) names.push_back(entry.first);
  return names;
}

}  // namespace corvid
