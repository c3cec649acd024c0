#include "boot/service_hooks.h"

#include <cstdio>

#include "platform/log.h"

namespace corvid {

ServiceHooks& Services() {
  static ServiceHooks hooks;
  return hooks;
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
  char bar[32];
  std::snprintf(bar, sizeof bar, "%.2f", value);
  Log::Info("loading " + std::string(bar) + " " + translated);
}

}  // namespace corvid
