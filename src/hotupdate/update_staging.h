#pragma once
// HotUpdate::UpdateStaging: the way back from a bad patch, and the undoing of
// a patch chain cut short by a kill.
//
// Before a chain is extracted, Stage keeps in "<persistent>/update_staging"
// a copy of every file the chain's archives will replace (hard links where
// the file system allows, so staging costs next to nothing; extraction writes
// new files and renames them over, so the links keep the old bytes), the list
// of the files they add, and "version.txt". Only when that is complete is its
// "state.json" written: a kill during staging leaves no state, the folder is
// dropped at the next start and nothing was touched yet.
//
// The staged state always describes the last version known to start (the
// "good" one): staging again before that version was left (a retry, or a
// newer chain during a trial) adds only files not recorded yet, which are
// still the good version's.
//
// At the next start (RecoverAtStart, before the update flow):
//   - a chain not yet recorded in "version.txt" (killed mid-extraction) is
//     undone, so the flow applies it again from a clean tree;
//   - a recorded chain is on trial until the game's `init` returns
//     (GameStarted(true) marks it passed; its copy is kept until the next
//     chain is staged, so that a withdrawal of the version can go back); it is
//     rolled back when a start
//     failed (the boot script or `init` raised) or when two starts in a row
//     died before `init` returned: one kill by the user during loading is
//     not taken for a bad patch.
// A rolled-back version is refused (ShouldSkip) until the server lists a
// newer one; nothing is refused for ever. Every step is idempotent: a kill
// during a restore restores again at the next start.
//
// Main thread. Paths are relative to the persistent folder.
#include <optional>
#include <string>
#include <vector>

#include "platform/data/error.h"

namespace corvid::HotUpdate {

class UpdateStaging {
 public:
  // "更新后启动失败，已回滚到 {0}" (the version started instead), translated.
  static const char* const kRolledBackLine;

  enum class Recovery {
    None,         // nothing staged
    Dropped,      // a half-written staging or one a newer package made obsolete
    UndidPartial, // a chain cut short before its version was recorded was undone
    OnTrial,      // a recorded chain waits for a start whose init returns
    RolledBack,   // the previous version's files and version are back
  };

  static std::string Folder();

  // Keeps the files that the archives at `archives` (in chain order) will
  // replace or add, for a chain from `fromVersion` to `toVersion`. A failure
  // (with the reason, also logged) when a file cannot be kept;
  // the chain must then not be extracted. An archive that cannot be opened,
  // or with an entry that would leave the folder, is passed over: the
  // extractor refuses such an archive whole, before it writes anything.
  static Status Stage(const std::vector<std::string>& archives, const std::string& fromVersion,
                      const std::string& toVersion);

  // At start, before the update flow: see above.
  static Recovery RecoverAtStart();
  // The version a withdrawal of `installed` goes back to: the staged previous
  // version, kept after `installed` started until the next update; none when
  // there is no such copy.
  static std::optional<std::string> WithdrawableTo(const std::string& installed);
  // Puts that version's files and version file back (no roll-back record: a
  // withdrawn release is refused by the server's marks, not by the client).
  static bool Withdraw(const std::string& installed);
  // The roll-back this start made ({from, to}: the version left and the one
  // put back), once: the update reports take it.
  static std::optional<std::pair<std::string, std::string>> TakeRollBack();
  // A chain that failed part-way in this attempt (an archive refused after
  // the one before it was applied): its applied steps are undone at once, as
  // the next start would, so the folder holds the version it started with.
  static void UndoUnrecorded();
  // The boot routine begins: counts a start of a chain on trial.
  static void GameStarting();
  // `init` returned (true), or the start failed with an exception (false).
  static void GameStarted(bool initReturned);

  // True when `newestVersion` is not newer than the version last rolled back.
  static bool ShouldSkip(const std::string& newestVersion);

  // For scripts: whether the last update was rolled back, from which version
  // and to which.
  static bool RolledBack();
  static std::string RolledBackFrom();
  static std::string RolledBackTo();
};

}  // namespace corvid::HotUpdate
