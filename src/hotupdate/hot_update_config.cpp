#include "hotupdate/hot_update_config.h"
#include "hotupdate/update_reports.h"

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <filesystem>

#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/path_util.h"
#include "boot/startup_error.h"
#include "boot/startup_status.h"
#include "hotupdate/release_trust.h"
#include "hotupdate/signed_content.h"
#include "hotupdate/update_fetch.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/data/error.h"
#include "platform/io/package_file.h"
#include "platform/io/web_request.h"

namespace corvid::HotUpdate {

namespace {

// The pointer lives inside the function, so it is built on the first call whatever the order of
// static initialisation, and ResetInstance can empty it.
std::unique_ptr<HotUpdateConfig>& Singleton() {
  static std::unique_ptr<HotUpdateConfig> instance;
  return instance;
}

void Hotfix(std::string_view text) { CustomLog::LogTag(TagLog::Hotfix, text); }

std::string Trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// A JSON object with at least one member, from text; none otherwise.
std::optional<JsonDocument> ParseObject(std::string_view text) {
  auto doc = JsonDocument::TryParse(text);
  // An empty object counts as a failure, the same as text that does not parse, so callers never go
  // on with a configuration that has no members.
  if (!doc || !doc->Root().IsObject() || doc->Root().Size() == 0) return std::nullopt;
  return doc;
}

void LogMembers(JsonView object) {
  for (size_t i = 0; i < object.Size(); ++i)
    Hotfix(std::string(object.MemberName(i)) + " : " + HotUpdateConfig::ValueText(object.MemberValue(i)));
}

// Version lists run from oldest to newest, so the last line is the version in force. With no list
// the fallback "0.0.0" takes its place in comparisons.
std::string LastOr(const std::vector<std::string>& lines, const std::string& fallback) {
  return lines.empty() ? fallback : lines.back();
}

}  // namespace

HotUpdateConfig& HotUpdateConfig::Instance() {
  auto& instance = Singleton();
  if (!instance) {
    // The pointer is stored before Init runs, so a call to Instance() from within Init gets this
    // object and does not start a second one. Plain `new` is used because the constructor is
    // private and std::make_unique could not reach it.
    instance.reset(new HotUpdateConfig());
    instance->Init();
  }
  return *instance;
}

void HotUpdateConfig::ResetInstance() {
  Singleton().reset();
  WebRequest::SetTrustedCertificates({});
}
CORVID_PROCESS_RESET(HotUpdateConfig, &HotUpdateConfig::ResetInstance);

std::string HotUpdateConfig::ValueText(JsonView value) {
  // A JSON null reads like a missing member, so a caller's test for an empty string covers both. A
  // number 5 becomes "5" and a nested object becomes its JSON text, which can be parsed again.
  if (!value.Valid() || value.IsNull()) return {};
  if (value.IsString()) return std::string(value.GetString());
  return value.ToString();
}

// --- derived values ---

std::string HotUpdateConfig::PersistentVersionFilePath() const {
  return PathUtil::Combine(Application::PersistentDataPath(), VERSION_FILE_NAME);
}
std::string HotUpdateConfig::LastPersistentVersion() const { return LastOr(VersionPersistentArr, EMPTY_VERSION); }
std::string HotUpdateConfig::LastStreamingVersion() const { return LastOr(VersionStreamingArr, EMPTY_VERSION); }
std::string HotUpdateConfig::CurVersion() const { return LastOr(LocalVersionArr, EMPTY_VERSION); }
// ValueText turns a JSON true and the string "true" into the same text, so the server may send
// either. A missing key or a configuration that failed to load gives "", which counts as not under
// maintenance.
bool HotUpdateConfig::IsMaintaining() { return TryGetRemoteStartupCfg("is_maintaining") == "true"; }
std::string HotUpdateConfig::ApkName() const { return Application::ProductName() + ".apk"; }
std::string HotUpdateConfig::ApkSavePath() const {
  return PathUtil::Combine(Application::PersistentDataPath(), ApkName());
}

// --- local files ---

void HotUpdateConfig::Init() {
  if (IsInit) return;
  Hotfix("HotUpdateConfig Init() start");
  try {
    auto package = PackageFile::Installed();
    if (!package) throw Error("no installed package");
    auto text = package->ReadStreaming("client.json");
    if (!text) throw Error("client.json not found in " + package->Path());
    Hotfix("client.json: " + *text);
    ClientCfgDic = JsonDocument::Parse(*text, "client.json");
    if (!ClientCfgDic->Root().IsObject()) {
      ClientCfgDic.reset();
      throw Error("client.json is not a JSON object");
    }
    ReadUpdatePublicKey();
    ReadFetchBounds();
    ReadTrustedCertificates(*package);
    // Optional: read directly, so that its absence logs nothing.
    UpdateReports::Instance().Configure(ValueText(ClientCfgDic->Root().Find("update_report_url")));
    const std::string domain = ValueText(TryGetClientCfg("domain_name"));
    Log::Info("初始化热更配置: domain_name： " + domain);
    Hotfix("初始化热更配置: domain_name： " + domain);
    InitVersionArr();
  } catch (const StartupError& e) {
    ClientCfgDic.reset();
    Log::Error(std::string("初始化热更配置异常：") + e.what());
    StartupStatus::Fail(e.what());
  } catch (const std::exception& e) {
    Log::Error(std::string("初始化热更配置异常：") + e.what());
  }
  IsInit = true;
  Hotfix("HotUpdateConfig Init() end");
}

void HotUpdateConfig::ReadUpdatePublicKey() {
  UpdatePublicKey.reset();
  UpdatePublicKeys.clear();
  UpdateKeyThreshold = 1;
  const auto parse = [](std::string_view member, JsonView v) {
    std::optional<UpdateSignature::PublicKey> key;
    if (v.IsString()) key = UpdateSignature::ParsePublicKey(v.GetString());
    if (!key)
      throw StartupError("client.json: " + std::string(member) +
                         " is not an Ed25519 public key (Base64 of 32 bytes or 64 hexadecimal digits): " + v.ToString());
    return *key;
  };
  const auto add = [&](const UpdateSignature::PublicKey& key) {
    if (std::find(UpdatePublicKeys.begin(), UpdatePublicKeys.end(), key) == UpdatePublicKeys.end())
      UpdatePublicKeys.push_back(key);
  };
  if (const JsonView v = ClientCfgDic->Root().Find("update_public_key"); v.Valid()) {
    UpdatePublicKey = parse("update_public_key", v);
    add(*UpdatePublicKey);
    Hotfix("update_public_key: " + UpdateSignature::EncodePublicKey(*UpdatePublicKey));
  }
  if (const JsonView list = ClientCfgDic->Root().Find("update_public_keys"); list.Valid()) {
    if (!list.IsArray() || list.Size() == 0)
      throw StartupError("client.json: update_public_keys is not a non-empty list of public keys: " + list.ToString());
    for (size_t i = 0; i < list.Size(); ++i) add(parse("update_public_keys", list[i]));
  }
  if (const JsonView t = ClientCfgDic->Root().Find("update_key_threshold"); t.Valid()) {
    if (!t.IsInt() || t.GetInt() < 1 || t.GetInt() > static_cast<int>(UpdatePublicKeys.size()))
      throw StartupError("client.json: update_key_threshold is not between 1 and the number of update keys (" +
                         std::to_string(UpdatePublicKeys.size()) + "): " + t.ToString());
    UpdateKeyThreshold = t.GetInt();
  }
  if (!UpdatePublicKeys.empty())
    Hotfix("update keys: " + std::to_string(UpdatePublicKeys.size()) + ", threshold " + std::to_string(UpdateKeyThreshold));
}

void HotUpdateConfig::ReadFetchBounds() {
  const JsonView root = ClientCfgDic->Root();
  const auto positive = [&](const char* member, auto& target) {
    const JsonView v = root.Find(member);
    if (!v.Valid()) return;
    if (!v.IsNumber() || v.GetDouble() <= 0)
      throw StartupError(std::string("client.json: ") + member + " is not a positive number: " + v.ToString());
    target = static_cast<std::remove_reference_t<decltype(target)>>(v.GetDouble());
  };
  positive("update_progress_deadline_seconds", UpdateProgressDeadlineSeconds);
  positive("update_min_bytes_per_second", UpdateMinBytesPerSecond);
  positive("update_metadata_max_bytes", UpdateMetadataMaxBytes);
}

void HotUpdateConfig::ReadTrustedCertificates(const PackageFile& package) {
  WebRequest::SetTrustedCertificates({});
  const JsonView v = ClientCfgDic->Root().Find("ca_file");
  if (!v.Valid()) return;
  const std::string name = v.IsString() ? std::string(v.GetString()) : v.ToString();
  auto pem = v.IsString() ? package.ReadStreaming(name) : std::nullopt;
  if (!pem) throw StartupError("client.json: ca_file " + name + " is not a file of the package");
  if (pem->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    throw StartupError("client.json: ca_file " + name + " holds no PEM certificate");
  WebRequest::SetTrustedCertificates(std::move(*pem));
  Hotfix("ca_file: " + name);
}

// Reads both version lists and picks the one whose last entry is newer, taking the whole list and
// not just that entry. With 1.2.0 in the package and 1.3.0 downloaded, the downloaded list is
// used. If neither exists, both sides compare as "0.0.0" and the result is an empty list. DoUpdate
// calls this again after writing a new version file, so it must work more than once on the same
// instance.
bool HotUpdateConfig::InitVersionArr() {
  const std::string persistent = PersistentVersionFilePath();
  // With an error code, a path that cannot be examined reads as absent and the package's list is
  // used; nothing is thrown.
  std::error_code ec;
  VersionPersistentArr = std::filesystem::exists(persistent, ec)
                             ? ClientUtil::SplitVersionLines(ClientUtil::ReadFile(persistent))
                             : std::vector<std::string>();
  VersionStreamingArr.clear();
  if (auto package = PackageFile::Installed()) {
    if (auto text = package->ReadStreaming(VERSION_FILE_NAME)) VersionStreamingArr = ClientUtil::SplitVersionLines(*text);
  }
  // The package wins a tie: a fresh install at least as new as the
  // downloaded state replaces it.
  LocalVersionArr = CompareVersion(LastStreamingVersion(), LastPersistentVersion()) >= 0 ? VersionStreamingArr
                                                                                          : VersionPersistentArr;
  return true;
}

int HotUpdateConfig::CompareVersion(std::string_view v1, std::string_view v2) {
  return ClientUtil::CompareVersion(v1, v2);
}

// --- lookups ---

JsonView HotUpdateConfig::TryGetClientCfg(std::string_view key) {
  if (!ClientCfgDic) {
    Log::Error("尝试获取客户端配置（client.json）失败！未初始化！！ key:" + std::string(key));
    return {};
  }
  JsonView v = ClientCfgDic->Root().Find(key);
  if (!v) Log::Error("找不到客户端配置（client.json）中 key:" + std::string(key));
  return v;
}

// `log` is false where a miss is expected, as when InitRemoteCfg tries the client label before
// "default".
std::string HotUpdateConfig::TryGetRemoteCfg(std::string_view key, bool log) {
  if (!RemoteCfgDic) {
    if (log) Log::Error("尝试获远端配置失败！未初始化！！ key:" + std::string(key));
    return {};
  }
  JsonView v = RemoteCfgDic->Root().Find(key);
  if (!v) {
    if (log) Log::Error("找不到远端配置中 key:" + std::string(key));
    return {};
  }
  return ValueText(v);
}

std::string HotUpdateConfig::TryGetRemoteStartupCfg(std::string_view key) {
  // Loads at most once from here: InitRemoteCfg sets the flag even when it fails, so later lookups
  // return "" without blocking on the network again. A fresh attempt needs a direct call to
  // InitRemoteCfg.
  if (!IsRemoteCfgInit) InitRemoteCfg();
  if (!RemoteStartupCfgDic) {
    Log::Error("尝试获远端配置失败！未初始化！！ key:" + std::string(key));
    return {};
  }
  JsonView v = RemoteStartupCfgDic->Root().Find(key);
  if (!v) {
    Log::Error("找不到远端配置中 key:" + std::string(key));
    return {};
  }
  return ValueText(v);
}

std::string HotUpdateConfig::GetChannelNumber() { return ValueText(TryGetClientCfg("default_channel_no")); }

// --- remote configuration ---

namespace {

// One attempt at a remote JSON file, from its existence test and its fetch.
enum class Attempt { Done, Again, GiveUp };

Attempt TakeRemoteJson(const WebResponse& head, const WebResponse& get, const std::string& url, bool isSigned,
                       std::optional<JsonDocument>& out) {
  if (!head.Ok()) {
    Log::Warning("读取远程配置文件失败：[" + url + "]");
    return Attempt::Again;
  }
  Hotfix(url);
  const std::string& text = get.Ok() ? get.body : std::string();
  // Past its bound: it will be no shorter when asked again.
  if (UpdateFetch::TooLarge(url, get)) return Attempt::GiveUp;
  if (text.empty()) {
    Log::Warning("读取远程配置文件超时：[" + url + "]");
    return Attempt::Again;
  }
  // A file refused for its signature is not asked for again either.
  if (isSigned && !SignedContent::VerifyText(text, url)) return Attempt::GiveUp;
  out = ParseObject(text);
  if (!out) {
    // A malformed file will not improve by asking again.
    Log::Warning("读取远程配置文件格式化失败：[" + url + "]\n内容：[" + text + "]");
    return Attempt::GiveUp;
  }
  return Attempt::Done;
}

WebRequestOptions HeadOf(const std::string& url, float timeout) {
  return UpdateFetch::Options(url, 0, timeout, WebMethod::Head);
}

}  // namespace

std::optional<JsonDocument> HotUpdateConfig::LoadRemoteJson(const std::string& url, int tryTimes,
                                                             float existsTimeout, bool isSigned) {
  // With a key, a file the metadata does not list is not asked for at all.
  const auto bound = UpdateFetch::BoundFor(url, UpdateFetch::kTextCap);
  if (!bound) return std::nullopt;
  for (int attempt = 0; attempt < tryTimes; ++attempt) {
    const WebResponse head = UpdateFetch::SendNow(HeadOf(url, existsTimeout));
    const WebResponse get = head.Ok() ? UpdateFetch::SendNow(UpdateFetch::Options(url, *bound, 5)) : WebResponse();
    std::optional<JsonDocument> doc;
    const Attempt a = TakeRemoteJson(head, get, url, isSigned, doc);
    if (a == Attempt::Done) return doc;
    if (a == Attempt::GiveUp) return std::nullopt;
  }
  return std::nullopt;
}

Routine HotUpdateConfig::LoadRemoteJsonInCo(std::string url, int tryTimes, float existsTimeout, bool isSigned,
                                            std::optional<JsonDocument>* out) {
  out->reset();
  const auto bound = UpdateFetch::BoundFor(url, UpdateFetch::kTextCap);
  if (!bound) co_return;
  for (int attempt = 0; attempt < tryTimes; ++attempt) {
    auto head = WebRequest::SendAsync(HeadOf(url, existsTimeout));
    co_await head;
    std::shared_ptr<WebRequestOperation> get;
    if (head->Response().Ok()) {
      get = WebRequest::SendAsync(UpdateFetch::Options(url, *bound, 5));
      co_await get;
    }
    const Attempt a = TakeRemoteJson(head->Response(), get ? get->Response() : WebResponse(), url, isSigned, *out);
    if (a != Attempt::Again) co_return;
  }
}

std::optional<JsonDocument> HotUpdateConfig::LoadRemoteBaseCfg(const std::string& url, int tryTimes) {
  return LoadRemoteJson(url, tryTimes, 3, true);
}

std::optional<JsonDocument> HotUpdateConfig::LoadRemoteModulesCfg(const std::string& url, int tryTimes) {
  return TakeModulesCfg(LoadRemoteJson(url, tryTimes, 5, true), url);
}

std::optional<JsonDocument> HotUpdateConfig::TakeModulesCfg(std::optional<JsonDocument> doc, const std::string& url) {
  if (!doc) return doc;
  Hotfix("LoadRemoteModulesCfg: " + doc->Root().ToString());
  RemoteModulesInfo.emplace();
  const JsonView modules_value = doc->Root().Find("modules");
  std::optional<JsonDocument> modules_text;
  JsonView modules = modules_value;
  if (modules_value.IsString()) {  // the object may come as its text
    modules_text = JsonDocument::TryParse(modules_value.GetString());
    modules = modules_text ? modules_text->Root() : JsonView();
  }
  if (!modules.IsObject()) {
    Log::Warning("远端模块配置中没有 modules：[" + url + "]");
    return doc;
  }
  for (size_t i = 0; i < modules.Size(); ++i) {
    const std::string name(modules.MemberName(i));
    auto info = JsonDocument::TryParse(ValueText(modules.MemberValue(i)));
    std::map<std::string, std::string> values;
    if (info && info->Root().IsObject()) {
      const JsonView o = info->Root();
      for (size_t k = 0; k < o.Size(); ++k) values[std::string(o.MemberName(k))] = ValueText(o.MemberValue(k));
    } else {
      Log::Warning("远端模块配置格式错误：" + name);
    }
    (*RemoteModulesInfo)[name] = values;
    Hotfix(name + " : " + ValueText(modules.MemberValue(i)));
  }
  return doc;
}

std::string HotUpdateConfig::BeginRemoteCfg() {
  IsRemoteCfgInit = true;
  // A reload starts from nothing: a failure part-way must not leave the
  // previous server's configuration looking like the current one.
  RemoteCfgDic.reset();
  RemoteStartupCfgDic.reset();
  RemoteModulesCfgDic.reset();
  RemoteModulesInfo.reset();
  MAIN_CDN.clear();
  DownloadPatchUrlList.clear();
  const std::string domain = ValueText(TryGetClientCfg("domain_name"));
  const std::string label = ValueText(TryGetClientCfg("client_label"));
  const std::string channel = GetChannelNumber();
  const std::string url = domain + "/" + channel + "_config.dis";
  Hotfix("domain_name = " + domain);
  Hotfix("client_label = " + label);
  Hotfix("default_channel_no = " + channel);
  Hotfix("remoteConfigUrl = " + url);
  return url;
}

std::string HotUpdateConfig::TakeBaseCfg(std::optional<JsonDocument> base) {
  if (!base) {
    Hotfix("HotUpdatConfig InitRemoteCfg() RemoteCfgDic == null");
    return {};
  }
  RemoteCfgDic = std::move(base);
  LogMembers(RemoteCfgDic->Root());
  const std::string label = ValueText(TryGetClientCfg("client_label"));
  std::string chosen = TryGetRemoteCfg(label, false);
  if (chosen.empty()) {
    Hotfix("找不到 " + label + " 尝试读取 default");
    chosen = TryGetRemoteCfg("default", false);
    if (chosen.empty()) return {};
  }
  auto startup = ParseObject(chosen);
  if (!startup) {
    Log::Warning("远端启动配置格式化失败：[" + chosen + "]");
    return {};
  }
  RemoteStartupCfgDic = std::move(startup);
  LogMembers(RemoteStartupCfgDic->Root());
  return chosen;
}

bool HotUpdateConfig::FinishRemoteCfg(const std::string& url, const std::string& chosen) {
  const auto startup_text = [&](std::string_view key) { return ValueText(RemoteStartupCfgDic->Root().Find(key)); };
  // Thresholds that are not 32-bit decimal integers keep their defaults.
  const auto apply_size = [&](std::string_view key, int64_t& target) {
    const std::string text = Trim(startup_text(key));
    if (text.empty()) return;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
      Log::Warning("远端配置 " + std::string(key) + " 不是整数：" + text);
      return;
    }
    target = value;
  };
  apply_size("wifi_auto_download_size", WIFI_AUTO_DOWNLOAD_SIZE);
  apply_size("nowifi_auto_download_size", NOWIFI_AUTO_DOWNLOAD_SIZE);
  if (const std::string store = startup_text("googleplay_download_url"); !store.empty()) GooglePlay_Download_URL = store;
  Log::Info("GooglePlay_Download_URL = " + GooglePlay_Download_URL);
  Log::Info("WIFI_AUTO_DOWNLOAD_SIZE = " + std::to_string(WIFI_AUTO_DOWNLOAD_SIZE));
  Log::Info("NOWIFI_AUTO_DOWNLOAD_SIZE = " + std::to_string(NOWIFI_AUTO_DOWNLOAD_SIZE));

  DownloadPatchUrlList.clear();
  MAIN_CDN = startup_text("download_patch_dir");
  if (MAIN_CDN.empty()) {
    Log::Error("找不到Patch主下载地址！！download_patch_dir");
    return false;
  }
  DownloadPatchUrlList.push_back(MAIN_CDN);
  if (const std::string more = startup_text("download_patch_dirs"); !more.empty()) {
    auto list = JsonDocument::TryParse(more);
    if (list && list->Root().IsArray()) {
      for (size_t i = 0; i < list->Root().Size(); ++i)
        if (list->Root()[i].IsString()) DownloadPatchUrlList.emplace_back(list->Root()[i].GetString());
    } else {
      Log::Warning("download_patch_dirs 不是地址数组：" + more);
    }
  }
  Log::Info("初始化热更配置: remoteConfigUrl： " + url + ", remoteCfg: " + chosen);
  return true;
}

bool HotUpdateConfig::InitRemoteCfg() {
  const std::string url = BeginRemoteCfg();
  // With a key the release metadata comes first; a script's synchronous
  // call reads it here when this attempt has none yet.
  if (SignedContent::Required() && !Release && ReleaseTrust::LoadNow() != ReleaseTrust::Outcome::Trusted) {
    Hotfix("HotUpdatConfig InitRemoteCfg() RemoteCfgDic == null");
    return false;
  }
  const std::string chosen = TakeBaseCfg(LoadRemoteBaseCfg(url, 3));
  if (chosen.empty()) return false;
  if (const std::string modules = ValueText(RemoteStartupCfgDic->Root().Find("module_file")); !modules.empty()) {
    RemoteModulesCfgDic = LoadRemoteModulesCfg(modules, 3);
    if (!RemoteModulesCfgDic) RemoteModulesInfo.reset();
  }
  return FinishRemoteCfg(url, chosen);
}

Routine HotUpdateConfig::InitRemoteCfgInCo(std::function<void(bool ok)> callback) {
  const std::string url = BeginRemoteCfg();
  std::optional<JsonDocument> base;
  co_await LoadRemoteJsonInCo(url, 3, 3, true, &base);
  const std::string chosen = TakeBaseCfg(std::move(base));
  if (chosen.empty()) {
    if (callback) callback(false);
    co_return;
  }
  if (const std::string modules = ValueText(RemoteStartupCfgDic->Root().Find("module_file")); !modules.empty()) {
    std::optional<JsonDocument> doc;
    co_await LoadRemoteJsonInCo(modules, 3, 5, true, &doc);
    RemoteModulesCfgDic = TakeModulesCfg(std::move(doc), modules);
    if (!RemoteModulesCfgDic) RemoteModulesInfo.reset();
  }
  const bool ok = FinishRemoteCfg(url, chosen);
  if (callback) callback(ok);
}

// --- version list and addresses ---

std::string HotUpdateConfig::GetRemoteVerstionURL() {
  const std::string url = TryGetRemoteStartupCfg("download_version_url");
  if (url.empty()) Log::Error("获取远端版本URL失败！！download_version_url ");
  return url;
}

bool HotUpdateConfig::TakeRemoteVersionList(const std::string& url, const WebResponse& response) {
  const std::string text = response.Ok() ? response.body : std::string();
  Hotfix("InitRemoteVersionList url: " + url + " text: " + text);
  if (text.empty()) {
    UpdateFetch::TooLarge(url, response);
    Log::Error("找不到远端版本列表信息！ versionURL:【" + url + "】");
    return false;
  }
  if (!SignedContent::VerifyText(text, url)) return false;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Lines empty once trimmed ("\r" of Windows line ends) are dropped too.
    std::string line = Trim(std::string_view(text).substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  // The list must say what the signed release says, line for line.
  if (Release && lines != Release->versions) {
    LastSignatureFailure = SignedContent::NameOf(url);
    Log::Error(std::string(SignedContent::kFailurePrefix) + LastSignatureFailure +
               " (the version list is not the one the release metadata lists, " + url + ")");
    return false;
  }
  RemoteVersionText = text;
  RemoteVersionArr = std::move(lines);
  if (RemoteVersionArr.empty()) {
    Log::Error("远端版本列表格式化错误！ text:\n【" + text + "】");
    return false;
  }
  return true;
}

bool HotUpdateConfig::InitRemoteVersionList() {
  const std::string url = GetRemoteVerstionURL();
  if (url.empty()) return false;
  const auto bound = UpdateFetch::BoundFor(url, UpdateFetch::kTextCap);
  if (!bound) return false;
  return TakeRemoteVersionList(url, UpdateFetch::SendNow(UpdateFetch::Options(url, *bound, 5)));
}

Routine HotUpdateConfig::InitRemoteVersionListInCo(std::function<void(bool ok)> callback) {
  const std::string url = GetRemoteVerstionURL();
  const auto bound = url.empty() ? std::nullopt : UpdateFetch::BoundFor(url, UpdateFetch::kTextCap);
  if (!bound) {
    if (callback) callback(false);
    co_return;
  }
  auto op = WebRequest::SendAsync(UpdateFetch::Options(url, *bound, 5));
  co_await op;
  const bool ok = TakeRemoteVersionList(url, op->Response());
  if (callback) callback(ok);
}

std::string HotUpdateConfig::GetDownloadPatchUrlDir(int index) const {
  if (index < 0 || DownloadPatchUrlList.empty()) return {};
  // The index wraps round, so a caller can keep adding one after each failure: with 3 addresses,
  // index 4 gives the second one.
  return DownloadPatchUrlList[static_cast<size_t>(index) % DownloadPatchUrlList.size()];
}

int64_t HotUpdateConfig::TakeFileSize(const std::string& url, const WebResponse& r) {
  const auto length = r.ContentLength();
  if (!r.Ok() || !length) {
    const std::string why = r.error != WebError::None ? r.error_text
                            : !r.Ok()                 ? "HTTP " + std::to_string(r.status)
                                                      : "no Content-Length";
    Log::Error("网络请求失败" + url + "\n" + why);
    return -1;
  }
  return static_cast<int64_t>(*length);
}

int64_t HotUpdateConfig::GetFileSizeWithUrl(const std::string& url) {
  return TakeFileSize(url, UpdateFetch::SendNow(UpdateFetch::Options(url, 0, 5, WebMethod::Head)));
}

Routine HotUpdateConfig::GetFileSizeWithUrlInCo(std::string url, int64_t* size) {
  auto op = WebRequest::SendAsync(UpdateFetch::Options(url, 0, 5, WebMethod::Head));
  co_await op;
  *size = TakeFileSize(url, op->Response());
}

int64_t HotUpdateConfig::GetFileLength(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

std::string HotUpdateConfig::GetDownloadApkURL() {
  // "web_download_urls" maps application identifiers to addresses, with "default" for the rest.
  // The single "web_download_url" is used only when the map is absent or empty; a malformed map
  // gives "" and does not fall back to it.
  const std::string urls = TryGetRemoteStartupCfg("web_download_urls");
  if (urls.empty()) return TryGetRemoteStartupCfg("web_download_url");
  auto doc = JsonDocument::TryParse(urls);
  if (!doc || !doc->Root().IsObject()) {
    Log::Warning("web_download_urls 格式错误：" + urls);
    return {};
  }
  std::string url = ValueText(doc->Root().Find(Application::Identifier()));
  if (url.empty()) url = ValueText(doc->Root().Find("default"));
  return url;
}

std::string HotUpdateConfig::GetAnnouncementMaintainInfo() {
  const std::string url = TryGetRemoteStartupCfg("announcement_file");
  if (url.empty()) return {};
  const auto bound = UpdateFetch::BoundFor(url, UpdateFetch::kTextCap);
  if (!bound || !UpdateFetch::SendNow(UpdateFetch::Options(url, 0, 5, WebMethod::Head)).Ok()) return {};
  const WebResponse r = UpdateFetch::SendNow(UpdateFetch::Options(url, *bound, 5));
  if (!r.Ok() || !SignedContent::VerifyText(r.body, url)) return {};
  return r.body;
}

}  // namespace corvid::HotUpdate
