/*
 * Registers controls with the ETCInput that ETCSingleton supplies and finds them by name, doing
 * nothing when it supplies none.
 */
#include "input/etc_input.h"

#include <algorithm>

#include "platform/core/process_state.h"

namespace corvid {

void ETCInput::Register(ETCBase* control) {
  ETCInput* input = ETCSingleton<ETCInput>::Instance();
  if (!input || !control) return;
  // Handles of destroyed controls are removed only here; Find skips them.
  std::erase_if(input->controls, [](const Handle<ETCBase>& h) { return !h.Alive(); });
  input->controls.emplace_back(control);
}

ETCBase* ETCInput::Find(std::string_view name) {
  ETCInput* input = ETCSingleton<ETCInput>::Instance();
  if (!input) return nullptr;
  // The earliest registered live control wins a shared name.
  for (const auto& h : input->controls)
    if (ETCBase* c = h.Get(); c && c->Name() == name) return c;
  return nullptr;
}
CORVID_PROCESS_RESET(ETCInput, &ETCSingleton<ETCInput>::Reset);

}  // namespace corvid
