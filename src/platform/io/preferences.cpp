/*
 * Keeps string keys and values in one SQLite table. Open prepares the file and the table, and
 * Default shares one instance that it opens on demand, in memory if the file fails. Reads and
 * writes hold the store's mutex for the whole call and use a statement that lives no longer than
 * the call. SetStrings groups its writes in a transaction, while the single writes commit by
 * themselves.
 */
#include "platform/io/preferences.h"

#include <sqlite3.h>

#include <filesystem>
#include <mutex>

#include "platform/app/application.h"
#include "platform/core/log.h"

namespace corvid {

namespace {
std::mutex default_mutex;
std::unique_ptr<Preferences>& DefaultRef() {
  static std::unique_ptr<Preferences> prefs;
  return prefs;
}

// A statement prepared for one call; bound values are copied by SQLite.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
  // Finalizing a null statement does nothing, so a failed prepare needs no special case.
  ~Statement() { sqlite3_finalize(stmt_); }
  bool ok() const { return ok_; }
  void Bind(int i, std::string_view text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(stmt_); }
  sqlite3_stmt* get() { return stmt_; }
  std::string Column(int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(stmt_, i));
    // SQLite returns a null pointer for a blob of length zero. It becomes an empty string here, so
    // Find can tell an empty stored value from a missing key.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = false;
};
}  // namespace

struct Preferences::Impl {
  sqlite3* db = nullptr;
  std::string path;
  mutable std::mutex mutex;
  ~Impl() {
    // SQLite usually hands out a handle even when opening fails, so this also cleans up after a
    // failed Open. The close succeeds only once the statements are finalized, which their scope
    // within each call ensures.
    if (db != nullptr) sqlite3_close(db);
  }
  bool Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    Log::Error("Preferences " + path + ": " + (err ? err : "error"));
    sqlite3_free(err);
    return false;
  }
  // Returns false so that writers can log and return in one step. Call it before any other SQLite
  // call on this connection, which could replace the message.
  bool Failed(const char* what) const {
    Log::Error("Preferences " + path + ": " + what + ": " + sqlite3_errmsg(db));
    return false;
  }
};

Preferences::Preferences() : impl_(std::make_unique<Impl>()) {}
Preferences::~Preferences() = default;

Result<std::unique_ptr<Preferences>> Preferences::Open(const std::string& path) {
  std::unique_ptr<Preferences> p(new Preferences());
  p->impl_->path = path;
  std::error_code ec;
  const auto parent = std::filesystem::path(path).parent_path();
  // A bare file name has no parent to create. An error here is not reported by itself, since
  // opening the file then fails with its own reason.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (sqlite3_open_v2(path.c_str(), &p->impl_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // The message is copied into the status before the handle it belongs to is closed with p.
    return Status::Fail(path + ": " + (p->impl_->db ? sqlite3_errmsg(p->impl_->db) : "cannot open"));
  }
  // Waits up to 2 seconds for another connection's lock before a call fails as busy.
  sqlite3_busy_timeout(p->impl_->db, 2000);
  // WAL with full syncs: a crash keeps either the old or the new value.
  char* err = nullptr;
  const char* setup =
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
      "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);";
  // SQLite reads the file lazily, so one that is not a database is first noticed here and not by
  // the open above.
  if (sqlite3_exec(p->impl_->db, setup, nullptr, nullptr, &err) != SQLITE_OK) {
    Status failed = Status::Fail(path + ": " + (err ? err : "not a preferences store"));
    sqlite3_free(err);
    return failed;
  }
  return p;
}

Preferences& Preferences::Default() {
  // Held while opening, so that two first callers cannot open the store twice.
  std::lock_guard<std::mutex> lock(default_mutex);
  auto& prefs = DefaultRef();
  if (!prefs) {
    const std::string path = DefaultPath();
    auto opened = Open(path);
    if (!opened) {
      // Keep the game going on an in-memory store; nothing will last.
      Log::Error("Preferences cannot be opened (" + opened.error() + "); using a store that is not kept");
      opened = Open(":memory:");
    }
    if (opened) prefs = std::move(*opened);
  }
  return *prefs;
}

