#pragma once
// Small file helpers shared inside the engine layer.
#include <string>
#include <string_view>

#include "platform/data/error.h"

namespace corvid {

// A relative "/"-separated path that stays inside the folder it is joined to:
// not empty, not absolute, no "..", no backslashes.
bool IsContainedRelativePath(std::string_view path);

// The whole file, or none when it is missing, is not a regular file (a
// directory) or cannot be read, with the reason ("No such file or directory",
// "it is a directory").
Result<std::string> ReadWholeFile(const std::string& path);

// Replaces the file at `path` with `bytes` so that a crash or a kill at any
// moment leaves the old content or the new, never a mix or an empty file: the
// bytes go to a file beside it, are synced and renamed over it, and the folder
// is synced. A failure (with the reason) when it cannot be written; the old
// file is then untouched.
Status WriteFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace corvid
