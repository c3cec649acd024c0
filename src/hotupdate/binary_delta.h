#pragma once
// Binary deltas of a release's files against the previous release's, and the
// delta archive that carries them beside a full patch.
//
// A delta is one zstd frame compressed with the base file as its prefix
// ("patch from" mode, long-distance matching, the window sized to cover base
// and result), so it holds only what changed. The frame records the result's
// size; a decoder writes into a buffer of the size the archive declares and
// refuses a frame that would grow past it.
//
// A delta archive ("patch_fw_A_B.delta.zip") carries every file of the full
// patch "patch_fw_A_B.zip": under the file's own path, either the delta (stored:
// it is compressed already) or, where a delta would not pay, the whole file.
// Its first entry, kManifestName, lists each file:
//   {"format": 1, "files": [
//     {"path": P, "size": N, "blake2b": D, "delta": true,
//      "base_size": N0, "base_blake2b": D0}, ...]}
// "size"/"blake2b" describe the result, "base_*" the file the delta expects
// (only for deltas). Because the entries carry the files' own paths, staging
// and every rule on entry names treat a delta archive as any patch.
//
// Any thread; no global state.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/error.h"

namespace corvid::HotUpdate {

namespace BinaryDelta {

// The archive entry that lists the files; no release file may have this path.
inline constexpr const char* kManifestName = ".corvid/delta.json";

// BLAKE2b-256 of `bytes`, 64 lower-case hexadecimal digits.
std::string Digest(std::string_view bytes);

// The delta that turns `base` into `target` (zstd level `level`).
std::string Make(std::string_view base, std::string_view target, int level = 19);
// `target` from `base` and `delta`; a failure, with the reason, when the
// frame is corrupt, was made against another base size, or would not produce
// exactly `size` bytes.
Result<std::string> Apply(std::string_view base, std::string_view delta, uint64_t size);

struct FileEntry {
  std::string path;
  uint64_t size = 0;
  std::string digest;
  bool delta = false;
  uint64_t base_size = 0;
  std::string base_digest{};  // initialised: an entry written as {path, size, digest} warns of nothing
};

std::string WriteManifest(const std::vector<FileEntry>& files);
// Throws corvid::Error naming the fault for a manifest that does not parse or
// breaks the rules above (a path that is not a relative name inside the
// folder, a digest that is not 64 hexadecimal digits, a repeated path).
std::vector<FileEntry> ReadManifest(std::string_view text);

// Where a base comes from: its bytes, or none when the file is not there.
// ApplyArchive calls it from several threads at once.
using BaseReader = std::function<std::optional<std::string>(const std::string& path)>;

// Applies the delta archive at `archive` to `saveDir`: ok when every file
// was written and renamed into place. Every base is checked (size and
// digest) and every result built and checked beside its destination before
// the first rename, so a failure (a base differs, a result's digest failed,
// the archive is refused) leaves the folder as it was, and its reason names
// the file; the caller falls back to the full patch. The files are made on a
// few threads of its own.
// `max_total` (0: none) bounds the sum of the results' sizes the list may declare.
Status ApplyArchive(const std::string& archive, const std::string& saveDir, const BaseReader& read_base,
                    uint64_t max_total = 0);

}  // namespace BinaryDelta

}  // namespace corvid::HotUpdate
