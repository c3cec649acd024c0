/*
 * Collects clients' update reports in a SQLite file and renders them as a release dashboard.
 * Submit checks and parses a post and only queues its rows; one writer thread commits whatever has
 * gathered through its own connection. Summary reads through a second connection under a separate
 * lock and builds one record per version. ApplyTreeState can then add roll-out and withdrawal
 * state from config files, and must run before the JSON, text or page functions, which just format
 * the records they are given.
 */
#include "devtools/release_reports.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "hotupdate/hot_update_config.h"
#include "platform/core/log.h"
#include "platform/data/json_document.h"
#include "platform/data/markup.h"

namespace corvid::HotUpdate {

namespace {

using Clock = std::chrono::steady_clock;

// The kinds a post may name; any other refuses the whole post. Summary tallies all but "launched",
// which shows up only as a client having reached the version.
constexpr const char* kKinds[] = {"started", "succeeded", "failed", "rolled_back", "withdrawn", "launched"};

// One checked report. `received` is this server's clock in seconds and decides the day of
// adoption; `time` is what the client sent and is only stored.
struct Row {
  int64_t received = 0;
  std::string device, kind, version, from, code, step;
  std::string id;  // the client's name for the report, "" from a client that names none
  int64_t bytes = 0;
  double seconds = 0;
  int64_t time = 0;
};

// A statement prepared once per connection and reset after each use.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const char* sql) {
    // A failed prepare leaves the statement null, which callers test through operator bool before
    // use.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  Statement(Statement&& o) noexcept : stmt_(o.stmt_) { o.stmt_ = nullptr; }
  // The swap hands the old statement to `o`, whose destructor finalizes it.
  Statement& operator=(Statement&& o) noexcept {
    std::swap(stmt_, o.stmt_);
    return *this;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  explicit operator bool() const { return stmt_ != nullptr; }
  // Parameters are numbered from 1, while the Column calls below count from 0. SQLITE_TRANSIENT
  // makes SQLite copy the text, so a temporary string may be bound.
  Statement& Text(int i, const std::string& v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Int(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& Real(int i, double v) {
    sqlite3_bind_double(stmt_, i, v);
    return *this;
  }
  int Step() { return sqlite3_step(stmt_); }
  // For statements whose rows are not wanted. The reset makes the statement ready for new
  // bindings; bindings survive it, so a caller must set each parameter again. After a failed step
  // the connection's error code still tells why.
  bool Run() {
    const int rc = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
  }
  void Reset() { sqlite3_reset(stmt_); }
  std::string ColumnText(int i) {
    // The text is fetched before its byte count, as SQLite asks, because the first call may
    // convert the value. A NULL column gives "".
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
  }
  int64_t ColumnInt(int i) { return sqlite3_column_int64(stmt_, i); }
  double ColumnReal(int i) { return sqlite3_column_double(stmt_, i); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Owns a connection. sqlite3_close refuses while statements are still open, so every Statement on
// it must be destroyed first.
struct Db {
  sqlite3* handle = nullptr;
  ~Db() {
    if (handle) sqlite3_close(handle);
  }
  bool Exec(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  // SQLite usually gives a handle even when opening fails, and the reason is read from it.
  std::string Error() const { return handle ? sqlite3_errmsg(handle) : "cannot open"; }
};

// Counters are kept beside the rows so that the page reads a few hundred
// rows, not a scan of every report; the rows stay for medians and audits.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS reports(id INTEGER PRIMARY KEY, received INTEGER NOT NULL,"
    " device TEXT NOT NULL, kind TEXT NOT NULL, version TEXT NOT NULL, from_version TEXT NOT NULL,"
    " code TEXT NOT NULL, step TEXT NOT NULL, bytes INTEGER NOT NULL, seconds REAL NOT NULL, time INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS reports_success_seconds ON reports(version, seconds) WHERE kind = 'succeeded';"
    "CREATE INDEX IF NOT EXISTS reports_success_bytes ON reports(version, bytes) WHERE kind = 'succeeded';"
    "CREATE TABLE IF NOT EXISTS counts(version TEXT NOT NULL, kind TEXT NOT NULL, code TEXT NOT NULL,"
    " step TEXT NOT NULL, n INTEGER NOT NULL, PRIMARY KEY(version, kind, code, step)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS reached(version TEXT NOT NULL, device TEXT NOT NULL, day INTEGER NOT NULL,"
    " PRIMARY KEY(version, device)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS reached_day ON reached(version, day);"
    // A client that ends before the answer to its post arrives sends the same
    // reports again at its next start: each named report counts once.
    "CREATE TABLE IF NOT EXISTS seen(device TEXT NOT NULL, id TEXT NOT NULL, PRIMARY KEY(device, id)) WITHOUT ROWID;";

// Takes the ASCII characters from space to '~'. Bytes of 0x80 and above fail whether char is
// signed (then negative) or not. An empty text passes.
bool Printable(const std::string& s, size_t max) {
  if (s.size() > max) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Digits in groups parted by single dots: "1.20.3" passes, while "", ".1", "1." and "1..2" do not.
bool IsVersion(const std::string& s) {
  if (s.empty() || s.size() > 32 || s.front() == '.' || s.back() == '.') return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
         s.find("..") == std::string::npos;
}

// Lowercase hexadecimal only, 8 to 64 characters.
bool IsDevice(std::string_view s) {
  return s.size() >= 8 && s.size() <= 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A member that is missing and one that is not a string both read as "". For a required member the
// caller's check then refuses it; an optional one counts as not given.
std::string Member(JsonView object, const char* key) {
  const JsonView v = object.Find(key);
  return v.IsString() ? std::string(v.GetString()) : std::string();
}

// The rows of one post, or none when any part of it is malformed: a post is
// taken whole or not at all, so a client's retry never doubles half of it.
std::optional<std::vector<Row>> ParsePost(const std::string& body, size_t max_reports, int64_t now) {
  auto doc = JsonDocument::TryParse(body);
  if (!doc || !doc->Root().IsObject()) return std::nullopt;
  const JsonView root = doc->Root();
  const JsonView device = root.Find("device");
  const JsonView reports = root.Find("reports");
  // An empty list of reports is refused too, so an accepted post has at least one row.
  if (!device.IsString() || !IsDevice(device.GetString()) || !reports.IsArray() || reports.Size() == 0 ||
      reports.Size() > max_reports)
    return std::nullopt;
  std::vector<Row> rows;
  rows.reserve(reports.Size());
  for (size_t i = 0; i < reports.Size(); ++i) {
    const JsonView r = reports[i];
    if (!r.IsObject()) return std::nullopt;
    Row row;
    row.received = now;
    row.device = device.GetString();
    row.kind = Member(r, "kind");
    row.version = Member(r, "version");
    row.from = Member(r, "from");
    row.code = Member(r, "code");
    row.step = Member(r, "step");
    if (std::find(std::begin(kKinds), std::end(kKinds), row.kind) == std::end(kKinds)) return std::nullopt;
    if (!IsVersion(row.version) || (!row.from.empty() && !IsVersion(row.from))) return std::nullopt;
    if (!Printable(row.code, 64) || !Printable(row.step, 64)) return std::nullopt;
    // A missing id is allowed and the report is then counted every time it is sent. A present but
    // empty id is refused, since "" marks the rows without one.
    if (const JsonView id = r.Find("id"); id) {
      if (!id.IsString() || id.GetString().empty() || !Printable(std::string(id.GetString()), 64)) return std::nullopt;
      row.id = id.GetString();
    }
    // The numbers are optional and stay 0 when missing, but one of the wrong type or a negative
    // size or duration refuses the post.
    if (const JsonView b = r.Find("bytes"); b) {
      if (!b.IsInt64() || b.GetInt64() < 0) return std::nullopt;
      row.bytes = b.GetInt64();
    }
    if (const JsonView s = r.Find("seconds"); s) {
      if (!s.IsNumber() || !std::isfinite(s.GetDouble()) || s.GetDouble() < 0) return std::nullopt;
      row.seconds = s.GetDouble();
    }
    if (const JsonView t = r.Find("time"); t) {
      if (!t.IsInt64()) return std::nullopt;
      row.time = t.GetInt64();
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Token bucket per sender address. The table is bounded: when it is full,
// buckets that have refilled completely carry no information and go first.
class RateLimiter {
 public:
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}
  // A new sender starts with a full bucket. With a rate of 2 and a burst of 10, ten posts pass at
  // once, then one every half second. A refused post takes no token, and the part of a token
  // earned so far is kept.
  bool Allow(const std::string& sender, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (buckets_.size() >= kMaxSenders) Prune(now);
    auto [it, fresh] = buckets_.try_emplace(sender, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
      b.tokens = std::min(burst_, b.tokens + rate_ * std::chrono::duration<double>(now - b.last).count());
      b.last = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
  }

 private:
  static constexpr size_t kMaxSenders = 65536;
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  void Prune(Clock::time_point now) {
    // A bucket left alone for this long is full whatever it held: 10 tokens at 2 a second take 5
    // seconds. Dropping it changes nothing, because a new bucket starts full as well. The lower
    // bound on the rate avoids dividing by zero.
    const double full_after = burst_ / std::max(rate_, 1e-9);
    std::erase_if(buckets_, [&](const auto& e) {
      return std::chrono::duration<double>(now - e.second.last).count() >= full_after;
    });
    // Every sender then has its full burst again; the memory bound comes before exact limits.
    if (buckets_.size() >= kMaxSenders) buckets_.clear();  // a flood of addresses: start over
  }
  double rate_, burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// `count` gives the number of values and `at` the one at an offset from 0 in sorted order. Five
// values take offset 2; four take the mean of offsets 1 and 2. Without values the median is 0.
double Median(Statement& count, Statement& at, const std::string& version) {
  count.Text(1, version);
  const int64_t n = count.Step() == SQLITE_ROW ? count.ColumnInt(0) : 0;
  count.Reset();
  if (n == 0) return 0;
  auto value_at = [&](int64_t offset) {
    at.Text(1, version).Int(2, offset);
    const double v = at.Step() == SQLITE_ROW ? at.ColumnReal(0) : 0;
    // Reset before the next use, as a statement that has been stepped cannot take new bindings.
    at.Reset();
    return v;
  };
  return n % 2 ? value_at(n / 2) : (value_at(n / 2 - 1) + value_at(n / 2)) / 2;
}

std::string Fixed(double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// Turns a count of days since 1970 into a UTC date: 19723 gives 2024-01-01.
std::string DayText(int64_t day) {
  const time_t t = static_cast<time_t>(day) * 86400;
  tm parts{};
  gmtime_r(&t, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

}  // namespace

struct ReleaseReports::Impl {
  Options options;
  RateLimiter limiter;
  // Declared before the statements below, so these are finalized before the connections close.
  Db writer_db, reader_db;
  // Used by the writer thread alone once Open has started it, so they need no lock.
  Statement insert, count, reach, seen;
  // Guards the reader connection, which is opened without SQLite's own locking and so may serve
  // one thread at a time.
  mutable std::mutex read_mutex;

  // Guards the queue, `in_flight` and `stopping`. It is not held during a commit, so posts are
  // taken while the disk works.
  std::mutex mutex;
  std::condition_variable wake, drained;
  std::deque<Row> queue;
  // Rows taken off the queue whose commit has not ended. Without it Flush would see an empty queue
  // and return in the middle of a transaction.
  size_t in_flight = 0;
  bool stopping = false;
  std::atomic<bool> available{false};
  std::atomic<bool> told{false};
  // Kept apart from `told`, so that an earlier message about a lock does not hide a later lasting
  // failure.
  std::atomic<bool> told_locked{false};
  std::thread thread;

  explicit Impl(Options o) : options(std::move(o)), limiter(options.posts_a_second, options.burst) {}

  // Says it once: a store that went bad would otherwise fill the log at the
  // rate of the posts.
  void Fail(const std::string& why) {
    // Nothing sets this back to true after a failure: from here on Submit answers 503 and the
    // writer drops what is still queued.
    available = false;
    if (!told.exchange(true)) Log::Error("reports " + options.path + ": " + why + "; reports are dropped from now on");
  }

  bool OpenStore() {
    if (sqlite3_open_v2(options.path.c_str(), &writer_db.handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      Fail(writer_db.Error());
      return false;
    }
    // Waits up to a second for another process's lock before a statement fails as busy.
    sqlite3_busy_timeout(writer_db.handle, 1000);
    // The order matters: the tables must exist before statements on them can be prepared, and
    // before a read-only connection, which cannot create the file, is opened.
    if (!writer_db.Exec(kSchema)) {
      Fail(writer_db.Error());
      return false;
    }
    insert = Statement(writer_db.handle,
                       "INSERT INTO reports(received, device, kind, version, from_version, code, step, bytes, seconds,"
                       " time) VALUES(?,?,?,?,?,?,?,?,?,?)");
    // One row per version, kind, code and step: the first report inserts 1 and later ones add to
    // it.
    count = Statement(writer_db.handle,
                      "INSERT INTO counts(version, kind, code, step, n) VALUES(?,?,?,?,1)"
                      " ON CONFLICT DO UPDATE SET n = n + 1");
    // A device already noted for the version is ignored, so its first day stays and each device
    // counts once per version.
    reach = Statement(writer_db.handle, "INSERT OR IGNORE INTO reached(version, device, day) VALUES(?,?,?)");
    seen = Statement(writer_db.handle, "INSERT OR IGNORE INTO seen(device, id) VALUES(?,?)");
    if (!insert || !count || !reach || !seen ||
        sqlite3_open_v2(options.path.c_str(), &reader_db.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      Fail(writer_db.Error());
      return false;
    }
    sqlite3_busy_timeout(reader_db.handle, 1000);
    available = true;
    return true;
  }

  // SQLITE_OK, or the code of the step that failed (the batch is rolled back).
  int Commit(const std::vector<Row>& rows) {
    if (!writer_db.Exec("BEGIN")) return sqlite3_errcode(writer_db.handle);
    for (const Row& r : rows) {
      if (!r.id.empty()) {
        // The mark is made in the same transaction as the rows. A batch that is rolled back leaves
        // no mark, so those reports still count when they are sent again.
        if (!seen.Text(1, r.device).Text(2, r.id).Run()) {
          const int code = sqlite3_errcode(writer_db.handle);
          writer_db.Exec("ROLLBACK");
          return code;
        }
        // No changed row means the pair of device and id was there already, from an older batch or
        // earlier in this one.
        if (sqlite3_changes(writer_db.handle) == 0) continue;  // taken before: a resent post
      }
      // The chain stops at the first statement that fails. Only a success or a launch shows that
      // the device has the version; dividing by 86400 turns the seconds into a UTC day, so
      // 1704070800 falls on day 19723.
      const bool ok = insert.Int(1, r.received).Text(2, r.device).Text(3, r.kind).Text(4, r.version)
                          .Text(5, r.from).Text(6, r.code).Text(7, r.step).Int(8, r.bytes).Real(9, r.seconds)
                          .Int(10, r.time).Run() &&
                      count.Text(1, r.version).Text(2, r.kind).Text(3, r.code).Text(4, r.step).Run() &&
                      ((r.kind != "succeeded" && r.kind != "launched") ||
                       reach.Text(1, r.version).Text(2, r.device).Int(3, r.received / 86400).Run());
      if (!ok) {
        // Read before the rollback, which would replace the error code with its own result.
        const int code = sqlite3_errcode(writer_db.handle);
        writer_db.Exec("ROLLBACK");
        return code;
      }
    }
    if (writer_db.Exec("COMMIT")) return SQLITE_OK;
    const int code = sqlite3_errcode(writer_db.handle);
    // A commit that fails as busy leaves the transaction open, and the next BEGIN would then fail.
    writer_db.Exec("ROLLBACK");
    return code;
  }

  void WriterLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !queue.empty(); });
      // Stopping alone does not end the loop: rows still queued are handled first.
      if (queue.empty() && stopping) return;
      // Everything queued goes in one transaction: under load the batches
      // grow and the commits stay few.
      std::vector<Row> batch(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
      queue.clear();
      // Set under the same lock that empties the queue, so Flush cannot find both at zero while
      // rows are pending.
      in_flight = batch.size();
      lock.unlock();
      // A store that has failed gets no more commits; its batches count as done so that Flush and
      // the destructor still finish. The mask reduces an extended code to its primary one: 517, a
      // kind of busy, becomes 5, SQLITE_BUSY.
      if (const int failed = available ? Commit(batch) & 0xff : SQLITE_OK; failed != SQLITE_OK) {
        if (failed == SQLITE_BUSY || failed == SQLITE_LOCKED) {
          // Another process holds the file: this batch is lost, later ones may pass.
          if (!told_locked.exchange(true))
            Log::Error("reports " + options.path + ": the database is locked by another process; reports are dropped while it is");
        } else {
          Fail(writer_db.Error());
        }
      }
      lock.lock();
      in_flight = 0;
      drained.notify_all();
    }
  }
};

ReleaseReports::ReleaseReports(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Gives an object even when the store cannot be opened; Available then tells false. The thread
// starts after OpenStore has finished, and its raw pointer stays good because moving the
// unique_ptr does not move the Impl.
std::unique_ptr<ReleaseReports> ReleaseReports::Open(Options options) {
  auto impl = std::make_unique<Impl>(std::move(options));
  impl->OpenStore();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->WriterLoop(); });
  return std::unique_ptr<ReleaseReports>(new ReleaseReports(std::move(impl)));
}

// The join waits for the rows already queued, so the database is closed only after the writer is
// done with it.
ReleaseReports::~ReleaseReports() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->thread.join();
}

bool ReleaseReports::Available() const { return impl_->available; }

// Answers with an HTTP status. The size and rate checks come before parsing, so a refused post
// costs little; an oversized one takes no token, while a malformed one does. 202 means queued in
// memory, not yet stored.
int ReleaseReports::Submit(const std::string& body, const std::string& sender) {
  if (body.size() > impl_->options.max_body) return 413;
  if (!impl_->limiter.Allow(sender, Clock::now())) return 429;
  if (!impl_->available) return 503;
  auto rows = ParsePost(body, impl_->options.max_reports_a_post, static_cast<int64_t>(std::time(nullptr)));
  if (!rows) return 400;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The post must fit whole: with room for 100 rows and 98 queued, one of three rows is turned
    // away and nothing of it is kept.
    if (impl_->queue.size() + rows->size() > impl_->options.max_queued) return 503;
    for (Row& r : *rows) impl_->queue.push_back(std::move(r));
  }
  impl_->wake.notify_one();
  return 202;
}

// Waits until the rows queued so far have been committed or dropped. Posts that keep coming in
// prolong the wait.
void ReleaseReports::Flush() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->drained.wait(lock, [&] { return impl_->queue.empty() && impl_->in_flight == 0; });
}

std::vector<ReleaseReports::Release> ReleaseReports::Summary() const {
  // Taken before any statement is made, and so released only after all of them are finalized.
  std::lock_guard<std::mutex> lock(impl_->read_mutex);
  std::map<std::string, Release> by_version;
  sqlite3* db = impl_->reader_db.handle;
  if (!db) return {};
  // Finds or creates the version's record. References into a std::map stay valid while others are
  // added.
  auto release = [&](const std::string& v) -> Release& {
    Release& r = by_version[v];
    r.version = v;
    return r;
  };
  Statement counts(db, "SELECT version, kind, code, step, n FROM counts");
  // A statement that could not be prepared is skipped, which leaves its figures at their defaults.
  while (counts && counts.Step() == SQLITE_ROW) {
    Release& r = release(counts.ColumnText(0));
    const std::string kind = counts.ColumnText(1);
    const int64_t n = counts.ColumnInt(4);
    if (kind == "started") r.attempts += n;
    else if (kind == "succeeded") r.succeeded += n;
    else if (kind == "rolled_back") r.rolled_back += n;
    else if (kind == "withdrawn") r.withdrawn_reports += n;
    else if (kind == "failed") r.failures.push_back({counts.ColumnText(2), counts.ColumnText(3), n});
  }
  // Each row holds the clients that were new on that day. The order by day matters to AdoptionSvg,
  // which adds them up as it goes.
  Statement adoption(db, "SELECT version, day, count(*) FROM reached GROUP BY version, day ORDER BY version, day");
  while (adoption && adoption.Step() == SQLITE_ROW) {
    Release& r = release(adoption.ColumnText(0));
    r.adoption.push_back({adoption.ColumnInt(1), adoption.ColumnInt(2)});
    r.reached += adoption.ColumnInt(2);
  }
  Statement n_seconds(db, "SELECT count(*) FROM reports WHERE kind = 'succeeded' AND version = ?");
  // The index holds only successes and is sorted by seconds, so the value is found by stepping
  // along it without a sort. INDEXED BY makes the prepare fail if that index cannot be used, and
  // the literal kind is needed to match its condition.
  Statement seconds_at(db,
                       "SELECT seconds FROM reports INDEXED BY reports_success_seconds WHERE kind = 'succeeded' AND"
                       " version = ?1 ORDER BY seconds LIMIT 1 OFFSET ?2");
  Statement bytes_at(db,
                     "SELECT bytes FROM reports INDEXED BY reports_success_bytes WHERE kind = 'succeeded' AND"
                     " version = ?1 ORDER BY bytes LIMIT 1 OFFSET ?2");
  std::vector<Release> out;
  for (auto& [version, r] : by_version) {
    std::sort(r.failures.begin(), r.failures.end(), [](const Failure& a, const Failure& b) { return a.count > b.count; });
    // `n_seconds` counts the successes, which is the number of values for both medians.
    if (n_seconds && seconds_at && bytes_at && r.succeeded > 0) {
      r.median_seconds = Median(n_seconds, seconds_at, version);
      r.median_bytes = Median(n_seconds, bytes_at, version);
    }
    // The record is moved out of the map; its key stays behind and has already served the queries
    // above.
    out.push_back(std::move(r));
  }
  std::sort(out.begin(), out.end(), [](const Release& a, const Release& b) {
    // Versions of another shape than the first cannot be compared: keep them in text order.
    try {
      return HotUpdateConfig::CompareVersion(a.version, b.version) < 0;
    } catch (...) {
      return a.version < b.version;
    }
  });
  return out;
}

// Fills in state the database does not hold, from the folder's config files. A folder that cannot
// be read changes nothing, and a file that does not parse is passed over.
void ApplyTreeState(const std::string& tree, std::vector<ReleaseReports::Release>& releases) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(tree, ec)) {
    const std::string name = entry.path().filename().string();
    // The suffix has 11 characters. The length is tested first because the subtraction would wrap
    // around for a shorter name.
    if (name.size() < 11 || name.compare(name.size() - 11, 11, "_config.dis") != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto doc = JsonDocument::TryParse(text.str());
    if (!doc) continue;
    JsonView startup = doc->Root().Find("default");
    // Lives outside the block below because `startup` may go on to point into it.
    std::optional<JsonDocument> inner;
    // "default" may be an object or a string that itself holds JSON; the string is parsed a second
    // time.
    if (startup.IsString()) {
      inner = JsonDocument::TryParse(startup.GetString());
      if (!inner) continue;
      startup = inner->Root();
    }
    if (!startup.IsObject()) continue;
    const std::string rollout_version = Member(startup, "rollout_version");
    const std::string rollout_percent = Member(startup, "rollout_percent");
    const JsonView withdrawn = startup.Find("withdrawn_versions");
    for (auto& r : releases) {
      // The percentage is a string such as "25"; a missing one leaves the release's value as it
      // was.
      if (!rollout_version.empty() && r.version == rollout_version && !rollout_percent.empty())
        r.rollout_percent = std::strtod(rollout_percent.c_str(), nullptr);
      // A withdrawal named in any of the files stays, as nothing here clears the flag.
      for (size_t i = 0; withdrawn.IsArray() && i < withdrawn.Size(); ++i)
        if (withdrawn[i].IsString() && withdrawn[i].GetString() == r.version) r.withdrawn = true;
    }
  }
}

// The adoption figures are the new clients of each day, not running totals; adding them up gives
// "reached".
std::string ReleasesJson(const std::vector<ReleaseReports::Release>& releases) {
  JsonWriter w(JsonWriter::Style{2});
  w.StartObject().Key("releases").StartArray();
  for (const auto& r : releases) {
    w.StartObject();
    w.Key("version").String(r.version);
    w.Key("reached").Int(r.reached);
    w.Key("attempts").Int(r.attempts);
    w.Key("succeeded").Int(r.succeeded);
    w.Key("failed").StartArray();
    for (const auto& f : r.failures)
      w.StartObject().Key("code").String(f.code).Key("step").String(f.step).Key("count").Int(f.count).EndObject();
    w.EndArray();
    w.Key("rolled_back").Int(r.rolled_back);
    w.Key("withdrawn_reports").Int(r.withdrawn_reports);
    w.Key("median_seconds").Double(r.median_seconds);
    w.Key("median_bytes").Double(r.median_bytes);
    w.Key("rollout_percent").Double(r.rollout_percent);
    w.Key("withdrawn").Bool(r.withdrawn);
    w.Key("adoption").StartArray();
    for (const auto& d : r.adoption)
      w.StartObject().Key("day").String(DayText(d.day)).Key("clients").Int(d.clients).EndObject();
    w.EndArray();
    w.EndObject();
  }
  w.EndArray().EndObject();
  return w.Take() + "\n";
}

std::string ReleasesText(const std::vector<ReleaseReports::Release>& releases) {
  std::string out = "version    reached  attempts  failed  rolled back  median s  median bytes  roll-out\n";
  for (const auto& r : releases) {
    int64_t failed = 0;
    for (const auto& f : r.failures) failed += f.count;
    // Sized well above the usual row; snprintf cuts a longer one rather than overrunning it. A
    // version beyond ten characters pushes its row's columns to the right.
    char line[256];
    std::snprintf(line, sizeof line, "%-10s %7lld  %8lld  %6lld  %11lld  %8.2f  %12.0f  %6.0f %%%s\n",
                  r.version.c_str(), static_cast<long long>(r.reached), static_cast<long long>(r.attempts),
                  static_cast<long long>(failed), static_cast<long long>(r.rolled_back), r.median_seconds,
                  r.median_bytes, r.rollout_percent, r.withdrawn ? "  withdrawn" : "");
    out += line;
    for (const auto& f : r.failures)
      out += "           failed " + std::to_string(f.count) + " x code " + (f.code.empty() ? "-" : f.code) +
             " at " + (f.step.empty() ? "-" : f.step) + "\n";
  }
  return out;
}

namespace {

// Cumulative clients per version over the days any version was reached.
std::string AdoptionSvg(const std::vector<ReleaseReports::Release>& releases) {
  // The two ends start crossed, so `first` is still above `last` when no release has any adoption.
  // `top` starts at 1 because it is divided by later.
  int64_t first = INT64_MAX, last = INT64_MIN, top = 1;
  for (const auto& r : releases)
    for (const auto& d : r.adoption) {
      first = std::min(first, d.day);
      last = std::max(last, d.day);
    }
  const int width = 720, height = 240, left = 56, bottom = 28, right = 16, top_pad = 12;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" role=\"img\" aria-label=\"adoption over time\">";
  if (first > last) return svg + "<text x=\"20\" y=\"40\">no client has reached a release yet</text></svg>";
  for (const auto& r : releases) {
    int64_t sum = 0;
    for (const auto& d : r.adoption) sum += d.clients;
    top = std::max(top, sum);
  }
  // At least one day, so that a chart of a single day does not divide by zero.
  const double span = static_cast<double>(std::max<int64_t>(last - first, 1));
  // The plot is 720 - 56 - 16 = 648 wide: with days 10 to 20, day 15 lands at 56 + 648 * 5 / 10 =
  // 380.
  auto x = [&](int64_t day) { return left + (width - left - right) * static_cast<double>(day - first) / span; };
  // SVG's y grows downwards: 0 clients lie at 240 - 28 = 212 and the highest total at 12.
  auto y = [&](int64_t n) { return height - bottom - (height - bottom - top_pad) * static_cast<double>(n) / top; };
  static const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#17becf"};
  svg += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + Fixed(y(0), 1) + "\" x2=\"" +
         std::to_string(width - right) + "\" y2=\"" + Fixed(y(0), 1) + "\" stroke=\"#444\"/>";
  svg += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + Fixed(y(0), 1) + "\" x2=\"" + std::to_string(left) +
         "\" y2=\"" + std::to_string(top_pad) + "\" stroke=\"#444\"/>";
  svg += "<text x=\"4\" y=\"" + std::to_string(top_pad + 10) + "\" font-size=\"11\">" + std::to_string(top) +
         "</text><text x=\"4\" y=\"" + Fixed(y(0), 1) + "\" font-size=\"11\">0</text>";
  svg += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(height - 8) + "\" font-size=\"11\">" +
         DayText(first) + "</text><text x=\"" + std::to_string(width - right - 70) + "\" y=\"" +
         std::to_string(height - 8) + "\" font-size=\"11\">" + DayText(last) + "</text>";
  size_t colour = 0;
  for (const auto& r : releases) {
    if (r.adoption.empty()) continue;
    // Releases without adoption take no colour. After seven lines the colours repeat from the
    // first.
    const char* c = kColours[colour++ % std::size(kColours)];
    std::string points;
    int64_t sum = 0;
    for (const auto& d : r.adoption) {
      sum += d.clients;
      points += Fixed(x(d.day), 1) + "," + Fixed(y(sum), 1) + " ";
    }
    // A polyline with one point draws nothing, so a second one 4 pixels to the right makes a short
    // dash.
    if (r.adoption.size() == 1) points += Fixed(x(r.adoption[0].day) + 4, 1) + "," + Fixed(y(sum), 1);
    svg += "<polyline class=\"adoption\" data-version=\"" + EscapeMarkup(r.version) + "\" fill=\"none\" stroke=\"" + c +
           "\" stroke-width=\"2\" points=\"" + points + "\"/>";
    // The label sits just past the line's end but starts no further right than 720 - 16 - 40 =
    // 664, which leaves it room inside the picture.
    svg += "<text x=\"" + Fixed(std::min<double>(x(r.adoption.back().day) + 4, width - right - 40), 1) + "\" y=\"" +
           Fixed(y(sum) - 4, 1) + "\" font-size=\"11\" fill=\"" + c + "\">" + EscapeMarkup(r.version) + "</text>";
  }
  return svg + "</svg>";
}

}  // namespace

// A page without releases still has the table's head and the chart, which then shows its own
// message.
std::string ReleasesPage(const std::vector<ReleaseReports::Release>& releases) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Releases</title><style>"
      "body{font-family:sans-serif;margin:24px;color:#222;background:#fff}"
      "table{border-collapse:collapse;margin:12px 0}td,th{border:1px solid #bbb;padding:4px 10px;text-align:right}"
      "th{background:#eee}td.v{text-align:left;font-weight:bold}tr.withdrawn td{color:#999;text-decoration:line-through}"
      "ul{margin:0;padding-left:16px;text-align:left}</style></head><body>\n<h1>Releases</h1>\n";
  if (releases.empty()) html += "<p id=\"empty\">No reports yet.</p>\n";
  html +=
      "<table id=\"releases\"><tr><th>version</th><th>clients reached</th><th>update attempts</th>"
      "<th>failures (code at step)</th><th>roll-backs</th><th>median update time</th><th>median bytes</th>"
      "<th>roll-out</th><th>state</th></tr>\n";
  for (const auto& r : releases) {
    html += std::string("<tr class=\"release") + (r.withdrawn ? " withdrawn" : "") + "\" data-version=\"" +
            EscapeMarkup(r.version) + "\"><td class=\"v\">" + EscapeMarkup(r.version) + "</td><td class=\"reached\">" +
            std::to_string(r.reached) + "</td><td>" + std::to_string(r.attempts) + "</td><td class=\"failures\">";
    if (r.failures.empty()) {
      html += "0";
    } else {
      html += "<ul>";
      // Code and step are the client's text and may hold characters such as '<' or '&', which
      // Printable lets through, so they are escaped. An empty one shows as "-".
      for (const auto& f : r.failures)
        html += "<li>" + std::to_string(f.count) + " &times; " + EscapeMarkup(f.code.empty() ? "-" : f.code) + " at " +
                EscapeMarkup(f.step.empty() ? "-" : f.step) + "</li>";
      html += "</ul>";
    }
    html += "</td><td class=\"rollbacks\">" + std::to_string(r.rolled_back) + "</td><td>" +
            Fixed(r.median_seconds, 2) + " s</td><td>" + Fixed(r.median_bytes, 0) + "</td><td>" +
            Fixed(r.rollout_percent, 0) + " %</td><td>" + (r.withdrawn ? "withdrawn" : "live") + "</td></tr>\n";
  }
  html += "</table>\n<h2>Adoption over time</h2>\n" + AdoptionSvg(releases) + "\n</body></html>\n";
  return html;
}

}  // namespace corvid::HotUpdate
