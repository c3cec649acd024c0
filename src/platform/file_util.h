#pragma once
// Small file helpers shared inside the engine layer.
#include <optional>
#include <string>
#include <string_view>

namespace corvid {

// A relative "/"-separated path that stays inside the folder it is joined to:
// not empty, not absolute, no "..", no backslashes.
bool IsContainedRelativePath(std::string_view path);

// The whole file, or none when it is missing or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace corvid
