/*
 * Rebuilds a full patch as a zip whose entries are, file by file, either a delta against the
 * previous release or the whole content. Pool tasks read and plan one entry each; the calling
 * thread then collects the results in archive order and writes the manifest followed by the
 * entries. Errors travel as exceptions, through the futures when a task throws, and the output is
 * committed only after every entry was added.
 */
#include "devtools/delta_archive.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>

#include "hotupdate/binary_delta.h"
#include "platform/data/error.h"
#include "platform/io/thread_pool.h"
#include "platform/io/zip_archive.h"
#include "platform/io/zip_writer.h"

namespace corvid::HotUpdate {

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a task hands back: `entry.delta` tells which of the two `bytes` holds, and `note` stays
// empty unless a delta was made and rejected.
struct Planned {
  BinaryDelta::FileEntry entry;
  std::string bytes;  // the delta, or the whole file
  std::string note;
};

}  // namespace

DeltaArchiveStats WriteDeltaArchive(const std::string& out, const std::string& full_patch,
                                    const std::function<std::string(const std::string& path)>& previous,
                                    unsigned threads, double margin) {
  auto opened = ZipArchive::OpenFile(full_patch, false, true);
  if (!opened) throw Error(full_patch + ": " + opened.error());
  const auto full = std::move(*opened);
  DeltaArchiveStats stats;
  std::error_code ec;
  stats.full_bytes = std::filesystem::file_size(full_patch, ec);

  // Each file is diffed on the pool: level 19 with long matches is slow, and
  // the files are independent. Each task holds its base and result only.
  ThreadPool pool(threads == 0 ? 0 : threads);
  std::vector<std::future<Planned>> work;
  for (int64_t i = 0; i < full->Count(); ++i) {
    const auto stat = full->Stat(i);
    if (!stat || stat->IsDirectory()) continue;
    if (stat->name == BinaryDelta::kManifestName)
      throw Error(full_patch + ": a release file cannot be named " + std::string(BinaryDelta::kManifestName));
    const std::string name = stat->name;
    const int64_t compressed = stat->size;
    // Called here on the caller's thread, not in the task, so `previous` is not run by several
    // threads at once.
    const std::string base_path = previous(name);
    // Each task opens the archive again, so no reader is shared between threads. The captures are
    // copies because the loop's locals are gone by the time the task runs.
    work.push_back(pool.Run([name, compressed, base_path, margin, full_patch, i] {
      auto opened = ZipArchive::OpenFile(full_patch, false, true);
      if (!opened) throw Error(full_patch + ": " + opened.error());
      const auto zip = std::move(*opened);
      const auto content = zip->ReadAll(i);
      if (!content) throw Error(full_patch + ": " + name + ": " + zip->LastError());
      Planned p;
      std::string target(reinterpret_cast<const char*>(content->data()), content->size());
      p.entry.path = name;
      p.entry.size = target.size();
      p.entry.digest = BinaryDelta::Digest(target);
      if (!base_path.empty()) {
        const std::string base = ReadWhole(base_path);
        std::string delta = BinaryDelta::Make(base, target);
        // With a margin of 0.75 and an entry of 1000 compressed bytes, a delta of 750 bytes is
        // kept and one of 751 is dropped for the whole file.
        if (static_cast<double>(delta.size()) <= margin * static_cast<double>(compressed)) {
          p.entry.delta = true;
          p.entry.base_size = base.size();
          p.entry.base_digest = BinaryDelta::Digest(base);
          p.bytes = std::move(delta);
          return p;
        }
        p.note = name + ": a delta (" + std::to_string(delta.size()) + " bytes) would not pay against " +
                 std::to_string(compressed) + " compressed; carried whole";
      }
      p.bytes = std::move(target);
      return p;
    }));
  }
  std::vector<Planned> planned;
  // get() waits for its task and rethrows what it threw. Taking the futures in order keeps the
  // archive's order, whichever task finished first.
  for (auto& w : work) planned.push_back(w.get());

  std::vector<BinaryDelta::FileEntry> manifest;
  for (const auto& p : planned) manifest.push_back(p.entry);
  ZipWriter writer(out);
  if (!writer.AddBytes(BinaryDelta::kManifestName, BinaryDelta::WriteManifest(manifest)))
    throw Error(out + ": " + writer.Error());
  for (auto& p : planned) {
    const bool delta = p.entry.delta;
    (delta ? stats.deltas : stats.whole)++;
    if (!p.note.empty()) stats.notes.push_back(std::move(p.note));
    // A delta is compressed already: deflating it again only costs the client time.
    if (!writer.AddBytes(p.entry.path, std::move(p.bytes), delta)) throw Error(out + ": " + writer.Error());
  }
  if (!writer.Commit()) throw Error(out + ": " + writer.Error());
  stats.delta_bytes = std::filesystem::file_size(out, ec);
  // What a client writes from it: the results, whatever the deltas' sizes.
  stats.unpacked = 0;
  for (const auto& e : manifest) stats.unpacked += e.size;
  return stats;
}

}  // namespace corvid::HotUpdate
