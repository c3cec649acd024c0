#pragma once
// The publisher's side of binary deltas: from a full patch just written and
// the previous release's files, the delta archive that replaces it for a
// client whose files are the previous release's (the format is in
// hotupdate/binary_delta.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvid::HotUpdate {

struct DeltaArchiveStats {
  uint64_t full_bytes = 0;   // the full patch archive
  uint64_t delta_bytes = 0;  // the delta archive
  uint64_t unpacked = 0;     // the results' bytes: what applying it writes
  size_t deltas = 0;         // files carried as deltas
  size_t whole = 0;          // files carried whole (new, or a delta would not pay)
  std::vector<std::string> notes;  // files carried whole although changed, and why
};

// Writes the delta archive `out` for the full patch `full_patch`, whose entry
// P is the release's file P; `previous(P)` gives the previous release's file
// for P, or "" when it has none. A delta is kept only when it is at most
// `margin` times the entry's compressed size in the full patch. Throws
// corvid::Error naming the file when something cannot be read or written.
DeltaArchiveStats WriteDeltaArchive(const std::string& out, const std::string& full_patch,
                                    const std::function<std::string(const std::string& path)>& previous,
                                    unsigned threads, double margin = 0.75);

}  // namespace corvid::HotUpdate
