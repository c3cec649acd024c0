#include "hotupdate/update_reports.h"

#include <sodium.h>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>

#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/data/json_document.h"
#include "platform/io/preferences.h"
#include "platform/io/thread_pool.h"
#include "platform/io/web_request.h"

namespace corvid::HotUpdate {

namespace {

constexpr const char* kDeviceKey = "corvid.device_id";

void WriteReport(JsonWriter& w, const UpdateReport& r) {
  w.StartObject().Key("kind").String(r.kind).Key("version").String(r.version);
  if (!r.from.empty()) w.Key("from").String(r.from);
  if (r.kind == "succeeded") w.Key("bytes").Int(r.bytes).Key("seconds").Double(r.seconds);
  if (!r.code.empty()) w.Key("code").String(r.code);
  if (!r.step.empty()) w.Key("step").String(r.step);
  w.Key("time").Int(r.time);
  if (!r.id.empty()) w.Key("id").String(r.id);
  w.EndObject();
}

// 16 random bytes as 32 lower-case hexadecimal digits.
std::string RandomHex() {
  if (sodium_init() < 0) return std::string();
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::string Text(JsonView object, const char* key) {
  const JsonView v = object.Find(key);
  return v.IsString() ? std::string(v.GetString()) : std::string();
}

}  // namespace

struct UpdateReports::Impl {
  mutable std::mutex mutex;
  std::condition_variable idle;
  std::string url;
  std::string device;
  std::deque<UpdateReport> pending;
  bool sending = false;
  // Store writes run on the pool; only the newest one writes, so a slow
  // worker can never put an older list back over a newer one.
  uint64_t generation = 0;
  uint64_t written = 0;
  // Held from a write's look at `generation` until its list is stored: on
  // two workers, an older list taken before a newer one could otherwise be
  // stored after it, and the newest reports be gone at the next start.
  std::mutex store_mutex;

  std::string BodyLocked(size_t count) const {
    JsonWriter w;
    w.StartObject().Key("device").String(device).Key("reports").StartArray();
    for (size_t i = 0; i < count; ++i) WriteReport(w, pending[i]);
    w.EndArray().EndObject();
    return w.Take();
  }

  void PersistLocked(const std::shared_ptr<Impl>& self) {
    const uint64_t mine = ++generation;
    const bool queued = ThreadPool::Shared().Submit([self, mine] {
      std::lock_guard<std::mutex> storing(self->store_mutex);
      std::string text;
      {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (mine != self->generation) return;  // a newer write follows
        JsonWriter w;
        w.StartArray();
        for (const auto& r : self->pending) WriteReport(w, r);
        w.EndArray();
        text = w.Take();
      }
      Preferences::Default().SetString(kStoreKey, text);
      std::lock_guard<std::mutex> lock(self->mutex);
      self->written = std::max(self->written, mine);
      self->idle.notify_all();
    });
    if (!queued) written = mine;  // the pool is gone: the process is ending
  }
};

UpdateReports::UpdateReports() : impl_(std::make_shared<Impl>()) {}

UpdateReports& UpdateReports::Instance() {
  static UpdateReports reports;
  return reports;
}

void UpdateReports::Configure(std::string url) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->url = std::move(url);
    if (impl_->url.empty()) return;
    impl_->device = DeviceId();
    impl_->pending.clear();
    const std::string kept = Preferences::Default().GetString(kStoreKey);
    if (auto doc = JsonDocument::TryParse(kept); doc && doc->Root().IsArray()) {
      const JsonView all = doc->Root();
      for (size_t i = 0; i < all.Size(); ++i) {
        const JsonView r = all[i];
        UpdateReport report{Text(r, "kind"), Text(r, "version"), Text(r, "from"), 0, 0,
                            Text(r, "code"), Text(r, "step"), 0};
        if (const JsonView b = r.Find("bytes"); b.IsInt64()) report.bytes = b.GetInt64();
        if (const JsonView s = r.Find("seconds"); s.IsNumber()) report.seconds = s.GetDouble();
        if (const JsonView t = r.Find("time"); t.IsInt64()) report.time = t.GetInt64();
        report.id = Text(r, "id");
        if (!report.kind.empty() && !report.version.empty()) impl_->pending.push_back(std::move(report));
      }
      while (impl_->pending.size() > kMaxKept) impl_->pending.pop_front();
    }
  }
  Send();
}

bool UpdateReports::Enabled() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return !impl_->url.empty();
}

void UpdateReports::Record(UpdateReport report) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->url.empty()) return;
    if (report.time == 0) report.time = static_cast<int64_t>(std::time(nullptr));
    if (report.id.empty()) report.id = RandomHex();
    impl_->pending.push_back(std::move(report));
    if (impl_->pending.size() > kMaxKept) impl_->pending.pop_front();
    impl_->PersistLocked(impl_);
  }
  Send();
}

size_t UpdateReports::Pending() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->pending.size();
}

void UpdateReports::Send() {
  std::shared_ptr<Impl> self = impl_;
  WebRequestOptions options;
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->url.empty() || self->sending || self->pending.empty()) return;
    count = self->pending.size();
    options.url = self->url;
    options.method = WebMethod::Post;
    options.body = self->BodyLocked(count);
    options.headers = {{"Content-Type", "application/json"}};
    options.timeout_seconds = 10;
    options.connect_timeout_seconds = 5;
    self->sending = true;
  }
  WebRequest::SendAsync(std::move(options), [self, count](const WebResponse& response) {
    std::lock_guard<std::mutex> lock(self->mutex);
    self->sending = false;
    // 400 and 413: the server will never take these; anything else may pass later.
    const bool taken = response.Ok();
    const bool refused = response.error == WebError::None && (response.status == 400 || response.status == 413);
    if (taken || refused) {
      // Records made while the post was out stay for the next one; the kept
      // list may also have dropped its oldest meanwhile.
      const size_t drop = std::min(count, self->pending.size());
      self->pending.erase(self->pending.begin(), self->pending.begin() + static_cast<std::ptrdiff_t>(drop));
      self->PersistLocked(self);
      if (refused) Log::Warning("update reports refused by " + self->url + ": HTTP " + std::to_string(response.status));
    }
    self->idle.notify_all();
  });
}

void UpdateReports::Drain() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->idle.wait_for(lock, std::chrono::seconds(15),
                       [&] { return !impl_->sending && impl_->written == impl_->generation; });
}

void UpdateReports::Reset() {
  Drain();
  // The old state lives on in any completion still holding it; this one starts empty.
  impl_ = std::make_shared<Impl>();
}

CORVID_PROCESS_RESET(update_reports, [] { UpdateReports::Instance().Reset(); });

std::string DeviceId() {
  Preferences& prefs = Preferences::Default();
  std::string id = prefs.GetString(kDeviceKey);
  const bool valid = id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (valid) return id;
  id = RandomHex();
  if (id.empty()) return std::string(32, '0');
  prefs.SetString(kDeviceKey, id);
  return id;
}

bool InRollout(std::string_view device, std::string_view version, double percent) {
  if (!(percent < 100)) return true;  // also NaN: a share that does not read is no restriction
  if (!(percent > 0)) return false;
  // Hashing the version in draws a different sample for each release.
  const std::string input = std::string(device) + "/" + std::string(version);
  unsigned char digest[8];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                     nullptr, 0);
  uint64_t bucket = 0;
  for (unsigned char b : digest) bucket = bucket << 8 | b;
  return static_cast<double>(bucket % 10000) < percent * 100;
}

}  // namespace corvid::HotUpdate
