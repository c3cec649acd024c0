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

}  // namespace corvid
