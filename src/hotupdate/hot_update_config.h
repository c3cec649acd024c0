#pragma once
// HotUpdate::HotUpdateConfig: everything the update knows before it
// downloads: "client.json" of the installed package, the remote base and
// startup configuration, the remote modules file, the local and remote
// version lists, the download-size thresholds and the patch base addresses
// with their fallbacks. Also how versions compare.
//
// A singleton for the main thread; `Instance()` creates it and runs Init()
// on first access. The network calls block the calling thread (with their
// time-outs), as the update flow's checks expect.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotupdate/release_metadata.h"
#include "hotupdate/update_signature.h"
#include "platform/core/routine.h"
#include "platform/data/json_document.h"
#include "platform/io/web_request.h"

namespace corvid {
class PackageFile;
}

namespace corvid::HotUpdate {

class HotUpdateConfig {
 public:
  static HotUpdateConfig& Instance();
  // Drops the singleton so that the next Instance() starts afresh (tests, and
  // a host that switches games).
  static void ResetInstance();

  const std::string VERSION_FILE_NAME = "version.txt";
  const std::string EMPTY_VERSION = "0.0.0";
  int64_t AUTO_DOWNLOAD_SIZE = 524288;
  int64_t WIFI_AUTO_DOWNLOAD_SIZE = 2097152;
  int64_t NOWIFI_AUTO_DOWNLOAD_SIZE = 524288;
  std::string GooglePlay_Download_URL;
  std::string MAIN_CDN;
  bool IsInit = false;
  bool IsRemoteCfgInit = false;

  // Parsed files; none until loaded. Each is a JSON object.
  std::optional<JsonDocument> ClientCfgDic;
  std::optional<JsonDocument> RemoteCfgDic;
  std::optional<JsonDocument> RemoteStartupCfgDic;
  std::optional<JsonDocument> RemoteModulesCfgDic;
  // Per module: its string members.
  std::optional<std::map<std::string, std::map<std::string, std::string>>> RemoteModulesInfo;
  // Version lists, oldest first (empty when absent).
  std::vector<std::string> VersionPersistentArr;
  std::vector<std::string> VersionStreamingArr;
  std::vector<std::string> LocalVersionArr;
  std::vector<std::string> RemoteVersionArr;
  std::optional<std::string> RemoteVersionText;  // exactly as downloaded
  std::vector<std::string> DownloadPatchUrlList;  // main address first

  // `update_public_key` of "client.json": with it, nothing unsigned or badly
  // signed is accepted (SignedContent). A member that does not parse fails
  // the start-up (a client meant to check must never quietly stop checking)
  // and leaves ClientCfgDic empty, so no update can go on.
  std::optional<UpdateSignature::PublicKey> UpdatePublicKey;
  // Every key the client trusts at first: `update_public_key` and the list
  // `update_public_keys`; `update_key_threshold` of them (default 1) must
  // sign a release. Non-empty means release metadata is required.
  std::vector<UpdateSignature::PublicKey> UpdatePublicKeys;
  int UpdateKeyThreshold = 1;
  // The deadlines of every update fetch: less than this many bytes a second
  // over the window (no byte at all included) is a network error.
  double UpdateProgressDeadlineSeconds = 10;
  long UpdateMinBytesPerSecond = 1024;
  // The bound of the metadata file (`update_metadata_max_bytes`).
  uint64_t UpdateMetadataMaxBytes = 16u << 20;
  // The metadata this attempt verified (ReleaseTrust); none before, or
  // without a key.
  std::optional<ReleaseMetadata> Release;
  // The name of metadata refused as expired in this attempt ("" none).
  std::string ReleaseExpiredName;
  // The file name of the last content refused for its signature ("" none);
  // the update flow shows "签名校验失败：" + this name.
  std::string LastSignatureFailure;

