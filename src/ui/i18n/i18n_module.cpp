#include "ui/i18n/i18n_module.h"

#include "boot/service_hooks.h"
#include "platform/core/component_registry.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_registrar.h"
#include "ui/i18n/i18n_mgr.h"
#include "ui/i18n/i18n_pre_text.h"
#include "ui/i18n/i18n_text.h"

namespace corvid {

namespace {

I18N_Mgr& MgrInstance() { return I18N_Mgr::Instance(); }
EnLanguage CurLanguage(I18N_Mgr& m) { return m.CurLanguage; }
// Assigning the property from a script changes the field without the log line that SetLanguage
// writes.
void SetCurLanguage(I18N_Mgr& m, EnLanguage lang) { m.CurLanguage = lang; }
std::shared_ptr<ITextTranslator> GetTranslator(I18N_Mgr& m) { return m.TextTranslator; }
void SetTranslator(I18N_Mgr& m, std::shared_ptr<ITextTranslator> t) { m.SetTextTranslator(std::move(t)); }
// DoTextTranslate is overloaded, so two distinctly named wrappers let MethodOverloads refer to
// each form without a cast.
std::string Translate1(I18N_Mgr& m, const std::string& s) { return m.DoTextTranslate(s); }
std::string Translate2(I18N_Mgr& m, const std::string& s, EnLanguage lang) { return m.DoTextTranslate(s, lang); }
void IgnoreTranslateFunc(I18N_Mgr& m, LuaFunction f) { m.SetLuaTranslateFunc(std::move(f)); }
// Returns the concrete type rather than the interface, because the translateFunc property is bound
// on I18N_TextTranslator only.
std::shared_ptr<I18N_TextTranslator> NewTranslator() { return std::make_shared<I18N_TextTranslator>(); }
LuaFunction TranslateFunc(I18N_TextTranslator& t) { return t.translateFunc; }
// Takes a std::string in place of the string_view and returns a copy, so the script's result does
// not depend on the pre-text tables staying loaded.
std::string PreTranslate(const std::string& key) { return I18N_PreText::Translate(key); }

}  // namespace

void RegisterI18nLua(LuaBinder& b) {
  // These names are a separate list from the switch in LanguageName; a new language has to be
  // added to both for scripts to see it.
  b.Enum<EnLanguage>("EnLanguage", {{"None", EnLanguage::None},
                                    {"ZH_CN", EnLanguage::ZH_CN},
                                    {"ZH_HK", EnLanguage::ZH_HK},
                                    {"ZH_TW", EnLanguage::ZH_TW},
                                    {"EN", EnLanguage::EN},
                                    {"KO", EnLanguage::KO},
                                    {"JP", EnLanguage::JP},
                                    {"TH", EnLanguage::TH},
                                    {"VN", EnLanguage::VN},
                                    {"Global", EnLanguage::Global}});
  b.Class<ITextTranslator>("ITextTranslator")
      .Method<&ITextTranslator::SetLuaTranslateFunc>("SetLuaTranslateFunc", "luaFunc")
      .Method<&ITextTranslator::DoTranslate>("DoTranslate", "str, lang, contextID, isOnlyFixed");
  // Base lets a translator made with New be used where ITextTranslator is bound, as in
  // SetTextTranslator, and gives it the inherited SetLuaTranslateFunc and DoTranslate.
  b.Class<I18N_TextTranslator>("I18N_TextTranslator")
      .Base<ITextTranslator>()
      .Function<&NewTranslator>("New")
      .Property<&TranslateFunc>("translateFunc");
  b.Class<I18N_Mgr>("I18N_Mgr")
      .StaticProperty<&MgrInstance>("Instance")
      .Property<&CurLanguage, &SetCurLanguage>("CurLanguage")
      .Property<&GetTranslator, &SetTranslator>("TextTranslator")
      .Method<&I18N_Mgr::Init>("Init")
      .Method<&I18N_Mgr::Refresh>("Refresh")
      .Method<&I18N_Mgr::SetLanguage>("SetLanguage", "lang")
      .Method<&I18N_Mgr::GetLanguage>("GetLanguage")
      .Method<&SetTranslator>("SetTextTranslator", "translator")
      .Method<&IgnoreTranslateFunc>("SetLuaTranslateFunc", "luaFunc")
      .MethodOverloads<&Translate1, &Translate2>("DoTextTranslate");
  b.Class<I18N_PreText>("I18N_PreText")
      .Function<&I18N_PreText::Init>("Init")
      .Function<&PreTranslate>("Translate", "key");
}

void InstallI18nModule() {
  static bool installed = false;
  // The guard covers only the two registrations, so a second call does not add them again.
  if (!installed) {
    installed = true;
    ComponentRegistry::Instance().Register<I18N_Text>("I18N_Text").Field("Content", &I18N_Text::Content);
    AddLuaRegistrar("i18n", &RegisterI18nLua);
  }
  // The slots are filled each time: tests empty them between cases.
  ServiceHooks& hooks = Services();
  // The call is made for its side effect: it creates the manager, which reads the default language
  // at that moment.
  hooks.i18n_mgr_touch = [] { I18N_Mgr::Instance(); };
  hooks.i18n_pretext_init = &I18N_PreText::Init;
  hooks.i18n_pretext_translate = [](const std::string& text) { return I18N_PreText::Translate(text); };
}

// The next Instance call reads the default language again, but the pre-texts stay empty until
// I18N_PreText::Init or Load runs.
void ResetI18nState() {
  I18N_Mgr::ResetInstance();
  I18N_PreText::Reset();
}

}  // namespace corvid
