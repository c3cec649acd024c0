/*
 * Parses the built-in pre-text JSON into a list, indexes it by each entry's zh_cn string and
 * answers lookups in the current language. Init drives the chain: it fetches the asset text, hands
 * it to Parse and passes the result to Load, which refills the table. Translate goes through Find
 * and For, and falls back to the key itself on a miss. The table and the set of reported misses
 * are shared statics that Load and Reset clear together, so a miss can be logged again after a
 * reload.
 */
#include "ui/i18n/i18n_pre_text.h"

#include <stdexcept>

#include "boot/builtin_assets.h"
#include "platform/core/process_state.h"
#include "platform/data/error.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"
#include "ui/i18n/i18n_mgr.h"

namespace corvid {

namespace {

constexpr const char* kPreTextAsset = "i18n_pretext";

// The fields in the order of the languages' codes, declared once for reading.
struct FieldOf {
  const char* code;
  std::string I18PreText::*member;
};
// Parse walks this table, so a language needs a row here to be read and a case in I18PreText::For
// to be returned.
constexpr FieldOf kFields[] = {
    {"zh_cn", &I18PreText::zh_cn}, {"zh_hk", &I18PreText::zh_hk}, {"zh_tw", &I18PreText::zh_tw},
    {"en", &I18PreText::en},       {"ko", &I18PreText::ko},       {"jp", &I18PreText::jp},
    {"th", &I18PreText::th},       {"vn", &I18PreText::vn}};

[[noreturn]] void Fail(std::string_view source, const std::string& where, const std::string& what) {
  throw Error(std::string(source) + ": " + where + ": " + what);
}

}  // namespace

const std::string* I18PreText::For(EnLanguage lang) const {
  switch (lang) {
    case EnLanguage::ZH_CN: return &zh_cn;
    case EnLanguage::ZH_HK: return &zh_hk;
    case EnLanguage::ZH_TW: return &zh_tw;
    case EnLanguage::EN: return &en;
    case EnLanguage::KO: return &ko;
    case EnLanguage::JP: return &jp;
    case EnLanguage::TH: return &th;
    case EnLanguage::VN: return &vn;
    default: return nullptr;
  }
}

I18PreTextLst I18PreTextLst::Parse(std::string_view text, std::string_view source) {
  const JsonDocument doc = JsonDocument::Parse(text, source);
  const JsonView root = doc.Root();
  if (!root.IsObject()) throw Error(std::string(source) + ": expected a JSON object");
  const JsonView content = root.Find("content");
  // Missing or null content counts as an empty list; content of another kind throws.
  if (!content || content.IsNull()) return {};
  if (!content.IsArray()) Fail(source, "content", "expected an array");
  I18PreTextLst list;
  list.content.reserve(content.Size());
  for (size_t i = 0; i < content.Size(); ++i) {
    const std::string where = "content[" + std::to_string(i) + "]";
    const JsonView entry = content[i];
    if (!entry.IsObject()) Fail(source, where, "expected an object");
    I18PreText pre;
    for (const FieldOf& f : kFields) {
      const JsonView v = entry.Find(f.code);
      // The field stays "". An entry without zh_cn therefore gets the key "", and a second such
      // entry counts as a duplicate in Load.
      if (!v || v.IsNull()) continue;
      if (!v.IsString()) Fail(source, where + "." + f.code, "expected a string");
      pre.*f.member = std::string(v.GetString());
    }
    list.content.push_back(std::move(pre));
  }
  return list;
}

I18N_PreText::Items& I18N_PreText::dicItems() {
  static Items items;
  return items;
}

std::unordered_set<std::string, I18N_PreText::KeyHash, std::equal_to<>>& I18N_PreText::Reported() {
  static std::unordered_set<std::string, KeyHash, std::equal_to<>> reported;
  return reported;
}

void I18N_PreText::Reset() {
  dicItems().clear();
  Reported().clear();
}
CORVID_PROCESS_RESET(I18N_PreText, &I18N_PreText::Reset);

void I18N_PreText::Load(const I18PreTextLst& list, std::string_view source) {
  Items& items = dicItems();
  // This ends the life of the references Translate has handed out, from the table and from the
  // reported set alike.
  items.clear();
  Reported().clear();
  items.reserve(list.content.size());
  for (size_t i = 0; i < list.content.size(); ++i) {
    const I18PreText& pre = list.content[i];
    // emplace refuses a key that is already there. Keys a, b, a, c leave a and b in the table; c
    // is never reached.
    if (!items.emplace(pre.zh_cn, pre).second) {
      Log::Error(std::string(source) + ": content[" + std::to_string(i) + "]: the key \"" + pre.zh_cn +
                 "\" is there twice; the pre-texts from here on are not loaded");
      return;
    }
  }
}

void I18N_PreText::Init() {
  const std::optional<std::string> text = LoadBuiltinText(kPreTextAsset);
  const std::string source = BuiltinSourceName(kPreTextAsset);
  if (!text) {
    Log::Warning("I18N_PreText: there is no built-in i18n_pretext; texts are shown untranslated");
    // Loading an empty list also drops what an earlier Init had loaded.
    Load({}, source);
    return;
  }
  try {
    Load(I18PreTextLst::Parse(*text, source), source);
  } catch (const std::exception& e) {
    Log::Error(std::string("I18N_PreText: ") + e.what() + "; texts are shown untranslated");
    Load({}, source);
  }
}

const I18PreText* I18N_PreText::Find(std::string_view key) {
  const Items& items = dicItems();
  auto it = items.find(key);
  return it == items.end() ? nullptr : &it->second;
}

const std::string& I18N_PreText::Translate(std::string_view key) {
  // Static, because Translate returns a reference that must outlive the call.
  static const std::string kNone;
  const I18PreText* pre = Find(key);
  if (pre == nullptr) {
    // Once per key: a screen that refreshes its tip every frame must not
    // flood the log with the same line.
    auto& reported = Reported();
    auto it = reported.find(key);
    if (it == reported.end()) {
      // The set owns a copy of the key, and its elements do not move on a rehash, so the returned
      // reference holds until the set is cleared.
      it = reported.emplace(key).first;
      Log::Error("Translate key not exist = " + *it);
    }
    return *it;
  }
  const std::string* text = pre->For(I18N_Mgr::Instance().CurLanguage);
  return text ? *text : kNone;
}

}  // namespace corvid
