/*
 * One process-wide flag lets only the first bad step log; the registered reset clears it, so the
 * next one warns again.
 */
#include "skill/finite_step.h"

#include "platform/core/log.h"
#include "platform/core/process_state.h"

namespace corvid::Skill {

namespace {
bool logged = false;
}  // namespace

void ResetNonFiniteStepLog() { logged = false; }
CORVID_PROCESS_RESET(NonFiniteStepLog, &ResetNonFiniteStepLog);

void LogNonFiniteStep() {
  if (logged) return;
  logged = true;
  Log::Warning("Skill: a time step that is not a finite number was taken as 0 (logged once)");
}

}  // namespace corvid::Skill
