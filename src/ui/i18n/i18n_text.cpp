/*
 * Fills a Text label once, at wake-up, with the component's Content translated for the current
 * language.
 */
#include "ui/i18n/i18n_text.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/ui/text.h"
#include "ui/i18n/i18n_mgr.h"

namespace corvid {

void I18N_Text::Awake() {
  Text* label = GetSceneObject()->GetComponent<Text>();
  // Stored before the null check, so a missing label leaves the handle empty.
  component_text = label;
  if (label == nullptr) {
    Log::Warning("I18N_Text on " + Name() + ": there is no Text label on the object");
    return;
  }
  I18N_Mgr& mgr = I18N_Mgr::Instance();
  label->SetText(mgr.DoTextTranslate(Content, mgr.CurLanguage));
}

}  // namespace corvid
