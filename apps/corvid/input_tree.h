#pragma once
// The files of an input folder as the packaging commands write them into
// archives. A symbolic link is taken only when it resolves inside the folder
// (a link out of it would copy a file of the build machine into the
// package); entry names are the files' own paths below the folder, never
// with "..", an empty part or a leading "/".
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvid::app {

struct InputFile {
  std::filesystem::path path;  // on disk
  std::string name;            // "/"-separated, relative to the folder
};

// The regular files under `root`, sorted by name. Throws an Error
// naming the first link that leads outside (or nowhere) and the first file
// whose name cannot be an entry name (not UTF-8 among them).
std::vector<InputFile> ListInputTree(const std::filesystem::path& root);

// Whether `name` is a relative "/"-separated path without "..", "." or empty parts.
bool IsSafeEntryName(std::string_view name);

}  // namespace corvid::app