// Trailing slashes go first, so "/data/game/" gives "/data/game.preferences.sqlite". An empty
// folder, "/" or "." has no usable name to extend, and the file then lands in the working
// directory.
std::string Preferences::DefaultPath() {
  std::string folder = Application::PersistentDataPath();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder == "/" || folder == ".") return "preferences.sqlite";
  return folder + ".preferences.sqlite";
}

// References obtained from Default are invalid after this; the next Default opens a store at the
// path that holds then.
void Preferences::CloseDefault() {
  std::lock_guard<std::mutex> lock(default_mutex);
  DefaultRef().reset();
}

std::optional<std::string> Preferences::Find(std::string_view key) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Statement s(impl_->db, "SELECT value FROM prefs WHERE key = ?1");
  if (!s.ok()) {
    impl_->Failed("read");
    return std::nullopt;
  }
  s.Bind(1, key);
  const int rc = s.Step();
  if (rc == SQLITE_ROW) return s.Column(0);
  // A store that cannot be read (busy, damaged) is said, not passed off as a missing key.
  if (rc != SQLITE_DONE) impl_->Failed("read");
  return std::nullopt;
}

bool Preferences::HasKey(std::string_view key) const { return Find(key).has_value(); }

std::string Preferences::GetString(std::string_view key, std::string_view fallback) const {
  auto v = Find(key);
  // The fallback also covers a failed read, because Find returns none for that as well.
  return v ? std::move(*v) : std::string(fallback);
}

bool Preferences::SetString(std::string_view key, std::string_view value) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Statement s(impl_->db, "INSERT INTO prefs (key, value) VALUES (?1, CAST(?2 AS BLOB)) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!s.ok()) return impl_->Failed("write");
  s.Bind(1, key);
  s.Bind(2, value);
  if (s.Step() != SQLITE_DONE) return impl_->Failed("write");
  return true;
}

bool Preferences::SetStrings(const std::vector<std::pair<std::string, std::string>>& values) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // IMMEDIATE takes the write lock at once, so a busy database is noticed before any row is
  // written.
  if (!impl_->Exec("BEGIN IMMEDIATE")) return false;
  {
    Statement s(impl_->db, "INSERT INTO prefs (key, value) VALUES (?1, CAST(?2 AS BLOB)) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    bool ok = s.ok();
    for (size_t i = 0; ok && i < values.size(); ++i) {
      // A statement that has been stepped must be reset before it accepts new values; on the first
      // pass this changes nothing. If a key occurs twice, the later value wins.
      sqlite3_reset(s.get());
      s.Bind(1, values[i].first);
      s.Bind(2, values[i].second);
      ok = s.Step() == SQLITE_DONE;
    }
    if (!ok) {
      // Logged before the rollback, which would replace the error message.
      impl_->Failed("write");
      impl_->Exec("ROLLBACK");
      return false;
    }
  }
  if (impl_->Exec("COMMIT")) return true;
  // A failed commit can leave the transaction open, and the next BEGIN would then fail.
  impl_->Exec("ROLLBACK");
  return false;
}

bool Preferences::DeleteKey(std::string_view key) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Statement s(impl_->db, "DELETE FROM prefs WHERE key = ?1");
  if (!s.ok()) return impl_->Failed("delete");
  s.Bind(1, key);
  // Deleting a key that does not exist also ends in SQLITE_DONE and so counts as success.
  if (s.Step() != SQLITE_DONE) return impl_->Failed("delete");
  return true;
}

bool Preferences::DeleteAll() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->Exec("DELETE FROM prefs");
}

std::vector<std::string> Preferences::Keys() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> out;
  Statement s(impl_->db, "SELECT key FROM prefs ORDER BY key");
  if (!s.ok()) return out;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) out.push_back(s.Column(0));
  // When reading breaks off, the failure is logged and the keys read so far are still returned.
  if (rc != SQLITE_DONE) impl_->Failed("read");
  return out;
}

}  // namespace corvid
