/*
 * Lists the regular files below a folder as pairs of disk path and archive name, for packing.
 * ListInputTree walks the tree, holds each link to the resolved root with Inside, and tests each
 * name before keeping it. A bad link, a bad name or a read error throws, so a caller gets the
 * complete list or none.
 */
#include "input_tree.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "platform/data/error.h"
#include "platform/io/zip_archive.h"

namespace corvid::app {

namespace fs = std::filesystem;

// A name passes only if ZipEntryPath gives it back unchanged; one that it would rewrite is
// refused, not packed under another name.
bool IsSafeEntryName(std::string_view name) {
  if (name.find('\\') != std::string_view::npos) return false;
  const auto path = ZipEntryPath(name);
  return path && *path == name;
}

namespace {

// Compares whole path parts, so /a/bc is not inside /a/b although the text begins alike. Both
// paths must already be canonical.
bool Inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

std::vector<InputFile> ListInputTree(const fs::path& root) {
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) throw Error("can't read " + root.string() + ": " + ec.message());
  std::vector<InputFile> files;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (it->is_symlink(ec)) {
      std::error_code resolve;
      const fs::path target = fs::canonical(path, resolve);
      if (resolve) throw Error(path.string() + " is a link that leads nowhere (" + resolve.message() + ")");
      if (!Inside(target, real_root))
        throw Error(path.string() + " is a link to " + target.string() + ", outside " + root.string());
      // A folder link is not followed: what it holds is listed where it really lies.
      if (!fs::is_regular_file(target, resolve)) continue;
    } else if (!it->is_regular_file(ec)) {
      continue;
    }
    std::string name = path.lexically_relative(root).generic_string();
    // Entries carry their names as UTF-8: other bytes make an archive that
    // readers refuse or read as other names.
    if (!IsUtf8(name)) throw Error(PrintableName(path.string()) + ": the name is not UTF-8; an archive cannot carry it");
    if (!IsSafeEntryName(name)) throw Error(path.string() + ": \"" + name + "\" cannot be an entry name");
    files.push_back({path, std::move(name)});
  }
  if (ec) throw Error("can't read " + root.string() + ": " + ec.message());
  // Directory order varies between file systems; sorting makes the list repeatable.
  std::sort(files.begin(), files.end(), [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
  return files;
}

}  // namespace corvid::app
