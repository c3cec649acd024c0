#pragma once
// The language manager: the current language, its default from the built-in
// text asset "i18n_config", and the translation of any text through a
// function that the scripts register. A lazily created singleton for the
// run; the launcher touches it first thing. Main thread only.
#include <memory>
#include <string>

#include "platform/lua/lua_ref.h"
#include "ui/i18n/en_language.h"

namespace corvid {

// "i18n_config": {"defaultLanguage": 4}; ZH_CN when the key is absent.
struct I18FileConfig {
  EnLanguage defaultLanguage = EnLanguage::ZH_CN;

  // Reads the built-in asset. A missing or malformed one is logged (with the
  // asset's name and where in it) and gives the defaults.
  static I18FileConfig Load();
  // Throws an Error naming `source` and the position.
  static I18FileConfig Parse(std::string_view text, std::string_view source);
};

class ITextTranslator {
 public:
  virtual ~ITextTranslator() = default;
  virtual void SetLuaTranslateFunc(LuaFunction luaFunc) = 0;
  virtual std::string DoTranslate(const std::string& str, EnLanguage lang, int contextID, bool isOnlyFixed) = 0;
};

// Translates through the scripts' function (text, language, context id) ->
// text. Before the scripts set it, or when it fails or gives no string, the
// text comes back unchanged.
class I18N_TextTranslator : public ITextTranslator {
 public:
  LuaFunction translateFunc;

  void SetLuaTranslateFunc(LuaFunction luaFunc) override { translateFunc = std::move(luaFunc); }
  std::string DoTranslate(const std::string& str, EnLanguage lang, int contextID, bool isOnlyFixed) override;
};

class I18N_Mgr {
 public:
  // Created and initialised on first use.
  static I18N_Mgr& Instance();
  // Forgets the singleton (tests; the next Instance starts from None).
  static void ResetInstance();

  EnLanguage CurLanguage = EnLanguage::None;
  std::shared_ptr<ITextTranslator> TextTranslator;

  // Reads the default language when CurLanguage is None; installs a fresh
  // translator without a function.
  void Init();
  // Reads the default language again, whatever the current one.
  void Refresh();
  // Logs "SetLanguage lang = EN" at error level; nothing else is told.
  void SetLanguage(EnLanguage lang);
  EnLanguage GetLanguage() const { return CurLanguage; }
  void SetTextTranslator(std::shared_ptr<ITextTranslator> translator) { TextTranslator = std::move(translator); }
  std::string DoTextTranslate(const std::string& str, EnLanguage lang);
  std::string DoTextTranslate(const std::string& str) { return DoTextTranslate(str, CurLanguage); }
  // The two-argument (text, language) form that scripts still call; it does nothing.
  void SetLuaTranslateFunc(LuaFunction luaFunc) {}
};

}  // namespace corvid
