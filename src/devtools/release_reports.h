#pragma once
// ReleaseReports: what clients say about their updates, kept in SQLite, and
// the figures a studio reads per release (`corvid serve --reports`,
// `corvid releases`).
//
// A client posts JSON to "/_reports":
//   {"device": "<hex id>", "reports": [
//     {"kind": "succeeded", "version": "1.0.2", "from": "1.0.0",
//      "bytes": 1234, "seconds": 1.5, "code": "", "step": "", "time": 1767225600,
//      "id": "<hex id>"}, ...]}
// Kinds: "started" (an update attempt began), "succeeded", "failed" (with `code`
// and `step`), "rolled_back", "withdrawn" (left a withdrawn release), "launched"
// (the game started on `version` after an update). The device id is the random
// id of the client's roll-out bucket; nothing else about the player is stored.
// A report's `id` (optional) names it on its device: a client whose post was
// taken but whose answer it never saw sends it again, and it counts once.
//
// Posting is cheap for the serving threads: Submit checks the body and the
// sender's rate, queues the rows and returns; one writer thread commits them in
// batches. A database that is locked, full or corrupt costs the reports, never
// the file serving: the writer says so once in the log and drops them.
//
// Submit and the readers may be called from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvid::HotUpdate {

class ReleaseReports {
 public:
  struct Options {
    std::string path;                 // the SQLite file
    size_t max_body = 64 * 1024;      // a larger post is refused (413)
    size_t max_reports_a_post = 200;  // the client keeps at most 200 unsent
    double posts_a_second = 5;        // per sender address, with a burst of
    double burst = 20;                //   this many (429 past it)
    size_t max_queued = 100000;       // rows waiting for the writer (503 past it)
  };

  struct Failure {
    std::string code, step;
    int64_t count = 0;
  };
  struct DayCount {
    int64_t day = 0;  // days since 1970-01-01
    int64_t clients = 0;
  };
  struct Release {
    std::string version;
    int64_t reached = 0;      // distinct devices that succeeded or launched on it
    int64_t attempts = 0;     // "started"
    int64_t succeeded = 0;
    std::vector<Failure> failures;  // by count, largest first
    int64_t rolled_back = 0;
    int64_t withdrawn_reports = 0;
    double median_seconds = 0;  // of successful updates to it
    double median_bytes = 0;
    std::vector<DayCount> adoption;  // new clients reaching it, per day
    // From the published tree, when the reader is given one.
    double rollout_percent = 100;
    bool withdrawn = false;
  };

  // Never fails: a file that cannot be opened, or goes bad later, leaves a
  // store that answers 503 and logs the reason once.
  static std::unique_ptr<ReleaseReports> Open(Options options);
  bool Available() const;
  ~ReleaseReports();

  // HTTP status for one post: 202 queued, 400 malformed, 413 too large,
  // 429 sender over its rate, 503 store unavailable or queue full.
  int Submit(const std::string& body, const std::string& sender);
  // Waits until every queued row is committed (tests, shutdown).
  void Flush();

  // Releases in version order (oldest first).
  std::vector<Release> Summary() const;

 private:
  struct Impl;
  explicit ReleaseReports(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Roll-out share and withdrawal marks of a published tree, read from the
// startup configurations ("*_config.dis", member "default") so the figures can
// show them next to the counts.
void ApplyTreeState(const std::string& tree, std::vector<ReleaseReports::Release>& releases);

// The dashboard: one HTML page with no outside scripts, fonts or styles.
std::string ReleasesPage(const std::vector<ReleaseReports::Release>& releases);
// The same figures as JSON, for scripts (`corvid releases --json`).
std::string ReleasesJson(const std::vector<ReleaseReports::Release>& releases);
// The same figures as a terminal table.
std::string ReleasesText(const std::vector<ReleaseReports::Release>& releases);

}  // namespace corvid::HotUpdate
