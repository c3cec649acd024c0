#pragma once
// What stands in for the publisher's SDK on the Android activity here: it
// records every call (method and arguments), runs posted calls on a thread of
// its own as the activity's UI thread would, and answers as the SDK side
// does, by a message to the scene object "PelicanSdk", which arrives at the
// start of the next frame. The answer of each method can be set (tests, and
// `corvid run --sdk-answers FILE`). Any thread.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/android_activity.h"
#include "platform/core/engine_loop.h"

namespace corvid {

class SdkActivityStandIn : public AndroidActivity {
 public:
  struct CallRecord {
    std::string method;
    std::vector<std::string> args;
    bool posted = true;
  };

  // Answers as the default SDK results: logins and payments succeed.
  SdkActivityStandIn();
  ~SdkActivityStandIn() override;

  void RunOnUiThread(const std::string& method, std::vector<std::string> args) override;
  std::optional<std::string> CallString(const std::string& method, const std::vector<std::string>& args) override;

  // The text that `method`'s answer message carries; none: the method sends
  // no answer. Direct calls ("GetDeviceInfo", "GetProperties.imei") return it.
  void SetAnswer(const std::string& method, std::optional<std::string> text);
  // {"Login": "<text>" or null, "GetProperties": {"imei": "..."}, ...};
  // throws an Error naming `source` for a file that does not fit.
  void LoadAnswers(const std::string& json, const std::string& source);
  // Methods that fail as a broken activity would (the failure is logged by the bridge).
  void SetFailing(const std::string& method, bool failing);

  std::vector<CallRecord> Calls() const;
  // Waits until every posted call has run (tests).
  void Drain();

  // The message by which the SDK side answers `method`, or "" when it sends none.
  static const char* AnswerMessage(const std::string& method);

 private:
  void Worker();
  struct Task {
    CallRecord call;
    // Held until the answer is posted, so that tests and fast runs wait for it.
    std::unique_ptr<EngineLoop::AsyncWork> work;
  };

  static constexpr size_t kKeptCalls = 1024;  // the record keeps the latest calls only

  mutable std::mutex mutex_;
  // The worker polls this for a moment after each task before it sleeps, so
  // a call made meanwhile needs no wake-up (a wake-up costs more than the call).
  std::atomic<int> queued_{0};
  bool sleeping_ = false;
  std::condition_variable wake_, idle_;
  std::deque<Task> queue_;
  bool running_task_ = false;
  bool stop_ = false;
  std::thread thread_;
  std::vector<CallRecord> calls_;
  std::map<std::string, std::optional<std::string>> answers_;
  std::map<std::string, bool> failing_;
};

}  // namespace corvid