  // Derived values.
  std::string PersistentVersionFilePath() const;
  bool IsExistPersistentVersion() const { return !VersionPersistentArr.empty(); }
  bool IsExistStreamingVersion() const { return !VersionStreamingArr.empty(); }
  std::string LastPersistentVersion() const;
  std::string LastStreamingVersion() const;
  std::string CurVersion() const;
  bool IsMaintaining();
  std::string ApkName() const;
  std::string ApkSavePath() const;

  void Init();
  bool InitVersionArr();
  bool InitRemoteCfg();
  // The same without holding the frame: every request is awaited.
  Routine InitRemoteCfgInCo(std::function<void(bool ok)> callback);

  // A member of "client.json"; invalid (and an error logged) when missing.
  JsonView TryGetClientCfg(std::string_view key);
  // The text of a member of the base configuration, or "".
  std::string TryGetRemoteCfg(std::string_view key, bool log);
  // The text of a startup key, or "" (loads the remote configuration once).
  std::string TryGetRemoteStartupCfg(std::string_view key);
  std::string GetChannelNumber();

  // -1, 0 or 1; versions of different part counts throw VersionCompareError.
  static int CompareVersion(std::string_view v1, std::string_view v2);

  std::string GetRemoteVerstionURL();
  bool InitRemoteVersionList();
  Routine InitRemoteVersionListInCo(std::function<void(bool ok)> callback);
  std::string GetDownloadPatchUrlDir(int index) const;
  static std::string GetSystemPath() { return "android"; }
  // Content length from a HEAD request (5 s); -1 on failure (logged).
  static int64_t GetFileSizeWithUrl(const std::string& url);
  // The same awaited; `*size` is set before the routine ends.
  static Routine GetFileSizeWithUrlInCo(std::string url, int64_t* size);
  // Size of a local file; 0 when it does not exist.
  static int64_t GetFileLength(const std::string& path);
  std::string GetDownloadApkURL();
  std::string GetAnnouncementMaintainInfo();

  // Up to `tryTimes` attempts; none when no attempt gave a JSON object.
  std::optional<JsonDocument> LoadRemoteBaseCfg(const std::string& url, int tryTimes);
  std::optional<JsonDocument> LoadRemoteModulesCfg(const std::string& url, int tryTimes);

  // The text of a JSON value as the configuration reads it: a string's
  // content, otherwise its JSON text; "" for a missing value.
  static std::string ValueText(JsonView value);

 private:
  HotUpdateConfig() = default;
  // Parses `update_public_key`, `update_public_keys`, `update_key_threshold`
  // and the fetch bounds; throws StartupError naming the member.
  void ReadUpdatePublicKey();
  void ReadFetchBounds();
  // Trusts, for every HTTPS request, the authorities of the PEM file that
  // `ca_file` names in the package (a streaming-assets path); without the
  // member, the system's. Throws StartupError naming the member.
  void ReadTrustedCertificates(const PackageFile& package);
  // Loads one remote JSON file (existence test, then fetch) with retries.
  // `isSigned`: the text must carry a valid signature when a key is set.
  std::optional<JsonDocument> LoadRemoteJson(const std::string& url, int tryTimes, float existsTimeout,
                                             bool isSigned);
  Routine LoadRemoteJsonInCo(std::string url, int tryTimes, float existsTimeout, bool isSigned,
                             std::optional<JsonDocument>* out);
  // The steps of InitRemoteCfg around its fetches: the address, the chosen
  // startup member's text ("" on failure), the thresholds and addresses.
  std::string BeginRemoteCfg();
  std::string TakeBaseCfg(std::optional<JsonDocument> base);
  std::optional<JsonDocument> TakeModulesCfg(std::optional<JsonDocument> doc, const std::string& url);
  bool FinishRemoteCfg(const std::string& url, const std::string& chosen);
  bool TakeRemoteVersionList(const std::string& url, const WebResponse& response);
  static int64_t TakeFileSize(const std::string& url, const WebResponse& response);
};

}  // namespace corvid::HotUpdate
