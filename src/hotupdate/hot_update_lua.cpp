/*
 * Brings single Lua scripts up to date from a list in the remote startup configuration. Init
 * starts a routine that awaits DoUpdate, which reads the stored address, digest and content maps,
 * reuses the entries that still match, downloads the rest, and then replaces the in-memory map and
 * the stored maps. Find answers from the in-memory map alone, so stored scripts are not served
 * until a run has reached that replacement. Progress goes through two setters that share a
 * remembered tip and bar value. The Base64 pair at the end carries script bytes through the JSON
 * text kept in the preferences.
 */
#include "hotupdate/hot_update_lua.h"

#include <cctype>
#include <cstdio>

#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/md5.h"
#include "boot/service_hooks.h"
#include "hotupdate/game_ui_loading.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/release_metadata.h"
#include "hotupdate/signed_content.h"
#include "hotupdate/update_fetch.h"
#include "platform/core/component.h"
#include "platform/core/process_state.h"
#include "platform/data/error.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"

namespace corvid::HotUpdate {

// Unset and empty differ: unset means no run has replaced the map, empty means a run ended without
// one usable script. Find gives none for both.
std::optional<HotUpdateLua::Map> HotUpdateLua::HotfixLuaFileDic;

namespace {

void Hotfix(std::string_view text) { CustomLog::LogTag(TagLog::Hotfix, text); }

const char* ResultName(WebRequestResult r) {
  switch (r) {
    case WebRequestResult::InProgress: return "InProgress";
    case WebRequestResult::Success: return "Success";
    case WebRequestResult::ConnectionError: return "ConnectionError";
    case WebRequestResult::ProtocolError: return "ProtocolError";
    case WebRequestResult::DataProcessingError: return "DataProcessingError";
  }
  return "Unknown";
}

// How the scripts' request API reads a response.
WebRequestResult ResultOf(const WebResponse& r) {
  // The error is looked at before the status, so a transfer that broke off is not taken for a
  // success because its status was 200.
  if (r.error == WebError::Connect || r.error == WebError::Timeout) return WebRequestResult::ConnectionError;
  if (r.error != WebError::None) return WebRequestResult::DataProcessingError;
  // A 304 or 404 ends here, while a 204 passes and is caught later by DoUpdate's test for an empty
  // body.
  if (r.status < 200 || r.status >= 300) return WebRequestResult::ProtocolError;
  return WebRequestResult::Success;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for a negative char value, which any byte above
  // 127 can be where char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// An object member that is an object, or the text of one.
std::optional<JsonDocument> ObjectOf(JsonView value) {
  // Both forms are turned into text and parsed into a document of their own, so {"URL":{...}} and
  // {"URL":"{...}"} look the same to DoUpdate.
  if (!value) return std::nullopt;
  auto doc = JsonDocument::TryParse(value.IsString() ? value.GetString() : std::string_view(value.ToString()));
  if (!doc || !doc->Root().IsObject()) return std::nullopt;
  return doc;
}

// Fails softly: with an empty map StoredCopy finds nothing, and DoUpdate downloads every script it
// can. A member that is not a string is skipped alone; the others survive.
HotUpdateLua::Map ReadMap(const char* key) {
  HotUpdateLua::Map out;
  const auto text = Preferences::Default().Find(key);
  if (!text || text->empty()) return out;
  Hotfix(std::string(key) + " : " + *text);
  auto doc = JsonDocument::TryParse(*text);
  if (!doc || !doc->Root().IsObject()) return out;
  const JsonView root = doc->Root();
  for (size_t i = 0; i < root.Size(); ++i)
    if (root.MemberValue(i).IsString()) out[std::string(root.MemberName(i))] = std::string(root.MemberValue(i).GetString());
  return out;
}

// An empty map becomes "{}", so saving it overwrites the earlier text instead of leaving it in
// place.
std::string MapText(const HotUpdateLua::Map& map) {
  JsonWriter w;
  w.StartObject();
  for (const auto& [name, value] : map) w.Key(name).String(value);
  w.EndObject();
  return w.Take();
}

// Writes one key only. DoUpdate does not use it, because its three maps have to change together.
void WriteMap(const char* key, const HotUpdateLua::Map& map) { Preferences::Default().SetString(key, MapText(map)); }

// Script text can hold any bytes, and Base64 keeps the JSON string plain ASCII. The names stay
// readable because they are the lookup keys.
HotUpdateLua::Map Encoded(const HotUpdateLua::Map& contents) {
  HotUpdateLua::Map out;
  for (const auto& [name, bytes] : contents) out[name] = Base64Encode(bytes);
  return out;
}

// The screen's current tip and bar, each set on its own.
struct Screen {
  std::string tip;
  float bar = 0;
};
// A function-local static is built at its first use, so it does not depend on the order in which
// other statics are initialised.
Screen& CurrentScreen() {
  static Screen screen;
  return screen;
}

// `success` lives in this routine's frame, which stays suspended during the co_await, so the
// reference in the lambda remains valid. It stays false if DoUpdate ends without calling back.
Routine RunThenReport(std::function<void(bool)> callback) {
  bool success = false;
  co_await HotUpdateLua::DoUpdate([&](bool ok) { success = ok; });
  // Set here as well because DoUpdate's early exits return without showing the final tip and bar.
  HotUpdateLua::ShowLoadingTip(TranslatePreText("免补丁更新完成"));
  HotUpdateLua::ShowLoadingProgress(0.95f);
  if (callback) callback(success);
}

// Whether a listed script can be fetched at all; logs why not.
bool UsableEntry(const std::string& name, const std::string& url, JsonView md5Value) {
  // The name says where the loader finds the script: only a relative
  // path inside the script tree, whoever published the list.
  if (!IsSafeScriptName(name)) {
    Log::Error("【免补丁】脚本名不是脚本目录内的相对路径，已拒绝：" + name);
    return false;
  }
  // Without a digest there would be nothing to compare the download with, so the script is left
  // out of the run.
  if (!md5Value) {
    Log::Error("【免补丁】!md5Dic.ContainsKey(item.Key) Key = " + name);
    return false;
  }
  if (url.empty()) {
    Log::Error("【免补丁】string.IsNullOrEmpty(luaUrl) luaUrl = " + name);
    return false;
  }
  return true;
}

// The stored script when it is the one listed (same address and digest, and
// still signed where update keys are required); none otherwise.
const std::string* StoredCopy(const std::string& name, const std::string& url, const std::string& md5,
                              const HotUpdateLua::Map& oldUrls, const HotUpdateLua::Map& oldMd5s,
                              const HotUpdateLua::Map& oldContents) {
  const auto oldUrl = oldUrls.find(name);
  const auto oldMd5 = oldMd5s.find(name);
  const auto oldContent = oldContents.find(name);
  // Address and digest are compared exactly, so a listed digest that changes only in letter case
  // causes a new download. The signature check stands last and runs only when everything else
  // matches.
  if (oldUrl != oldUrls.end() && oldUrl->second == url && oldMd5 != oldMd5s.end() && oldMd5->second == md5 &&
      oldContent != oldContents.end() &&
      (!SignedContent::Required() || SignedContent::VerifyText(oldContent->second, url)))
    return &oldContent->second;
  return nullptr;
}

}  // namespace

void HotUpdateLua::Init(Component* root, std::function<void(bool)> callback) {
  Hotfix("HotUpdateLua Init()");
  try {
    // Throwing locally sends a dead root down the same path as a failure inside StartRoutine: one
    // log line, then callback(false).
    if (!Object::IsAlive(root)) throw Error("no component to run the hotfix on");
    root->StartRoutine(RunThenReport(callback));
  } catch (const std::exception& e) {
    Log::Error(std::string("【免补丁】异常：") + e.what());
    if (callback) callback(false);
  }
}

Routine HotUpdateLua::DoUpdate(std::function<void(bool)> callback) {
  const std::string version = HotUpdateConfig::Instance().CurVersion();
  Log::Info("【免补丁】当前游戏版本：[" + version + "]");
  ShowLoadingProgress(0.05f);
  ShowLoadingTip(TranslatePreText("准备免补丁更新"));

  const std::string text = HotUpdateConfig::Instance().TryGetRemoteStartupCfg("hotfix_scripts");
  Hotfix("hotfix_scripts : " + text);
  // Nothing to do counts as success. Neither map nor storage is touched, so Find goes on answering
  // as it did before the run.
  if (version == HotUpdateConfig::Instance().EMPTY_VERSION || text.empty()) {
    if (callback) callback(true);
    co_return;
  }
  // A list that does not parse, or lacks this version or either map, is no
  // list: memory and storage stay as they are.
  auto all = JsonDocument::TryParse(text);
  std::optional<JsonDocument> entry;
  if (all && all->Root().IsObject()) entry = ObjectOf(all->Root().Find(version));
  std::optional<JsonDocument> urls, md5s;
  if (entry && entry->Root().Size() > 0) {
    urls = ObjectOf(entry->Root().Find("URL"));
    md5s = ObjectOf(entry->Root().Find("MD5"));
  }
  if (!urls || !md5s || urls->Root().Size() == 0 || md5s->Root().Size() == 0) {
    if (callback) callback(true);
    co_return;
  }

  // Read once, before the loop. Contents that did not decode are absent from `oldContents`, so
  // they count as not stored even if address and digest match.
  const Map oldUrls = GetLocalSaveHotfixUrlDic();
  const Map oldContents = GetLocalSaveHotfixContentDic();
  const Map oldMd5s = GetLocalSaveHotfixContentMd5();
  // The new maps start empty and receive only kept or downloaded scripts; that is how unlisted and
  // failed ones disappear.
  Map newUrls, newContents, newMd5s;

  const JsonView urlMap = urls->Root();
  const JsonView md5Map = md5s->Root();
  // Divisor of the progress formula, skipped entries included; the early exit above rules out
  // zero. With 4 scripts, the second attempt at the second one (i = 1) gives 0.05 + 0.9 * (1 +
  // 2/3) / 4 = 0.425.
  const size_t count = urlMap.Size();
  for (size_t i = 0; i < count; ++i) {
    const std::string name(urlMap.MemberName(i));
    const std::string url = HotUpdateConfig::ValueText(urlMap.MemberValue(i));
    const JsonView md5Value = md5Map.Find(name);
    if (!UsableEntry(name, url, md5Value)) continue;
    const std::string md5 = HotUpdateConfig::ValueText(md5Value);
    if (const std::string* kept = StoredCopy(name, url, md5, oldUrls, oldMd5s, oldContents)) {
      Log::Info("【免补丁】Lua已存在补丁，不重新下载：[" + name + "]");
      newUrls[name] = url;
      newContents[name] = *kept;
      newMd5s[name] = md5;
      continue;
    }
    std::optional<std::string> content;
    // Bounded like every update fetch; with update keys, a script the
    // release metadata does not list is not fetched at all.
    const auto bound = UpdateFetch::BoundFor(url, UpdateFetch::kTextCap);
    // When BoundFor gives no bound the loop never runs, and the script leaves through the "content
    // is null" branch.
    for (int attempt = 1; attempt <= TRY_TIME && !content && bound; ++attempt) {
      const std::string tries = "[" + std::to_string(attempt) + "/" + std::to_string(TRY_TIME) + "]";
      Log::Info("【免补丁】下载Lua：luaName:[" + name + "] luaUrl:[" + url + "]  tryTime:" + tries);
      // Declared inside the loop so that each attempt starts with a blank response and cannot see
      // the body of the one before.
      WebResponse response;
      std::function<void(const WebResponse&)> onFetched = [&](const WebResponse& r) { response = r; };
      co_await UpdateFetch::Send(UpdateFetch::Options(url, *bound, TIME_OUT), std::move(onFetched));
      const WebRequestResult result = ResultOf(response);
      Log::Info("【免补丁】下载Lua完成：luaName:[" + name + "] luaUrl:[" + url + "]  reqResult：[" +
                ResultName(result) + "]");
      // From 0.05 to 0.95: one share a script, split among its attempts.
      ShowLoadingProgress(0.05f + 0.9f * (static_cast<float>(i) + static_cast<float>(attempt) / TRY_TIME) /
                                      static_cast<float>(count));
      if (UpdateFetch::TooLarge(url, response)) break;  // no shorter when asked again
      std::string reason = ResultName(result);
      // Only a successful response hands over its body; an error page is never checked or stored.
      std::string body = result == WebRequestResult::Success ? std::move(response.body) : std::string();
      if (result == WebRequestResult::Success && !body.empty()) {
        // The digest comes with the address; only the signed release says
        // who wrote the code. A refused script is dropped, not asked for again.
        if (!SignedContent::VerifyText(body, url)) break;
        // Reached only after the signature check has passed. A mismatch here falls through to
        // another attempt, whereas a refused signature ends the loop at once.
        if (SameIgnoringCase(Md5::Encode(std::string_view(body)), md5)) {
          content = std::move(body);
          break;
        }
        reason = "md5 mismatch";
      } else if (result == WebRequestResult::Success) {
        reason = "empty content";
      }
      Log::Error("【免补丁】Lua下载失败重试" + tries + " 原因：[" + reason + "], url:[" + url + "]");
    }
    // The script gets no entry in the new maps, so its earlier stored copy goes too and the next
    // run downloads it again.
    if (!content) {
      Hotfix("content is null");
      continue;
    }
    Log::Info("【免补丁】保存Lua：luaName:[" + name + "] luaUrl:[" + url + "]  content：[" + *content + "]");
    newUrls[name] = url;
    newContents[name] = std::move(*content);
    newMd5s[name] = md5;
  }

  // Assigned even when `newContents` is empty, which clears what an earlier run left. Memory holds
  // the decoded text, storage the Base64 form.
  HotfixLuaFileDic = newContents;
  // The three maps describe one set: they are replaced in one write.
  Preferences::Default().SetStrings({{HOTFIX_LUA_URL, MapText(newUrls)},
                                     {HOTFIX_LUA_CONTENT, MapText(Encoded(newContents))},
                                     {HOTFIX_LUA_MD5, MapText(newMd5s)}});
  ShowLoadingProgress(0.95f);
  ShowLoadingTip(TranslatePreText("免补丁更新完成"));
  // Says that the run ended, not that every script arrived; a failed one shows only as a missing
  // entry.
  if (callback) callback(true);
}

HotUpdateLua::Map HotUpdateLua::GetLocalSaveHotfixUrlDic() { return ReadMap(HOTFIX_LUA_URL); }
HotUpdateLua::Map HotUpdateLua::GetLocalSaveHotfixContentMd5() { return ReadMap(HOTFIX_LUA_MD5); }

HotUpdateLua::Map HotUpdateLua::GetLocalSaveHotfixContentDic() {
  Map out;
  // The range-for keeps the map returned by ReadMap alive for the whole loop, so the references
  // and the move from them are valid.
  for (auto& [name, text] : ReadMap(HOTFIX_LUA_CONTENT))
    if (auto bytes = Base64Decode(text)) out[name] = std::move(*bytes);  // a damaged entry is downloaded again
  return out;
}

// Replaces one map alone. StoredCopy needs a name in all three, so a caller that changes one has
// to keep the others in step.
void HotUpdateLua::SetLocalSaveHotfixUrlDic(const Map& map) { WriteMap(HOTFIX_LUA_URL, map); }
void HotUpdateLua::SetLocalSaveHotfixMd5Dic(const Map& map) { WriteMap(HOTFIX_LUA_MD5, map); }

void HotUpdateLua::SetLocalSaveHotfixContentDic(const Map& map) { WriteMap(HOTFIX_LUA_CONTENT, Encoded(map)); }

void HotUpdateLua::ShowLoadingTip(const std::string& desc1, const std::string& desc2) {
  Screen& s = CurrentScreen();
  // Remembered before the branch, because ShowLoadingProgress needs the tip when it redraws the
  // status line.
  s.tip = desc1;
  if (GameUILoading::main) {
    GameUILoading::MainSetTextTips(desc1);
    GameUILoading::MainSetTextProgress(desc2);
    return;
  }
  // The status line has a single text, so the parts are joined: "A" and "1/2" show as "A 1/2".
  // `desc2` is not remembered, and the next bar update shows "A" alone.
  SetLoadingProgress(desc2.empty() ? desc1 : desc1 + " " + desc2, s.bar);
}

void HotUpdateLua::ShowLoadingProgress(float value) {
  Screen& s = CurrentScreen();
  s.bar = value;
  if (GameUILoading::main) {
    GameUILoading::MainSetSliderProgress(value);
    return;
  }
  SetLoadingProgress(s.tip, s.bar);
}

// Returns a copy, so the text a caller holds is unaffected when a later run replaces the map.
std::optional<std::string> HotUpdateLua::Find(const std::string& fileName) {
  if (!HotfixLuaFileDic) return std::nullopt;
  const auto it = HotfixLuaFileDic->find(fileName);
  if (it == HotfixLuaFileDic->end()) return std::nullopt;
  return it->second;
}

void HotUpdateLua::Reset() {
  HotfixLuaFileDic.reset();
  CurrentScreen() = {};
}
CORVID_PROCESS_RESET(HotUpdateLua, &HotUpdateLua::Reset);

namespace {
// A character's position is its six-bit value. The array has a 65th element, the terminating null,
// which the table below leaves out.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Sextet of each character; -1 for the ones outside the alphabet.
struct DecodeTable {
  // One entry for every byte value, so the decoder can index with any input byte without a range
  // check.
  int8_t value[256];
  constexpr DecodeTable() : value{} {
    // Everything starts as -1, '=' included, which is why padding in the middle of a text is
    // rejected.
    for (int i = 0; i < 256; ++i) value[i] = -1;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
};
constexpr DecodeTable kDecode;
}  // namespace

std::string Base64Encode(std::string_view bytes) {
  // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  // Filling with '=' first means the tail writes only its data characters.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  char* o = out.data();
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    // Three bytes form 24 bits, cut into four sextets: "Man" is 0x4D616E, which gives 19, 22, 5,
    // 46 and so "TWFu".
    const uint32_t v = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  // One leftover byte yields two characters, two yield three. "M" becomes 0x4D0000, sextets 19 and
  // 16, so "TQ==".
  if (const size_t rest = bytes.size() - i; rest > 0) {
    const uint32_t v = uint32_t{in[i]} << 16 | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) o[2] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  // A non-empty text has at least four characters here, so looking two from the end stays in
  // range. In "A===" the third '=' is refused by the tail's table lookup.
  if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out(text.size() / 4 * 3 - pad, '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  char* o = out.data();
  // The padded group is kept out of the main loop, which would refuse its '='.
  const size_t full = pad ? text.size() - 4 : text.size();
  for (size_t i = 0; i < full; i += 4, o += 3) {
    const int a = kDecode.value[in[i]], b = kDecode.value[in[i + 1]], c = kDecode.value[in[i + 2]],
              d = kDecode.value[in[i + 3]];
    // One test covers all four: a -1 sets the sign bit, and OR keeps it.
    if ((a | b | c | d) < 0) return std::nullopt;
    const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
    o[0] = static_cast<char>(v >> 16);
    o[1] = static_cast<char>(v >> 8);
    o[2] = static_cast<char>(v);
  }
  if (pad) {
    const size_t i = full;
    const int a = kDecode.value[in[i]], b = kDecode.value[in[i + 1]];
    // With two '=' there is no third sextet, so 0 stands in and only one byte is written; "TWE="
    // has one '=' and gives two bytes.
    const int c = pad == 1 ? kDecode.value[in[i + 2]] : 0;
    if ((a | b | c) < 0) return std::nullopt;
    const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6;
    o[0] = static_cast<char>(v >> 16);
    if (pad == 1) o[1] = static_cast<char>(v >> 8);
  }
  return out;
}

}  // namespace corvid::HotUpdate
