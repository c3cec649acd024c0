#pragma once
// Language-aware components. I18N_Text translates its Content through
// I18N_Mgr.DoTextTranslate when it is created and puts the result into the
// Text label on the same object; it does not translate again when the
// language changes later. Main thread only.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "ui/i18n/en_language.h"

namespace corvid {

class Text;

class I18N_ComponentBase : public Component {
 public:
  virtual void SetLanguage(EnLanguage lang) {}
};

class I18N_Text : public I18N_ComponentBase {
 public:
  std::string Content;            // the text to translate, set on the template
  Handle<Text> component_text;    // the label, found when created

 protected:
  void Awake() override;
};

// A placeholder that the templates name; it holds nothing.
class I18N_ComponentMgr {};

// Which languages an object template has its own variant for: data for the
// content tools, which the running client does not read.
struct I18PrefabVariant {
  std::string key;
  bool global = true;
  bool zh_cn = false, zh_hk = false, zh_tw = false, en = false, ko = false, jp = false, th = false, vn = false;
};
struct I18PrefabVariantConfig {
  std::vector<I18PrefabVariant> lstContent;
};

}  // namespace corvid
