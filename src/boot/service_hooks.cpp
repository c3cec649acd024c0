/*
 * Holds the one table of callbacks through which boot reaches the subsystems, and the fallbacks
 * that apply while a slot is empty. Loading text passes through TranslatePreText first, then goes
 * to the loading screen's slot or, without one, to the log. A process reset assigns an empty table
 * to the same object, so references to the table stay valid while its slots become empty.
 */
#include "boot/service_hooks.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/process_state.h"

namespace corvid {

ServiceHooks& Services() {
  static ServiceHooks hooks;
  return hooks;
}
// Every slot empty: modules fill theirs again when installed.
CORVID_PROCESS_RESET(ServiceHooks, [] { Services() = ServiceHooks{}; });

std::vector<std::string> FilledServiceSlots() {
  const ServiceHooks& h = Services();
// Pairs the slot's own name as text with whether it is set; the cast is needed because
// std::function converts to bool only explicitly.
#define SLOT(name) std::pair<const char*, bool>(#name, static_cast<bool>(h.name))
  const std::pair<const char*, bool> slots[] = {
      SLOT(resource_init),
      SLOT(resource_load_object),
      SLOT(resource_update),
      SLOT(resource_shutdown),
      SLOT(camera_init),
      SLOT(camera_shutdown),
      SLOT(network_init),
      SLOT(network_shutdown),
      SLOT(easytouch_init),
      SLOT(easytouch_update),
      SLOT(easytouch_shutdown),
      SLOT(pelican_sdk_init),
      SLOT(lua_init),
      SLOT(lua_shutdown),
      SLOT(lua_hotfix_file),
      SLOT(lua_bundle_read),
      SLOT(lua_get_lua_files),
      SLOT(network_enable_debug_info),
      SLOT(loading_step_to_end),
      SLOT(loading_set_in_co),
      SLOT(i18n_mgr_touch),
      SLOT(i18n_pretext_init),
      SLOT(i18n_pretext_translate),
      SLOT(update_start_do_update),
      SLOT(update_set_root_active),
      SLOT(update_set_debug_root_active),
      SLOT(update_init_debug),
      SLOT(update_recover_at_start),
      SLOT(update_game_starting),
      SLOT(update_game_started),
      SLOT(object_container_get),
  };
#undef SLOT
  // Every slot is a std::function of one size: a slot missing above fails here.
  static_assert(sizeof(ServiceHooks) == std::size(slots) * sizeof(std::function<void()>));
  std::vector<std::string> filled;
  for (const auto& [name, set] : slots)
    if (set) filled.emplace_back(name);
  return filled;
}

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
  // Lower than any bar value, so the first call is logged even when its text is empty.
  static float last_value = -1;
  // With the same text and 0.30 logged last, 0.35 is silent and 0.45 is logged. The last clause
  // lets the arrival at 1.0 through even from 0.95. A bar that moves back under the same text is
  // silent.
  if (translated == last_text && value < last_value + 0.1f && !(value >= 1.0f && last_value < 1.0f)) return;
  last_text = translated;
  last_value = value;
  char bar[32];
  std::snprintf(bar, sizeof bar, "%.2f", value);
  Log::Info("loading " + std::string(bar) + " " + translated);
}

}  // namespace corvid
