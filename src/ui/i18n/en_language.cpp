/*
 * Translates languages to names and codes, and codes back to languages. The reverse map is derived
 * from the code map, so a code is written once, but the switch in LanguageName and the ranges in
 * IsLanguage are separate and must be extended with the enumeration.
 */
#include "ui/i18n/en_language.h"

namespace corvid {

std::string LanguageName(EnLanguage lang) {
  switch (lang) {
    case EnLanguage::None: return "None";
    case EnLanguage::ZH_CN: return "ZH_CN";
    case EnLanguage::ZH_HK: return "ZH_HK";
    case EnLanguage::ZH_TW: return "ZH_TW";
    case EnLanguage::EN: return "EN";
    case EnLanguage::KO: return "KO";
    case EnLanguage::JP: return "JP";
    case EnLanguage::TH: return "TH";
    case EnLanguage::VN: return "VN";
    case EnLanguage::Global: return "Global";
  }
  // Reached by a value cast from some other integer: 9 gives "9".
  return std::to_string(static_cast<int>(lang));
}

bool IsLanguage(int value) { return (value >= 0 && value <= 8) || value == 99; }

const std::map<EnLanguage, std::string>& I18N_Config::LangEnumNameDic() {
  // None and Global are absent, so look up with find; at() would throw for them.
  static const std::map<EnLanguage, std::string> dic{
      {EnLanguage::ZH_CN, "zh_cn"}, {EnLanguage::ZH_HK, "zh_hk"}, {EnLanguage::ZH_TW, "zh_tw"},
      {EnLanguage::EN, "en"},       {EnLanguage::KO, "ko"},       {EnLanguage::JP, "jp"},
      {EnLanguage::TH, "th"},       {EnLanguage::VN, "vn"}};
  return dic;
}

const std::map<std::string, EnLanguage, std::less<>>& I18N_Config::LangNameEnumDic() {
  static const std::map<std::string, EnLanguage, std::less<>> dic = [] {
    std::map<std::string, EnLanguage, std::less<>> d;
    for (const auto& [lang, code] : LangEnumNameDic()) d.emplace(code, lang);
    return d;
  }();
  return dic;
}

}  // namespace corvid
