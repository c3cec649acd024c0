#pragma once
// The binding runtime's file utility: where the text of a script comes from.
// Every `require`, `dofile`, `loadfile` and LuaState::DoFile asks the one
// current instance (`Instance()`); a host replaces it with its own loader by
// deriving and calling `SetInstance` (the client's LuaResLoader does). The
// base answers from the development search paths on disk. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

class LuaFileUtil {
 public:
  LuaFileUtil() = default;
  virtual ~LuaFileUtil() = default;
  LuaFileUtil(const LuaFileUtil&) = delete;
  LuaFileUtil& operator=(const LuaFileUtil&) = delete;

  // The current loader; a plain LuaFileUtil until a host installs its own.
  static LuaFileUtil& Instance();
  // Replaces the current loader (none puts a plain LuaFileUtil back).
  static void SetInstance(std::unique_ptr<LuaFileUtil> loader);

  // Development search paths: folders searched in order for "<dir>/<name>.lua".
  // Adding a folder twice keeps its first place.
  void AddSearchPath(std::string dir);
  bool RemoveSearchPath(std::string_view dir);
  const std::vector<std::string>& SearchPaths() const { return search_paths_; }

  // Archive mode: scripts come only from archives (off in this client).
  bool beZip = false;

  // The module name as a file name: "a.b" stays a path, ".lua" appended when missing.
  static std::string LuaFileName(std::string_view fileName);
  // The full path of `fileName` along the search paths (a rooted path is
  // taken as it is), or none.
  std::optional<std::string> FindFile(std::string_view fileName) const;

  // The script text for a module name or file name, or none.
  virtual std::optional<std::string> ReadFile(std::string_view fileName);
  // Every place that ReadFile looked, in its order, for the "not found"
  // message; derived loaders put their own sources in front.
  virtual std::vector<std::string> SearchedPlaces(std::string_view fileName) const;

 private:
  std::vector<std::string> search_paths_;
};

}  // namespace corvid
