#pragma once
// The client's languages and their codes ("zh_cn", "en", ...). `None` and
// `Global` have no code. The two maps are built once and never change, so
// any thread may read them.
#include <map>
#include <string>
#include <string_view>

namespace corvid {

enum class EnLanguage : int {
  None = 0,
  ZH_CN = 1,
  ZH_HK = 2,
  ZH_TW = 3,
  EN = 4,
  KO = 5,
  JP = 6,
  TH = 7,
  VN = 8,
  Global = 99,
};

// The enumeration's own name of a language ("EN"), or its number for a value
// outside the enumeration.
std::string LanguageName(EnLanguage lang);
// True for the ten named values.
bool IsLanguage(int value);

class I18N_Config {
 public:
  static const std::map<EnLanguage, std::string>& LangEnumNameDic();
  static const std::map<std::string, EnLanguage, std::less<>>& LangNameEnumDic();
};

}  // namespace corvid
