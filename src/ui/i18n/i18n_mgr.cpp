#include "ui/i18n/i18n_mgr.h"

#include <stdexcept>

#include "boot/builtin_assets.h"
#include "platform/core/process_state.h"
#include "platform/data/error.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"
#include "platform/lua/lua_call.h"

namespace corvid {

namespace {
constexpr const char* kConfigAsset = "i18n_config";
I18N_Mgr* g_instance = nullptr;
}  // namespace

I18FileConfig I18FileConfig::Parse(std::string_view text, std::string_view source) {
  const JsonDocument doc = JsonDocument::Parse(text, source);
  const JsonView root = doc.Root();
  if (!root.IsObject()) throw Error(std::string(source) + ": expected a JSON object");
  I18FileConfig config;
  const JsonView lang = root.Find("defaultLanguage");
  if (!lang || lang.IsNull()) return config;
  if (!lang.IsInt() || !IsLanguage(lang.GetInt()))
    throw Error(std::string(source) + ": defaultLanguage: " + lang.ToString() +
                             " is not a language (0 to 8, or 99)");
  config.defaultLanguage = static_cast<EnLanguage>(lang.GetInt());
  return config;
}

I18FileConfig I18FileConfig::Load() {
  const std::optional<std::string> text = LoadBuiltinText(kConfigAsset);
  if (!text) {
    Log::Warning("I18N_Mgr: there is no built-in i18n_config; the language is ZH_CN");
    return {};
  }
  try {
    return Parse(*text, BuiltinSourceName(kConfigAsset));
  } catch (const std::exception& e) {
    Log::Error(std::string("I18N_Mgr: ") + e.what() + "; the language is ZH_CN");
    return {};
  }
}

std::string I18N_TextTranslator::DoTranslate(const std::string& str, EnLanguage lang, int contextID, bool isOnlyFixed) {
  if (!translateFunc.Valid()) return str;
  std::optional<std::string> out = translateFunc.Invoke<std::string>(str, static_cast<int>(lang), contextID);
  // An empty optional means the script call gave no usable string, so the source text stands in.
  return out ? std::move(*out) : str;
}

I18N_Mgr& I18N_Mgr::Instance() {
  if (g_instance == nullptr) {
    g_instance = new I18N_Mgr();  // lives for the run, as the singleton does
    g_instance->Init();
  }
  return *g_instance;
}

void I18N_Mgr::ResetInstance() {
  delete g_instance;
  g_instance = nullptr;
}
CORVID_PROCESS_RESET(I18N_Mgr, &I18N_Mgr::ResetInstance);

void I18N_Mgr::Init() {
  // A language already chosen survives a repeated Init, but the translator below is replaced, and
  // a script function set on the old one is no longer used.
  if (CurLanguage == EnLanguage::None) CurLanguage = I18FileConfig::Load().defaultLanguage;
  TextTranslator = std::make_shared<I18N_TextTranslator>();
}

void I18N_Mgr::Refresh() { CurLanguage = I18FileConfig::Load().defaultLanguage; }

void I18N_Mgr::SetLanguage(EnLanguage lang) {
  CurLanguage = lang;
  Log::Error("SetLanguage lang = " + LanguageName(lang));
}

std::string I18N_Mgr::DoTextTranslate(const std::string& str, EnLanguage lang) {
  if (!TextTranslator) return str;
  // Scripts receive -1 as the context id on this path; a real id can only be passed by calling the
  // translator directly.
  return TextTranslator->DoTranslate(str, lang, -1, false);
}

}  // namespace corvid
