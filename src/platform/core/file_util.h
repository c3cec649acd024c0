#pragma once
// Small file helpers shared inside the engine layer.
#include <optional>
#include <string>
#include <string_view>

namespace corvid {

// A relative "/"-separated path that stays inside the folder it is joined to:
// not empty, not absolute, no "..", no backslashes.
bool IsContainedRelativePath(std::string_view path);

// The whole file, or none when it is missing, is not a regular file (a
// directory) or cannot be read; `error`, when given, then receives the reason
// ("No such file or directory", "it is a directory").
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error = nullptr);

// Replaces the file at `path` with `bytes` so that a crash or a kill at any
// moment leaves the old content or the new, never a mix or an empty file: the
// bytes go to a file beside it, are synced and renamed over it, and the folder
// is synced. False (with the reason in `error`) when it cannot be written; the
// old file is then untouched.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

}  // namespace corvid
