// HotUpdateProxy: the whole-package download, for when patches cannot bring
// the installed client up to date.
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "boot/service_hooks.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_proxy.h"
#include "hotupdate/hot_update_ui_message_box.h"
#include "hotupdate/hot_update_util.h"
#include "hotupdate/signed_content.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/io/thread_pool.h"
#include "platform/io/web_request.h"

namespace corvid::HotUpdate {

namespace {

constexpr double kBytesToMiB = 9.536743e-7;

std::string T(const std::string& key) { return TranslatePreText(key); }

std::string TwoDecimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// Every `pattern` of a translated text replaced by `value`.
std::string Put(std::string text, const std::string& pattern, const std::string& value) {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
    out.append(text, from, at - from).append(value);
    from = at + pattern.size();
  }
  return out.append(text, from);
}

// The address as the browser gets it: absolute and normalised; none for an
// address that is not absolute.
std::optional<std::string> AbsoluteUrl(const std::string& url) {
  WebRequest::Initialize();
  CURLU* u = curl_url();
  std::optional<std::string> out;
  char* text = nullptr;
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK)
    out = text;
  curl_free(text);
  curl_url_cleanup(u);
  return out;
}

}  // namespace

std::string HotUpdateProxy::ApkMd5Url(const std::string& url) { return Put(url, ".apk", ".txt"); }

void HotUpdateProxy::DoDownloadApk() {
  const std::string type = HotUpdateConfig::Instance().TryGetRemoteStartupCfg("download_type");
  if (type == "all") {
    HotUpdateUIMessageBox* box = uiMessageBox.Get();
    const std::string text = T("请选择完整包的下载方式：\n 浏览器：打开web页面进行自动下载。\n 默认：游戏内自动下载并且覆盖安装。");
    if (box == nullptr) {
      Log::Error("HotUpdateProxy: there is no message box to ask: " + text);
      return;
    }
    // "浏览器" leaves the box open, so that the in-game download can still be chosen.
    box->ShowBox(T("提示"), text,
                 {{[this] { CloseGame(); }, T("取消"), true},
                  {[this] { StartDoDownloadApkFromSelf(); }, T("下载"), true},
                  {[this] { DoDownloadApkFromWeb(); }, T("浏览器"), false}});
  } else if (type == "web") {
    DoDownloadApkFromWeb();
  } else {
    StartDoDownloadApkFromSelf();
  }
}

bool HotUpdateProxy::TryGetDownloadApkURL(std::string& url) {
  url = HotUpdateConfig::Instance().GetDownloadApkURL();
  if (!url.empty()) return true;
  Log::Error("下载Apk URL获取失败！！");
  ShowCommonMessageBox(T("下载Apk URL获取失败！！"), [this] { CloseGame(); }, [this] { CloseGame(); });
  return false;
}

void HotUpdateProxy::DoDownloadApkFromWeb() {
  std::string url;
  if (!TryGetDownloadApkURL(url)) return;
  const auto absolute = AbsoluteUrl(url);
  if (!absolute) {
    Log::Error("下载Apk URL获取失败！！ " + url);
    return;
  }
  Application::OpenURL(*absolute);
  ShowLoadingTip(T("跳转至网页下载..."));
}

void HotUpdateProxy::StartDoDownloadApkFromSelf() {
  std::string url;
  if (TryGetDownloadApkURL(url)) StartRoutine(DoDownloadApkFromSelf(url));
}

namespace {
struct SizeJob {
  std::atomic<bool> done{false};
  int64_t size = -1;  // published by `done`
};
}  // namespace

Routine HotUpdateProxy::DoDownloadApkFromSelf(std::string url) {
  const std::string md5Url = ApkMd5Url(url);
  // The size request may take its whole time-out: off the main thread.
  auto job = std::make_shared<SizeJob>();
  if (!ThreadPool::Shared().Submit([job, url] {
        job->size = HotUpdateConfig::GetFileSizeWithUrl(url);
        job->done.store(true, std::memory_order_release);
      })) {
    job->size = HotUpdateConfig::GetFileSizeWithUrl(url);
    job->done = true;
  }
  auto sized = [job] { return job->done.load(std::memory_order_acquire); };
  WaitUntil known(sized);
  co_await known;
  const int64_t size = job->size;
  Log::Info("开始下载APK url:[" + url + "] 大小：" + TwoDecimals(static_cast<double>(size) * kBytesToMiB) + " MB");

  const std::string savePath = HotUpdateConfig::Instance().ApkSavePath();
  bool ok = false;
  int code = 0;
  std::function<void(bool, int)> onDone = [&](bool success, int errorCode) {
    ok = success;
    code = errorCode;
  };
  std::function<void(float)> onProgress = [this, size](float fraction) { RefreshDownloadApkInfo(fraction, size); };
  co_await HotUpdateUtil::DownloadSingleFile(url, savePath, md5Url, std::move(onDone), std::move(onProgress));
  // Nothing reaches the installer unless it is the package the release
  // metadata lists (when the client carries keys); a refused package goes
  // like a checksum mismatch.
  if (ok) {
    if (HotUpdateUtil::InstallAPK(savePath)) Log::Info("安装APK成功");
    else ShowErrorInfo(T("安装APK失败！!"));
    co_return;
  }
  if (code == SignedContent::kSignatureRefused) {
    std::error_code ec;
    std::filesystem::remove(savePath, ec);
    _isCanRetry = true;
    ShowErrorInfo(SignedContent::FailureText());
    co_return;
  }
  // A network error keeps the partial package for the next attempt to resume.
  if (!IsNetworkError(code)) {
    std::error_code ec;
    std::filesystem::remove(savePath, ec);
  }
  _isCanRetry = true;
  ShowErrorInfo(T("下载APK失败！!错误码：") + std::to_string(code));
}

void HotUpdateProxy::RefreshDownloadApkInfo(float value, int64_t total) {
  const double mib = static_cast<double>(total) * kBytesToMiB;
  std::string tip = T("下载进度：[{0:F2}MB / {1:F2}MB]");
  tip = Put(Put(tip, "{0:F2}", TwoDecimals(mib * value)), "{1:F2}", TwoDecimals(mib));
  ShowLoadingTip(tip);
  ShowLoadingProgress(value);
}

}  // namespace corvid::HotUpdate
