#include "sdk/sdk_activity_stand_in.h"

#include <chrono>
#include <stdexcept>

#include "platform/app/android.h"
#include "platform/core/engine_loop.h"
#include "platform/data/error.h"
#include "platform/data/json_document.h"
#include "sdk/pelican_sdk.h"

namespace corvid {

SdkActivityStandIn::SdkActivityStandIn() {
  const std::string done = R"({"status":"1"})";
  answers_ = {{"Login", PelicanSdkDefault::LoginResult()}, {"QQLogin", PelicanSdkDefault::LoginResult()},
              {"WxLogin", PelicanSdkDefault::LoginResult()}, {"Pay", PelicanSdkDefault::PayResult()},
              {"Logout", done}, {"Quit", done}, {"GetDeviceInfo", std::string()}};
}

SdkActivityStandIn::~SdkActivityStandIn() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the worker cannot miss it between testing its wait condition and
    // falling asleep. Calls already queued still run before the join returns.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

const char* SdkActivityStandIn::AnswerMessage(const std::string& method) {
  if (method == "Login" || method == "QQLogin" || method == "WxLogin") return "LoginCallBack";
  if (method == "Pay") return "PayCallBack";
  if (method == "Logout") return "LogoutCallBack";
  if (method == "Quit") return "QuitCallBack";
  if (method == "GetChannelExtInfo") return "GetChannelExtInfo";
  if (method == "EventReport") return "EventReportCallBack";
  if (method == "Start") return "StartCallBack";
  return "";
}

void SdkActivityStandIn::RunOnUiThread(const std::string& method, std::vector<std::string> args) {
  std::lock_guard lock(mutex_);
  if (failing_[method]) throw Android::JavaException("java.lang.NoSuchMethodError: " + method, "");
  if (calls_.size() >= kKeptCalls) calls_.erase(calls_.begin(), calls_.begin() + kKeptCalls / 2);
  calls_.push_back({method, args, true});
  queue_.push_back({{method, std::move(args), true}, std::make_unique<EngineLoop::AsyncWork>()});
  queued_.fetch_add(1, std::memory_order_release);
  if (!thread_.joinable()) thread_ = std::thread([this] { Worker(); });
  if (sleeping_) wake_.notify_one();
}

std::optional<std::string> SdkActivityStandIn::CallString(const std::string& method, const std::vector<std::string>& args) {
  std::lock_guard lock(mutex_);
  if (failing_[method]) throw Android::JavaException("java.lang.NoSuchMethodError: " + method, "");
  if (calls_.size() >= kKeptCalls) calls_.erase(calls_.begin(), calls_.begin() + kKeptCalls / 2);
  calls_.push_back({method, args, false});
  std::string key = method;
  if (method == "GetProperties" && !args.empty()) key += "." + args[0];
  const auto it = answers_.find(key);
  if (it != answers_.end()) return it->second;
  return std::string();
}

void SdkActivityStandIn::Worker() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (queue_.empty() && !stop_) {
      // Polls with the mutex released, since callers need it to queue anything; queued_ is atomic
      // for this reason.
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
      while (queued_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until) {
      }
      lock.lock();
      sleeping_ = true;
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      sleeping_ = false;
    }
    if (queue_.empty()) return;  // stopping with nothing left
    Task task = std::move(queue_.front());
    queue_.pop_front();
    queued_.fetch_sub(1, std::memory_order_relaxed);
    const CallRecord& call = task.call;
    // Set under the same lock as the pop, so Drain never sees an empty queue while a task is still
    // under way.
    running_task_ = true;
    const char* message = AnswerMessage(call.method);
    std::optional<std::string> text;
    // An entry set to none also counts as found: it suppresses the echo below, and no message is
    // sent.
    if (const auto it = answers_.find(call.method); it != answers_.end()) {
      text = it->second;
    } else if (call.method == "GetChannelExtInfo" || call.method == "Start") {
      text = call.args.size() > 1 ? call.args[1] : std::string();  // echoes its parameter
    } else if (call.method == "EventReport" && call.args.size() == 3) {
      text = call.args[0] + ":" + call.args[1] + "=" + call.args[2];
    }
    // The message is sent without the mutex, so other threads can post calls or set answers
    // meanwhile. The task and text are local copies.
    lock.unlock();
    if (*message && text) SendMessageToSceneObject("PelicanSdk", message, *text);
    task.work.reset();
    lock.lock();
    running_task_ = false;
    idle_.notify_all();
  }
}

void SdkActivityStandIn::SetAnswer(const std::string& method, std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  answers_[method] = std::move(text);
}

void SdkActivityStandIn::SetFailing(const std::string& method, bool failing) {
  std::lock_guard lock(mutex_);
  failing_[method] = failing;
}

void SdkActivityStandIn::LoadAnswers(const std::string& json, const std::string& source) {
  const JsonDocument doc = JsonDocument::Parse(json, source);
  if (!doc.Root().IsObject()) throw Error(source + ": expected a JSON object of answers by method name");
  const JsonView root = doc.Root();
  for (size_t i = 0; i < root.Size(); ++i) {
    const std::string method(root.MemberName(i));
    const JsonView value = root.MemberValue(i);
    if (value.IsNull()) {
      SetAnswer(method, std::nullopt);
    } else if (value.IsString()) {
      SetAnswer(method, std::string(value.GetString()));
    } else if (value.IsObject() && method == "GetProperties") {
      for (size_t p = 0; p < value.Size(); ++p) {
        const std::string prop(value.MemberName(p));
        const JsonView text = value.MemberValue(p);
        if (!text.IsString()) throw Error(source + ": GetProperties." + prop + " must be a string");
        SetAnswer("GetProperties." + prop, std::string(text.GetString()));
      }
    } else {
      throw Error(source + ": the answer of " + method + " must be a string or null");
    }
  }
}

std::vector<SdkActivityStandIn::CallRecord> SdkActivityStandIn::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void SdkActivityStandIn::Drain() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, because the worker removes a task before running it.
  idle_.wait(lock, [&] { return queue_.empty() && !running_task_; });
}

}  // namespace corvid
