#pragma once
// UpdateReports: what this client tells the studio about its updates, when
// "client.json" names `update_report_url`. Each update attempt and each start
// after one is recorded (started, succeeded with bytes and seconds, failed with
// the error code and step, rolled back, withdrawn, launched), kept in the
// preference store (the newest 200) and sent in the background as JSON (the
// body `corvid serve --reports` takes at "/_reports"). A send that fails is
// tried again at the next record or the next start; one the server refuses as
// malformed is dropped, so a bad report cannot block the ones after it. A
// send the server took may still go again (the run ended before its answer
// arrived); each report carries an id by which the server counts it once.
//
// A report carries the device id of the roll-out bucket (DeviceId) and
// nothing else about the player.
//
// Main thread. Recording costs the frame a copy into memory: the preference
// store is written, and the report sent, on worker threads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvid::HotUpdate {

struct UpdateReport {
  std::string kind;     // "started", "succeeded", "failed", "rolled_back", "withdrawn", "launched"
  std::string version;  // the version the report is about (the target, or the one started)
  std::string from{};   // the version the client came from, when there is one
  int64_t bytes = 0;
  double seconds = 0;
  // Initialised, so that a report written as {kind, version} warns of no missing field.
  std::string code{}, step{};  // failures: the error code and the step that failed
  int64_t time = 0;        // seconds since 1970, set by Record when 0
  // 32 random hexadecimal digits set by Record when empty, kept with the
  // report: a send repeated after its answer was lost counts once.
  std::string id{};
};

class UpdateReports {
 public:
  static constexpr size_t kMaxKept = 200;
  static constexpr const char* kStoreKey = "corvid.update_reports";

  static UpdateReports& Instance();

  // `url` empty turns reporting off: nothing is kept or sent. Reads what an
  // earlier run left unsent and sends it.
  void Configure(std::string url);
  bool Enabled() const;

  void Record(UpdateReport report);
  // The reports kept and not yet sent, oldest first (tests and scripts).
  size_t Pending() const;
  // Starts a send when reports wait and none is in flight.
  void Send();
  // Blocks until the store is written and no send is in flight (shutdown, tests).
  void Drain();

  // Back to the empty state: no address, nothing kept in memory.
  void Reset();

 private:
  UpdateReports();
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// A random id made once and kept in the preference store ("corvid.device_id"):
// 32 lower-case hexadecimal digits.
std::string DeviceId();
// Whether this device is inside a roll-out of `version` to `percent` of
// clients. The bucket is stable for a device and a version (a client inside
// 20 % stays inside as the share grows) and independent between versions.
bool InRollout(std::string_view device, std::string_view version, double percent);

}  // namespace corvid::HotUpdate
