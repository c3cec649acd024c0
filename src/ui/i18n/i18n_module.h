#pragma once
// The localisation's entry into the client: fills boot's i18n_* slots (the
// launcher touches I18N_Mgr.Instance, start-up loads the pre-texts, the
// screens translate through I18N_PreText), registers the component type
// "I18N_Text" and offers the script-visible classes:
//
//   I18N_Mgr.Instance.CurLanguage == EnLanguage.EN
//   I18N_Mgr.Instance:SetLanguage(EnLanguage.JP)
//   I18N_Mgr.Instance.TextTranslator:SetLuaTranslateFunc(function(text, lang, ctx) return ... end)
//   I18N_Mgr.Instance:DoTextTranslate("text")      -- or (text, lang)
//   local t = I18N_TextTranslator.New(); I18N_Mgr.Instance:SetTextTranslator(t)
//   I18N_PreText.Translate("确定")
//
// Idempotent; main thread, before the boot scene loads.
namespace corvid {

class LuaBinder;

void InstallI18nModule();
void RegisterI18nLua(LuaBinder& binder);
// Back to a fresh start: no manager, no pre-texts (tests).
void ResetI18nState();

}  // namespace corvid
