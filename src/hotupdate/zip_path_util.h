#pragma once
// Name checks of the zip wrapper: entry names are "/"-separated relative
// paths, and a name with an empty, "." or ".." part is refused, so that no
// lookup, edit or extraction can reach outside the archive's own tree.
#include <optional>
#include <string>
#include <string_view>

namespace corvid::Cobalt::ZipLib {

class PathUtil {
 public:
  // An empty name comes back unchanged (callers treat it as absent); otherwise
  // the name itself, untrimmed, or none when a trimmed part is empty, "." or "..".
  static std::optional<std::string> CheckAndNormalizeFileName(std::string_view path);
  // A directory name: leading white space and trailing blanks and separators
  // removed, the same part rules, then "/" appended. None when refused.
  static std::optional<std::string> CheckAndNormalizePathName(std::string_view path);
  // Where entry `entryName` lands under `saveDir` ("saveDir/entryName", with
  // "." parts dropped as ZipEntryPath does), or none when the name is empty
  // or would leave `saveDir` (absolute names, ".." parts, empty parts).
  static std::optional<std::string> ExtractionPath(std::string_view saveDir,
                                                   std::string_view entryName);
};

}  // namespace corvid::Cobalt::ZipLib
