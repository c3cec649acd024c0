#pragma once
// Pre-texts: the fixed built-in table of the texts that start-up and the
// update screens show before any script runs, keyed by their simplified-
// Chinese form ("i18n_pretext"). Translate gives the form of the current
// language; callers format the result, so every form keeps the key's
// placeholders. Main thread only.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/i18n/en_language.h"

namespace corvid {

struct I18PreText {
  std::string zh_cn, zh_hk, zh_tw, en, ko, jp, th, vn;

  // The field of `lang`, or null for None, Global and other values.
  const std::string* For(EnLanguage lang) const;
};

// "i18n_pretext": {"content": [{"zh_cn": ..., "en": ..., ...}, ...]}.
struct I18PreTextLst {
  std::vector<I18PreText> content;

  // Throws an Error naming `source` and the position. A missing
  // language field reads as "".
  static I18PreTextLst Parse(std::string_view text, std::string_view source);
};

class I18N_PreText {
 public:
  struct KeyHash {
    using is_transparent = void;  // lookups by std::string_view, without a copy
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Items = std::unordered_map<std::string, I18PreText, KeyHash, std::equal_to<>>;

  // Loads "i18n_pretext" afresh. A missing or malformed asset is logged and
  // leaves the table empty; a duplicate key stops loading there (the entries
  // before it stay).
  static void Init();
  // Loads from a parsed list (Init's second half).
  static void Load(const I18PreTextLst& list, std::string_view source);
  // The key's form in I18N_Mgr's current language; "" for None and Global.
  // A missing key gives the key back, with the error "Translate key not exist
  // = {key}" the first time that key is asked for. The text lives in the
  // table (valid until the next Init or Load): a lookup allocates nothing.
  static const std::string& Translate(std::string_view key);
  // The entry of `key`, or null (no log).
  static const I18PreText* Find(std::string_view key);

  static Items& dicItems();
  static void Reset();  // empty table, nothing reported (tests)

 private:
  // Missing keys already reported; also what Translate hands back for them.
  static std::unordered_set<std::string, KeyHash, std::equal_to<>>& Reported();
};

}  // namespace corvid
