#include "boot/service_hooks.h"

#include <cstdio>

#include "platform/core/log.h"
#include "platform/core/process_state.h"

namespace corvid {

ServiceHooks& Services() {
  static ServiceHooks hooks;
  return hooks;
}
// Every slot empty: modules fill theirs again when installed.
CORVID_PROCESS_RESET(ServiceHooks, [] { Services() = ServiceHooks{}; });

std::string TranslatePreText(const std::string& text) {
  const auto& translate = Services().i18n_pretext_translate;
  return translate ? translate(text) : text;
}

void SetLoadingProgress(const std::string& text, float value) {
  const std::string translated = TranslatePreText(text);
  if (const auto& show = Services().loading_set_in_co) {
    show(translated, value);
    return;
  }
  // No loading screen: a line when the text changes or the bar has moved a
  // tenth, not one a frame.
  static std::string last_text;
  static float last_value = -1;
  if (translated == last_text && value < last_value + 0.1f && !(value >= 1.0f && last_value < 1.0f)) return;
  last_text = translated;
  last_value = value;
  char bar[32];
  std::snprintf(bar, sizeof bar, "%.2f", value);
  Log::Info("loading " + std::string(bar) + " " + translated);
}

}  // namespace corvid
