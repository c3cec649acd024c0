#pragma once
// Stored preferences: a durable string key-value store on SQLite. Every Set
// is committed before it returns, so a crash keeps either the old or the new
// value. Main thread (the store serialises calls, but the engine's code uses
// it from the main thread only).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/error.h"

namespace corvid {

class Preferences {
 public:
  // The store at DefaultPath(), opened on first use.
  static Preferences& Default();
  // "<persistent folder>.preferences.sqlite": beside the persistent folder,
  // not in it, so that wiping the downloaded content (a version check, the
  // development selector) keeps what the game stored, as a device keeps its
  // preferences apart from the application's files.
  static std::string DefaultPath();
  // Closes the default store (a test or the host changing the persistent folder).
  static void CloseDefault();

  // A failure, with the reason, when the file cannot be opened as a store.
  static Result<std::unique_ptr<Preferences>> Open(const std::string& path);
  ~Preferences();

  bool HasKey(std::string_view key) const;
  std::string GetString(std::string_view key, std::string_view fallback = {}) const;
  std::optional<std::string> Find(std::string_view key) const;
  // False (and written to the log) when the store could not write.
  bool SetString(std::string_view key, std::string_view value);
  // Several values in one transaction: a crash keeps all the old ones or all
  // the new ones, never some of each (maps stored under separate keys that
  // must agree, as the script hotfix's address, content and digest maps).
  bool SetStrings(const std::vector<std::pair<std::string, std::string>>& values);
  bool DeleteKey(std::string_view key);
  bool DeleteAll();
  std::vector<std::string> Keys() const;
  // Writes are durable already; kept for callers that save explicitly.
  void Save() {}

 private:
  struct Impl;
  Preferences();
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvid
