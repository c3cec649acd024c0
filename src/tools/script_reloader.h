#pragma once
// Live reload of the development scripts (`corvid run --watch`). A file
// watcher reports each saved, replaced or removed script; the main-thread
// queue carries it to the main thread (so nothing is polled per frame), and
// the change takes effect there on the next frame:
//
//   - a module that is loaded (package.loaded) runs again; when it returned
//     a table, the new table's fields are copied into the loaded one, so
//     that every holder of the module sees the new functions;
//   - the boot script runs again (its globals are defined anew, and the new
//     _OnEvent receives the events);
//   - then the global OnScriptChanged(name), when the scripts define it, is
//     called with the module's name ("Game.Title", "Bootstrap").
//
// A script that does not compile or fails when it runs, that was deleted or
// renamed away, keeps the loaded one: the error names the file (and line).
// Main thread, except where noted.
#include <string>
#include <vector>

#include "platform/data/error.h"

namespace corvid {

class LuaState;

class ScriptReloader {
 public:
  // Watches the script folders `roots` (the first one that holds a file
  // names its module). A failure, with the reason, without inotify.
  static Status Start(std::vector<std::string> roots);
  static void Stop();
  static bool Running();

  // What the watcher hands on for `path` (any thread): queued for the main thread.
  static void OnWritten(const std::string& path);
  static void OnRemoved(const std::string& path);

  // Reloads the script at `path` into the live state now. True when the new
  // text took effect (or the script was not loaded yet: its next require reads it).
  static bool Reload(const std::string& path);
  // The same into `state` (tools, benchmarks).
  static bool Reload(LuaState& state, const std::string& path);
  // The module names `path` goes by: relative to each root that holds it,
  // without ".lua", with "." and with "/" between the parts.
  static std::vector<std::string> ModuleNames(const std::string& path);
};

}  // namespace corvid
