#pragma once
// Process-wide services (instances, registries, statics) each register here
// how to go back to their empty state, in the file that defines them, the way
// Lua registrars register themselves. ResetProcessState() runs them all, so a
// test case starts as a fresh process would, whatever ran before it in the
// same program. What is registered once for the life of the program
// (component types, Lua registrars) is not state and stays. Main thread only.
#include <string>
#include <vector>

namespace corvid {

using ProcessResetFn = void (*)();

// Adds `reset` under `name`; a second add of a name is ignored. Returns true,
// so that a namespace-scope constant can hold the call (CORVID_PROCESS_RESET).
bool AddProcessReset(const char* name, ProcessResetFn reset);

// Runs every registered reset, in order of name (the order does not depend
// on how the linker laid out the files).
void ResetProcessState();

// The registered names in the order ResetProcessState runs them (tests).
std::vector<std::string> ProcessResetNames();

}  // namespace corvid

// Registers `fn` at start-up; write it beside the service's own definitions,
// so the reset is linked exactly when the service is.
#define CORVID_PROCESS_RESET(name, fn) \
  [[maybe_unused]] static const bool corvid_process_reset_##name = ::corvid::AddProcessReset(#name, fn)
