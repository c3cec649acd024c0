#include "boot/path_util.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/core/log.h"

namespace corvid {

namespace fs = std::filesystem;

std::string PathUtil::Combine(std::string_view path0, std::string_view path1) {
  std::string out;
  out.reserve(path0.size() + path1.size() + 1);
  out.append(path0).append("/").append(path1);
  return out;
}

std::string PathUtil::Normalize(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string PathUtil::GetFileName(std::string_view path, bool exclusive_ext) {
  if (exclusive_ext) {
    const size_t dot = path.rfind('.');
    // Only the last extension goes: "Manager/LoginD.lua.bytes" gives "LoginD.lua". A leading "."
    // is kept, so ".bytes" does not become empty.
    if (dot != std::string_view::npos && dot != 0) path = path.substr(0, dot);
  }
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PathUtil::GetParentPath(std::string_view path, int level) {
  if (level <= 0) return std::string(path);
  size_t end = path.size();
  for (int i = 0; i < level; ++i) {
    // Each round searches before the slash found last: "a/b/c" at level 2 goes from end 5 to 3 to
    // 1 and gives "a". The test for 0 keeps end - 1 from wrapping round to a search of the whole
    // path.
    const size_t slash = end == 0 ? std::string_view::npos : path.rfind('/', end - 1);
    if (slash == std::string_view::npos) {
      Log::Error("can't get parent path, path=" + std::string(path) + ", level=" + std::to_string(level));
      return {};
    }
    end = slash;
  }
  return std::string(path.substr(0, end));
}

std::optional<std::string> PathUtil::GetRelativePath(std::string_view rootpath, std::string_view abspath) {
  if (rootpath.empty() || abspath.empty() || !abspath.starts_with(rootpath)) return std::nullopt;
  if (abspath.size() <= rootpath.size()) return std::string();
  // The extra 1 skips the separator, so rootpath must come without a trailing "/".
  return std::string(abspath.substr(rootpath.size() + 1));
}

void PathUtil::CheckAndCreateDirectory(const std::string& path, bool overwrite) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    if (!overwrite) return;
    // Overwriting means starting from an empty folder: the old one goes with everything in it. A
    // failed removal is logged and the creation below still runs.
    fs::remove_all(path, ec);
    if (ec) Log::Error("can't delete directory " + path + ": " + ec.message());
  }
  CreateDirectoryRecursively(path);
}

void PathUtil::CreateDirectoryRecursively(const std::string& path) {
  const std::string normal = Normalize(path);
  std::error_code ec;
  // Outermost missing folder first, splitting at "/", so a failure names the
  // first folder that could not be made.
  size_t pos = normal.starts_with('/') ? 1 : 0;
  // "/a/b" tries "/a" and then "/a/b"; starting at 1 for an absolute path avoids an empty first
  // part.
  while (pos <= normal.size()) {
    size_t slash = normal.find('/', pos);
    if (slash == std::string::npos) slash = normal.size();
    const std::string part = normal.substr(0, slash);
    if (!part.empty() && !fs::is_directory(part, ec)) {
      fs::create_directory(part, ec);
      // create_directory clears ec when it succeeds, so an error left by is_directory for the
      // missing folder does not count here.
      if (ec) {
        Log::Error("can't create directory " + part + ": " + ec.message());
        return;
      }
    }
    pos = slash + 1;
  }
}

bool PathUtil::MatchPattern(std::string_view name, std::string_view pattern) {
  // Iterative glob with one backtrack point: linear in practice, no recursion.
  size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for nothing; mark remembers where in the name its run ends.
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it. For
      // "aab" against "*ab", the "b" fails at n = 1, p goes back to 1 and the rest matches.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over means the name was too short: "a" against "ab" ends with p at 1 of 2.
  return p == pattern.size();
}

namespace {

std::vector<std::string> List(const std::string& path, std::string_view pattern, SearchOption option,
                              bool want_files) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return out;
  auto take = [&](const fs::directory_entry& entry) {
    // A separate error code, so that an entry whose type can't be read is passed over without
    // ending the loops below, which stop on ec.
    std::error_code e;
    const bool is_dir = entry.is_directory(e);
    const bool is_file = entry.is_regular_file(e);
    if ((want_files ? is_file : is_dir) &&
        PathUtil::MatchPattern(entry.path().filename().string(), pattern)) {
      out.push_back(PathUtil::Normalize(entry.path().string()));
    }
  };
  if (option == SearchOption::AllDirectories) {
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      take(*it);
    }
  } else {
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) take(*it);
  }
  // Directory iteration has no specified order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::vector<std::string> PathUtil::GetFiles(const std::string& path, std::string_view pattern,
                                            SearchOption option) {
  return List(path, pattern, option, true);
}

std::vector<std::string> PathUtil::GetDirectories(const std::string& path, std::string_view pattern,
                                                  SearchOption option) {
  return List(path, pattern, option, false);
}

bool PathUtil::CopyFile(const std::string& sourceFile, const std::string& destFile, bool overwrite) {
  const fs::path dest(destFile);
  if (dest.has_parent_path()) CreateDirectoryRecursively(dest.parent_path().string());
  std::error_code ec;
  // Without overwrite, an existing destination is reported through ec like other failures, so it
  // is logged too.
  fs::copy_file(sourceFile, destFile,
                overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
  if (ec) {
    Log::Error("can't copy " + sourceFile + " to " + destFile + ": " + ec.message());
    return false;
  }
  return true;
}

bool PathUtil::CopyFiles(const std::string& sourceDir, const std::string& destDir, std::string_view pattern,
                         SearchOption option) {
  // A trailing separator would make the relative paths lose their first character.
  std::string root = Normalize(sourceDir);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  bool ok = true;
  for (const std::string& file : GetFiles(root, pattern, option)) {
    const auto relative = GetRelativePath(root, file);
    if (!relative) continue;
    // The copy stands before "&& ok" so that it still runs after an earlier failure; one failed
    // file makes the result false but does not stop the rest.
    ok = CopyFile(file, Combine(destDir, *relative), true) && ok;
  }
  return ok;
}

}  // namespace corvid
