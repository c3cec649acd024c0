#pragma once
// Modules_Mgr: the content modules listed in "modules_conf.json" inside the
// installed package; the resource manager asks it which module folder an
// asset bundle belongs to. Singleton, filled when first accessed and never
// reloaded; main thread only.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvid {

enum class ModuleIndieType { None = 0, Unsplit = 1, Indie = 2 };
enum class ModuleLangType { None = 0, WithLang = 1, WithOutLang = 2 };

struct ModuleInfo {
  std::string name;
  std::string version;
  std::string indie_type;
  std::string lang_type;
  bool initres = false;
};

struct ModuleInfoLst {
  std::vector<ModuleInfo> content;
};

class Modules_Mgr {
 public:
  // The first access reads "modules_conf.json". A missing or malformed file,
  // or two names equal after lower-casing, throws StartupError (naming the
  // file and position, or the name) and leaves no instance behind.
  static Modules_Mgr& Instance();
  // Builds the table from the file's text (what Instance does after reading it).
  explicit Modules_Mgr(std::string_view modules_str, std::string_view source = "modules_conf.json");

  // Only logs "Modules_Mgr Init()" under ModulesMgr: the work happened at creation.
  void Init();

  // The folder of a bundle: the name (as written) of the first listed module
  // whose lower-case name occurs in strBundleName; "Base" when none does.
  std::string GetModuleDir(std::string_view strBundleName) const;
  const ModuleInfo* GetModuleInfo(std::string_view strBundleName) const;

  // Lower-case name to entry, in file order.
  const std::vector<std::pair<std::string, ModuleInfo>>& dicModuleInfo() const { return dic_; }

  static void ResetInstance();

 private:
  std::vector<std::pair<std::string, ModuleInfo>> dic_;
};

}  // namespace corvid
