#include "boot/modules_mgr.h"

#include <algorithm>
#include <memory>

#include "boot/builtin_assets.h"
#include "boot/custom_log.h"
#include "boot/json.h"
#include "boot/startup_error.h"
#include "platform/core/process_state.h"

namespace corvid {

void FromJson(JsonView v, ModuleInfo& m) {
  if (!v.IsObject()) json_detail::TypeError("an object", v);
  ReadMember(v, "name", m.name);
  ReadMember(v, "version", m.version);
  ReadMember(v, "indie_type", m.indie_type);
  ReadMember(v, "lang_type", m.lang_type);
  ReadMember(v, "initres", m.initres);
}

void FromJson(JsonView v, ModuleInfoLst& l) {
  if (!v.IsObject()) json_detail::TypeError("an object", v);
  ReadMember(v, "content", l.content);
}

namespace {

std::unique_ptr<Modules_Mgr>& Slot() {
  static std::unique_ptr<Modules_Mgr> instance;
  return instance;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes above 127 can be in a plain char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

Modules_Mgr& Modules_Mgr::Instance() {
  auto& slot = Slot();
  if (!slot) {
    CustomLog::LogTag(TagLog::ModulesMgr, "Modules_Mgr Construction()");
    const std::string file = "modules_conf.json";
    // The slot is assigned only after construction succeeds; if reading or parsing throws, it
    // stays empty and the next call tries again.
    slot = std::make_unique<Modules_Mgr>(RequireStreamingAsset(file), StreamingAssetSourceName(file));
  }
  return *slot;
}

void Modules_Mgr::ResetInstance() { Slot().reset(); }
CORVID_PROCESS_RESET(Modules_Mgr, &Modules_Mgr::ResetInstance);

Modules_Mgr::Modules_Mgr(std::string_view modules_str, std::string_view source) {
  CustomLog::LogTag(TagLog::ModulesMgr, "Modules_Mgr modules_str = " + std::string(modules_str));
  ModuleInfoLst list;
  try {
    list = Json::RestoreFrom<ModuleInfoLst>(modules_str, source);
  } catch (const std::exception& e) {
    throw StartupError(e.what());
  }
  for (auto& info : list.content) {
    // The key is taken before info is moved into dic_ below. "Login" and "LOGIN" both become
    // "login" and so collide.
    std::string key = Lower(info.name);
    if (std::any_of(dic_.begin(), dic_.end(), [&](const auto& e) { return e.first == key; })) {
      throw StartupError(std::string(source) + ": the module name \"" + info.name +
                         "\" is listed twice (names must differ without regard to case)");
    }
    CustomLog::LogTag(TagLog::ModulesMgr, "eachModuleInfo name = " + info.name);
    dic_.emplace_back(std::move(key), std::move(info));
  }
}

void Modules_Mgr::Init() { CustomLog::LogTag(TagLog::ModulesMgr, "Modules_Mgr Init()"); }

const ModuleInfo* Modules_Mgr::GetModuleInfo(std::string_view strBundleName) const {
  for (const auto& [key, info] : dic_) {
    // Only the key is lower-cased, not strBundleName. With "ui" listed before "ui_login", the
    // bundle "ui_login_main" resolves to "ui", so the more specific name must be listed first.
    if (strBundleName.find(key) != std::string_view::npos) return &info;
  }
  return nullptr;
}

std::string Modules_Mgr::GetModuleDir(std::string_view strBundleName) const {
  const ModuleInfo* info = GetModuleInfo(strBundleName);
  return info ? info->name : "Base";
}

}  // namespace corvid
