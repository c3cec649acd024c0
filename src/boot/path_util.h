#pragma once
// PathUtil: paths with "/" separators on every platform, and the folder and
// copy operations the update and the tools need. Stateless; any thread.
// Operational failures go to the log; none of these functions throws.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

enum class SearchOption { TopDirectoryOnly, AllDirectories };

class PathUtil {
 public:
  static std::string Combine(std::string_view path0, std::string_view path1);  // "{0}/{1}"
  static std::string Normalize(std::string_view path);  // every "\" becomes "/"
  // The part after the last "/". With exclusive_ext, everything from the last
  // "." of the whole path on is removed first, unless that "." is the first
  // character (a "." inside a directory name counts too).
  static std::string GetFileName(std::string_view path, bool exclusive_ext);
  // `path` cut before its level-th "/" from the end; level 0 returns it as it
  // is. With fewer separators than `level` it logs "can't get parent path,
  // path={0}, level={1}" and returns an empty string.
  static std::string GetParentPath(std::string_view path, int level);
  // The rest of `abspath` after `rootpath` and its separator; none unless
  // abspath starts with a non-empty rootpath.
  static std::optional<std::string> GetRelativePath(std::string_view rootpath, std::string_view abspath);

  static void CheckAndCreateDirectory(const std::string& path, bool overwrite);
  static void CreateDirectoryRecursively(const std::string& path);

  // Paths below `path` whose file name matches `pattern` ("*" any run, "?" one
  // character), normalised to "/", sorted; empty when `path` is no folder.
  static std::vector<std::string> GetFiles(const std::string& path, std::string_view pattern = "*",
                                           SearchOption option = SearchOption::TopDirectoryOnly);
  static std::vector<std::string> GetDirectories(const std::string& path, std::string_view pattern = "*",
                                                 SearchOption option = SearchOption::TopDirectoryOnly);

  // Create the destination's folder if missing and copy. False (logged) on failure,
  // or when the destination exists and overwrite is false.
  static bool CopyFile(const std::string& sourceFile, const std::string& destFile, bool overwrite);
  // Every matching file to the same relative path under destDir, overwriting.
  static bool CopyFiles(const std::string& sourceDir, const std::string& destDir, std::string_view pattern = "*",
                        SearchOption option = SearchOption::AllDirectories);

  // The file-name pattern rule of GetFiles.
  static bool MatchPattern(std::string_view name, std::string_view pattern);
};

}  // namespace corvid
