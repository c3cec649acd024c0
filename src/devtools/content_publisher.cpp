/*
 * Turns a folder of release versions into the tree that a server hands to game clients: a patch
 * between each two neighbouring versions, optional deltas, hotfix scripts, the version list, the
 * channel's configuration and, with keys, signed metadata. Publish reads and checks releases,
 * startup keys, hotfixes and signing keys first, then builds into the staging folder of a
 * ServerTree. Commit moves the results into place in the order they were served, so the order of
 * the Serve calls decides what clients can see first. With refresh set, only the metadata and a
 * due key statement are written.
 */
#include "devtools/content_publisher.h"
#include "devtools/delta_archive.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "boot/md5.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/release_metadata.h"
#include "hotupdate/update_signature.h"
#include "hotupdate/zip_path_util.h"
#include "platform/data/json_document.h"
#include "platform/io/thread_pool.h"
#include "platform/io/zip_archive.h"
#include "platform/io/zip_writer.h"

namespace corvid::HotUpdate {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& message) { throw PublishError(message); }

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path.string() + ": cannot be read");
  std::ostringstream out;
  out << in.rdbuf();
  // Only `in` is asked for errors: an empty file sets the fail bit of `out`, because no character
  // was inserted, and rightly gives an empty string.
  if (in.bad()) Fail(path.string() + ": cannot be read");
  return out.str();
}

// Changes only a to f, which is enough for the hex digests it is used on.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Whether two files hold the same bytes, read a block at a time.
bool SameContent(const std::string& a, const std::string& b) {
  constexpr size_t kBlock = 1 << 20;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa) Fail(a + ": cannot be read: " + std::strerror(errno));
  if (!fb) Fail(b + ": cannot be read: " + std::strerror(errno));
  // One pair of buffers per pool thread: a fresh megabyte for each of
  // thousands of files would be zeroed and faulted in again every time.
  thread_local std::vector<char> ba(kBlock), bb(kBlock);
  for (;;) {
    fa.read(ba.data(), kBlock);
    fb.read(bb.data(), kBlock);
    if (fa.bad()) Fail(a + ": cannot be read");
    if (fb.bad()) Fail(b + ": cannot be read");
    const auto na = fa.gcount(), nb = fb.gcount();
    // The counts are compared first, so memcmp never looks at bytes left in a buffer by an earlier
    // block or file.
    if (na != nb || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) return false;
    // A short block means both files ended together. Two equal files of exactly one block need a
    // second pass, which reads 0 bytes from each and returns here.
    if (na < static_cast<std::streamsize>(kBlock)) return true;
  }
}

// --- versions and releases ---

struct SourceFile {
  std::string path;  // absolute
  uint64_t size = 0;
};

// One version folder, with `files` filled by ScanRelease. PlanPatches walks the map in order, so
// the entries of a patch do not depend on the order in which the file system lists a folder.
struct Release {
  std::string version;  // the folder's name
  fs::path folder;
  std::map<std::string, SourceFile> files;  // by entry name, in byte order
};

// Accepts dot-separated decimal numbers and counts them: "1.0.2" gives true and 3 parts, while
// "1..2" and "1." fail on an empty part. After false, *parts holds only the parts read before the
// bad one.
bool IsVersion(std::string_view v, size_t* parts) {
  *parts = 0;
  if (v.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = v.find('.', start);
    const std::string_view part = v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Ten digits is the length of the largest 32-bit value, 2147483647. A ten-digit number above
    // it, such as 4294967296, is caught by from_chars below.
    if (part.empty() || part.size() > 10) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return false;  // beyond 32 bits
    ++*parts;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Fills r.files with every file below the folder and refuses what a client could not unpack, so
// that a bad name stops the publish here and not an update on a device.
void ScanRelease(Release& r) {
  std::error_code ec;
  std::map<std::string, std::string> folded;  // lower-case name -> the file's path
  // With the error-code overloads a failed step ends the loop instead of throwing, so `ec` has to
  // be looked at after the loop or half a folder would pass for a whole one.
  for (fs::recursive_directory_iterator it(r.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = fs::relative(p, r.folder).generic_string();
    // Entry names carry the UTF-8 flag: other bytes make a patch that no
    // client can open.
    if (!IsUtf8(name)) Fail(PrintableName(p.string()) + ": the name is not UTF-8; a patch cannot carry it");
    // The iterator does not descend into linked folders, so without this test their files would be
    // left out of the release unnoticed.
    if (it->is_symlink() && it->is_directory())
      Fail(p.string() + ": a symbolic link to a folder; publish reads the files of a release only");
    if (it->is_directory()) continue;
    if (!it->is_regular_file()) Fail(p.string() + ": neither a file nor a folder");
    // Asks the client's own extraction rule, with "x" as a stand-alone target folder, so that
    // publisher and client agree on which names are allowed.
    if (name.find('\\') != std::string::npos || !Cobalt::ZipLib::PathUtil::ExtractionPath("x", name))
      Fail(p.string() + ": the client would refuse this name in a patch");
    // Where case does not count (the patch is one archive for every client)
    // the two would land in one file.
    std::string key = name;
    // "UI/Icon.png" and "ui/icon.png" both become "ui/icon.png" and collide below. The unsigned
    // parameter keeps tolower defined for bytes above 127.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (auto [at, fresh] = folded.emplace(key, p.string()); !fresh)
      Fail(at->second + " and " + p.string() + ": names that differ only in case; a patch holds one of them");
    r.files[name] = {p.string(), static_cast<uint64_t>(it->file_size())};
  }
  if (ec) Fail(r.folder.string() + ": cannot be read: " + ec.message());
  const fs::path manifest = r.folder / "assets_manifest.json";
  if (!r.files.count("assets_manifest.json")) Fail(manifest.string() + ": missing (every release needs its manifest)");
  try {
    // Parsed only to prove that the manifest is a JSON object; the patch carries the file's bytes
    // as they are.
    if (!JsonDocument::Parse(ReadWhole(manifest), manifest.string()).Root().IsObject())
      Fail(manifest.string() + ": not a JSON object");
  } catch (const JsonParseError& e) {
    Fail(e.what());
  }
}

// Returns the releases from oldest to newest, at least one, all with the same number of version
// parts and no two equal. PlanPatches and Publish rely on each of these.
std::vector<Release> ReadReleases(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) Fail(dir + ": not a folder");
  std::vector<Release> releases;
  size_t parts = 0;
  std::string parts_of;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind('.', 0) == 0) continue;  // hidden files of editors and file managers
    size_t n = 0;
    if (!it->is_directory() || !IsVersion(name, &n))
      Fail(it->path().string() + ": not a version folder (dot-separated numbers, such as 1.0.2)");
    // The first folder met sets the number of parts that all others must have; `parts_of` keeps
    // its name for the error message.
    if (parts == 0) {
      parts = n;
      parts_of = name;
    } else if (n != parts) {
      // The client cannot compare them: its update would end in an error.
      Fail(it->path().string() + ": the versions " + parts_of + " and " + name + " have different formats");
    }
    releases.push_back({name, it->path(), {}});
  }
  if (ec) Fail(dir + ": cannot be read: " + ec.message());
  if (releases.empty()) Fail(dir + ": holds no version folder");
  std::sort(releases.begin(), releases.end(), [](const Release& a, const Release& b) {
    return HotUpdateConfig::CompareVersion(a.version, b.version) < 0;
  });
  // Different names can compare as equal versions. Sorting has put equals side by side, so
  // comparing neighbours finds them all.
  for (size_t i = 1; i < releases.size(); ++i)
    if (HotUpdateConfig::CompareVersion(releases[i - 1].version, releases[i].version) == 0)
      Fail((fs::path(dir) / releases[i].version).string() + ": the same version as " +
           (fs::path(dir) / releases[i - 1].version).string());
  for (auto& r : releases) ScanRelease(r);
  return releases;
}

// --- the startup keys ---

// Members that publish writes itself.
bool IsOwnKey(std::string_view key, bool hotfix) {
  // "hotfix_scripts" is publish's own only when hotfix folders are given; otherwise the startup
  // file may bring its own.
  return key == "download_version_url" || key == "download_patch_dir" || (hotfix && key == "hotfix_scripts");
}

// Checks the operator's startup keys before anything is written, since ServeConfig copies them to
// the clients unchanged. Keys without a rule here pass through. No file name gives no document,
// which is no error.
std::optional<JsonDocument> ReadStartup(const std::string& file, bool hotfix, size_t version_parts) {
  if (file.empty()) return std::nullopt;
  std::optional<JsonDocument> doc;
  try {
    doc = JsonDocument::Parse(ReadWhole(file), file);
  } catch (const JsonParseError& e) {
    Fail(e.what());
  }
  JsonView root = doc->Root();
  if (!root.IsObject()) Fail(file + ": must be a JSON object of startup keys");
  std::set<std::string> seen;
  for (size_t i = 0; i < root.Size(); ++i) {
    const std::string key(root.MemberName(i));
    const std::string text = HotUpdateConfig::ValueText(root.MemberValue(i));
    const std::string at = file + ": \"" + key + "\"";
    // Members are walked by index, so a repeated key shows up here instead of one of its values
    // being used silently.
    if (!seen.insert(key).second) Fail(at + " is given twice");
    if (IsOwnKey(key, hotfix)) Fail(at + " is written by publish (from --url or --hotfix); leave it out");
    if (key == "wifi_auto_download_size" || key == "nowifi_auto_download_size") {
      int32_t value = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      // The number must use up the whole text: "10MB" stops from_chars at the M and is refused, as
      // is a value beyond 32 bits.
      if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        Fail(at + " must be a whole number of bytes (32-bit), not \"" + text + "\"");
    } else if (key == "download_patch_dirs") {
      auto list = JsonDocument::TryParse(text);
      bool ok = list && list->Root().IsArray();
      for (size_t k = 0; ok && k < list->Root().Size(); ++k)
        ok = list->Root()[k].IsString() && !list->Root()[k].GetString().empty();
      if (!ok) Fail(at + " must be an array of addresses");
    } else if (key == "web_download_urls" || key == "hotfix_scripts") {
      auto object = JsonDocument::TryParse(text);
      // An empty text is accepted for these two keys; any other text must parse as an object.
      if (!text.empty() && !(object && object->Root().IsObject())) Fail(at + " must be a JSON object");
    } else if (key == "force_download_version" && !text.empty()) {
      size_t parts = 0;
      if (!IsVersion(text, &parts)) Fail(at + " is no version: \"" + text + "\"");
      // All releases share one part count, so a forced version with another count could not be
      // compared with any of them.
      if (parts != version_parts)
        Fail(at + " = " + text + " has another format than the releases; the client cannot compare them");
    }
  }
  return doc;
}

// --- hotfix scripts ---

struct HotfixScript {
  std::string name;    // "Manager/LoginD.lua"
  std::string source;  // absolute path
};

struct Hotfix {
  std::string version;
  std::vector<HotfixScript> scripts;  // by name
};

// Turns each "VERSION=DIR" into a hotfix with its scripts. The version must match a release
// folder's name exactly and appear once, since it becomes a member name in the configuration.
std::vector<Hotfix> ReadHotfixes(const std::vector<std::string>& specs, const std::vector<Release>& releases,
                                 std::vector<std::string>& warnings) {
  std::vector<Hotfix> out;
  for (const auto& spec : specs) {
    // Splits at the first "=", so the folder may contain more of them: "1.0.2=a=b" gives version
    // "1.0.2" and folder "a=b".
    const size_t eq = spec.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == spec.size())
      Fail("--hotfix " + spec + ": expected VERSION=DIR");
    Hotfix h{spec.substr(0, eq), {}};
    const fs::path dir = spec.substr(eq + 1);
    if (std::none_of(releases.begin(), releases.end(), [&](const Release& r) { return r.version == h.version; }))
      Fail("--hotfix " + spec + ": " + h.version + " is none of the releases");
    if (std::any_of(out.begin(), out.end(), [&](const Hotfix& o) { return o.version == h.version; }))
      Fail("--hotfix " + spec + ": a second hotfix folder for " + h.version);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) Fail("--hotfix " + spec + ": " + dir.string() + " is not a folder");
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const std::string name = fs::relative(it->path(), dir).generic_string();
      if (!IsUtf8(name)) Fail(PrintableName(it->path().string()) + ": the name is not UTF-8; a hotfix list cannot carry it");
      if (it->path().extension() != ".lua") {
        warnings.push_back(it->path().string() + ": not a .lua script; the hotfix leaves it out");
        continue;
      }
      if (it->file_size() == 0) Fail(it->path().string() + ": empty (the client takes an empty download for a failure)");
      if (name.find('\\') != std::string::npos || !Cobalt::ZipLib::PathUtil::ExtractionPath("x", name))
        Fail(it->path().string() + ": a name that cannot be served");
      h.scripts.push_back({name, it->path().string()});
    }
    if (ec) Fail(dir.string() + ": cannot be read: " + ec.message());
    if (h.scripts.empty()) Fail("--hotfix " + spec + ": " + dir.string() + " holds no .lua script");
    // Folder listings have no fixed order; sorting gives the same configuration text on every run,
    // so Commit can recognise it as unchanged.
    std::sort(h.scripts.begin(), h.scripts.end(),
              [](const HotfixScript& a, const HotfixScript& b) { return a.name < b.name; });
    out.push_back(std::move(h));
  }
  return out;
}

// Percent-encodes what may not stand in a URL path as it is.
std::string UrlPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The two halves of the byte index the digits: a space, 0x20, becomes "%20". `c` must be
      // unsigned, or a byte above 127 would give a negative index.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// --- the staged server tree ---

// Files are built under a staging folder inside the server folder and moved
// into place by Commit, in the order they were served. Serve is the one door
// through which every served file passes.
class ServerTree {
 public:
  ServerTree(fs::path out, std::optional<UpdateSignature::SecretKey> key) : out_(std::move(out)), key_(std::move(key)) {
    Open();
  }
  // Where the tree is written.
  const fs::path& Out() const { return out_; }

  struct Served {
    // Relative to the server folder, with "/" separators; also the key that SetUnpacked searches
    // for.
    std::string rel;
    std::string staged;             // its bytes
    std::optional<uint64_t> unpacked;  // for an archive
    std::string kind;                  // of an archive: "zip", "delta"
  };
  // Every file served so far but the signatures, for the release metadata.
  const std::vector<Served>& Content() const { return content_; }
  // `rel` is an archive of `kind` that unpacks to `bytes` in all.
  void SetUnpacked(const std::string& rel, uint64_t bytes, const std::string& kind = "zip") {
    // The archive must have gone through Serve before; for a path not listed yet nothing is
    // changed.
    for (auto& c : content_)
      if (c.rel == rel) {
        c.unpacked = bytes;
        c.kind = kind;
      }
  }

 private:
  // Prepares the server folder and an empty staging folder named after this process, so that
  // publishers running side by side do not share one.
  void Open() {
    std::error_code ec;
    fs::create_directories(out_, ec);
    if (ec) Fail(out_.string() + ": cannot be created: " + ec.message());
    // A publish that was killed left its staging folder behind: drop the
    // folders of processes that are gone, so none lingers on the server.
    const std::string prefix = ".corvid-publish-";
    for (fs::directory_iterator it(out_, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
      std::error_code rm;
      // Signal 0 only asks whether the process exists. ESRCH means it is gone; other errors, such
      // as a process of another user, leave its folder alone. The test for a positive number also
      // keeps names without one, which strtol reads as 0, away from kill.
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(it->path(), rm);
    }
    // Drops an error of the listing above: tidying up is optional, and only the staging folder has
    // to work.
    ec.clear();
    // Being inside the server folder keeps the staged files on its file system, where Commit can
    // rename them instead of copying.
    stage_ = out_ / (prefix + std::to_string(::getpid()));
    // A process number can come round again, so a folder left under the same number is emptied
    // before use.
    fs::remove_all(stage_, ec);
    fs::create_directories(stage_, ec);
    if (ec) Fail(stage_.string() + ": cannot be created: " + ec.message());
  }

 public:
  // Runs after success and after a throw alike, and removes what Commit did not move, unchanged
  // files included. The error-code overload keeps the destructor from throwing.
  ~ServerTree() {
    std::error_code ec;
    fs::remove_all(stage_, ec);
  }

  // Where `rel` is built; its folder exists.
  std::string StagePath(const std::string& rel) {
    const fs::path p = stage_ / rel;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    if (ec) Fail(p.parent_path().string() + ": cannot be created: " + ec.message());
    return p.string();
  }

  // `rel` has been built at StagePath(rel) and is to be served; `sign`:
  // with its own "<rel>.sig" (what clients before the metadata check).
  void Serve(const std::string& rel, std::string detail = {}, bool sign = true) {
    // Size and signature are taken from the staged file now, so it must be complete and must not
    // change between this call and Commit.
    PublishedFile f;
    f.path = rel;
    f.size = static_cast<int64_t>(fs::file_size(stage_ / rel));
    f.detail = std::move(detail);
    served_.push_back(std::move(f));
    // Metadata, key statements and their signatures arrive with `sign` false. They stay out of
    // content_, so the metadata never has to list itself.
    if (!sign) return;
    content_.push_back({rel, (stage_ / rel).string(), std::nullopt, {}});
    // Without a key the file is still listed in content_; it just gets no signature beside it.
    if (!key_) return;
    // Signed after the file is complete; put in place right after it.
    const auto signature = UpdateSignature::SignFile((stage_ / rel).string(), *key_);
    if (!signature) Fail(signature.error());
    const std::string sig_rel = rel + ".sig";
    WriteStaged(sig_rel, *signature);
    served_.push_back({sig_rel, static_cast<int64_t>(signature->size()), false, {}});
  }

  void ServeBytes(const std::string& rel, const std::string& bytes, std::string detail = {}, bool sign = true) {
    WriteStaged(rel, bytes);
    Serve(rel, std::move(detail), sign);
  }

  // Moves the files one by one in serving order and returns the list with unchanged ones marked. A
  // failure stops here and leaves the files already moved in place, which is why files that refer
  // to others have to be served after them.
  std::vector<PublishedFile> Commit() {
    for (auto& f : served_) {
      const fs::path from = stage_ / f.path, to = out_ / f.path;
      std::error_code ec;
      // The size is compared first because it is cheap; the bytes are read only when the sizes
      // agree.
      if (fs::is_regular_file(to, ec) && static_cast<int64_t>(fs::file_size(to, ec)) == f.size &&
          SameContent(from.string(), to.string())) {
        f.unchanged = true;  // left alone: its time stamp and caches stay valid
        continue;
      }
      fs::create_directories(to.parent_path(), ec);
      // Replaces an existing file in one step, so a reader gets the old or the new one. It also
      // overwrites `ec`: a folder that could not be created shows up as a failed rename.
      fs::rename(from, to, ec);
      if (ec) Fail(to.string() + ": cannot be written: " + ec.message());
    }
    return served_;
  }

 private:
  void WriteStaged(const std::string& rel, const std::string& bytes) {
    const std::string path = StagePath(rel);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's destructor would swallow a late write error such as a full disk, so the flush
    // brings it out here.
    if (!out.flush()) Fail(path + ": cannot be written");
  }

  fs::path out_;
  std::optional<UpdateSignature::SecretKey> key_;
  fs::path stage_;
  std::vector<PublishedFile> served_;
  std::vector<Served> content_;
};

// The delta archive of one step, from its full patch and the step's older
// release, served beside the full patch with its MD5 file.
void ServeDeltaArchive(ServerTree& tree, const std::string& rel_stem, const std::string& full_path,
                       const Release& previous, unsigned threads, PublishResult& result) {
  // For the stem "patch_fw_1.0.1_1.0.2" this serves "patch_fw_1.0.1_1.0.2.delta.zip" and, further
  // down, "patch_fw_1.0.1_1.0.2.delta.txt".
  const std::string rel = rel_stem + ".delta.zip";
  const std::string path = tree.StagePath(rel);
  DeltaArchiveStats stats;
  try {
    // The callback gives the path of the older release's file, or an empty string when that
    // release has no file of this name.
    stats = WriteDeltaArchive(path, full_path, [&](const std::string& name) {
      const auto it = previous.files.find(name);
      return it == previous.files.end() ? std::string() : it->second.path;
    }, threads);
  } catch (const Error& e) {
    Fail(e.what());
  }
  tree.Serve(rel, std::to_string(stats.deltas) + " deltas, " + std::to_string(stats.whole) + " whole");
  tree.SetUnpacked(rel, stats.unpacked, "delta");
  const auto md5 = Md5::EncodeFile(path);
  if (!md5) Fail(path + ": cannot be read back");
  // The digest comes from the staged archive, before Commit moves it, so it describes exactly the
  // bytes that will be served.
  tree.ServeBytes(rel_stem + ".delta.txt", Upper(*md5));
  PublishedDelta step;
  step.patch = fs::path(rel_stem).filename().string();
  step.full_bytes = stats.full_bytes;
  step.delta_bytes = stats.delta_bytes;
  step.deltas = stats.deltas;
  step.whole = stats.whole;
  step.notes = std::move(stats.notes);
  result.deltas.push_back(std::move(step));
}

std::string NormalisedBase(const std::string& url) {
  std::string base = url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const bool scheme = base.rfind("http://", 0) == 0 || base.rfind("https://", 0) == 0;
  // Without "://" the sum wraps round to 2, which does no harm because `scheme` is false then and
  // is tested first.
  const size_t host = base.find("://") + 3;
  if (!scheme || base.size() <= host) Fail("--url " + url + ": expected an http:// or https:// address");
  for (unsigned char c : base)
    if (c <= ' ' || c == '"' || c == '\\' || c == '?' || c == '#' || c >= 0x7f)
      Fail("--url " + url + ": an address cannot hold '" + std::string(1, static_cast<char>(c)) + "'");
  return base;
}

}  // namespace

// Packs the files in the order given, each under its entry name, and returns their unpacked size
// in total, which ServePatches hands on to the metadata. A file that cannot be added or a failed
// Commit ends in a PublishError.
int64_t ContentPublisher::WriteArchive(const std::string& archive,
                                       const std::vector<std::pair<std::string, std::string>>& files,
                                       unsigned threads, uint64_t stream_above) {
  // The classic zip form counts entries in 16 bits, and 0xffff is kept as the mark for the
  // extended form: 65534 files pass, 65535 do not.
  if (files.size() >= 0xffff) Fail(archive + ": more than 65534 files in one patch");
  // Patches keep to the classic zip form, and to zip's own deflate level so
  // that their sizes compare with what zip makes.
  ZipWriter::Options options;
  options.threads = threads;
  options.stream_above = stream_above;
  options.level = 6;
  // Keeps the extended form out, which is what makes an archive beyond the classic limits a fault
  // to be reported below.
  options.zip64 = false;
  options.unique_ignoring_case = true;
  ZipWriter writer(archive, options);
  for (const auto& [name, source] : files)
    if (!writer.AddFile(name, source)) Fail(archive + ": " + writer.Error());
  if (!writer.Commit()) {
    std::string error = writer.Error();
    switch (writer.LastFault()) {
      case ZipWriter::Fault::kTooLarge:
        error = archive + ": the patch exceeds the 4 GiB that a zip archive without extensions holds";
        break;
      case ZipWriter::Fault::kChanged:
        // Cuts the writer's message before its last ": changed" and puts this text there. When
        // that part does not occur, rfind gives npos and the message is kept whole.
        error = error.substr(0, error.rfind(": changed")) + ": changed while it was being published";
        break;
      default:
        break;
    }
    Fail(error);
  }
  return static_cast<int64_t>(writer.TotalSize());
}

namespace {

// Returns a key or throws, which is why ReadSigningKeys may dereference the result unchecked. File
// modes only lead to a warning: 0640 gives one, 0600 does not.
std::optional<UpdateSignature::SecretKey> ReadSecret(const std::string& option, const std::string& path,
                                                      std::vector<std::string>& warnings) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) Fail(option + " " + path + ": " + std::strerror(errno));
  // A secret others can read is no longer a secret: say so.
  if (st.st_mode & 077)
    warnings.push_back(option + " " + path + ": the secret key is readable by others (chmod 600 " + path + ")");
  auto key = UpdateSignature::ParseSecretKey(ReadWhole(path));
  if (!key) Fail(option + " " + path + ": not a secret key of `corvid keygen`");
  return key;
}

// The first key of `sign` makes the signature beside each file, and all of them sign the metadata.
// The `rotate_from` keys sign only the statement that replaces them.
struct SigningKeys {
  std::vector<UpdateSignature::SecretKey> sign;
  std::vector<UpdateSignature::SecretKey> rotate_from;
  int64_t expires_in = 0;  // seconds
};

// "7d", "12h", "30m", "45s" or a number of seconds; 0 is allowed (metadata
// that has expired already withdraws a release at once).
int64_t ParseDuration(const std::string& text) {
  if (text.empty()) Fail("--expires: empty");
  int64_t unit = 1;
  std::string digits = text;
  // "7d" leaves the digits "7" and the unit 86400, so 604800 seconds. A text without a unit letter
  // is taken as seconds.
  switch (text.back()) {
    case 's': unit = 1; digits.pop_back(); break;
    case 'm': unit = 60; digits.pop_back(); break;
    case 'h': unit = 3600; digits.pop_back(); break;
    case 'd': unit = 86400; digits.pop_back(); break;
    default: break;
  }
  int64_t n = -1;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The limit is applied before multiplying, so n * unit stays within 2^40 and can be added to the
  // current time without overflow. For days it is 12725829. A lone "d" leaves no digits and is
  // refused.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || n < 0 ||
      n > (int64_t{1} << 40) / unit)
    Fail("--expires " + text + ": expected a duration such as 7d, 12h, 30m or 45s");
  return n * unit;
}

SigningKeys ReadSigningKeys(const PublishOptions& o, std::vector<std::string>& warnings) {
  SigningKeys k;
  for (const auto& path : o.sign) k.sign.push_back(*ReadSecret("--sign", path, warnings));
  for (const auto& path : o.rotate_from) k.rotate_from.push_back(*ReadSecret("--rotate-from", path, warnings));
  if (!o.rotate_from.empty() && k.sign.empty()) Fail("--rotate-from needs --sign NEW: the keys that replace the old");
  if (o.refresh && k.sign.empty()) Fail("--refresh needs --sign SECRET");
  // Parsed even when no key is given, so a malformed duration is reported on unsigned publishes
  // too.
  k.expires_in = ParseDuration(o.expires);
  return k;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Above every serial the tree served before, and above the time, so that a
// tree rebuilt from nothing still outranks what clients have seen.
uint64_t NextSerial(const fs::path& out, const std::string& channel) {
  uint64_t serial = static_cast<uint64_t>(Now());
  std::error_code ec;
  const fs::path old = out / ReleaseMetadata::FileName(channel);
  if (fs::is_regular_file(old, ec)) {
    // With the clock at 1000, an old serial of 1000 gives 1001 and an old serial of 400 gives
    // 1000. Old metadata that does not parse is passed over, and the time alone decides.
    if (auto m = ReleaseMetadata::Parse(ReadWhole(old))) serial = std::max(serial, m->serial + 1);
  }
  return serial;
}

// The next key statement, unless the latest already names these keys.
void ServeRotation(ServerTree& tree, const SigningKeys& keys) {
  // Without keys to replace there is no statement to write; this is the usual case.
  if (keys.rotate_from.empty()) return;
  TrustedKeys next;
  for (const auto& k : keys.sign) next.keys.push_back(k.Public());
  // Every new key has to sign: two --sign keys give a threshold of 2, which ServeMetadata meets by
  // signing with all of them.
  next.threshold = static_cast<int>(next.keys.size());
  uint64_t sequence = 1;
  std::error_code ec;
  // Finds the first number without a statement, counting from 1. Statements must therefore stay in
  // the server folder without gaps, or a number would be used again.
  for (; fs::is_regular_file(tree.Out() / KeyRotation::FileName(sequence), ec); ++sequence) {
  }
  if (sequence > 1) {
    auto last = KeyRotation::Parse(ReadWhole(tree.Out() / KeyRotation::FileName(sequence - 1)));
    // Repeating a publish with the same --rotate-from options ends here, so it does not add a new
    // statement each time.
    if (last && last->next.keys == next.keys && last->next.threshold == next.threshold) return;
  }
  KeyRotation r;
  r.sequence = sequence;
  r.next = next;
  const std::string text = r.ToJson();
  tree.ServeBytes(KeyRotation::FileName(sequence), text, "keys replaced", false);
  // Signed with the keys being replaced, since those are the ones a client that has not followed
  // the change still holds. The signature covers the same `text` that was served above.
  tree.ServeBytes(KeyRotation::FileName(sequence) + ".sig",
                  SignatureSet::Make(ReleaseMetadata::kRotationContext, text, keys.rotate_from), {}, false);
}

// Files a startup key names under BASE that the operator put in the server
// folder (announcement, modules file, package and its checksum): listed too.
std::vector<std::pair<std::string, fs::path>> NamedFiles(const std::optional<JsonDocument>& startup,
                                                          const std::string& base, const fs::path& out) {
  // Collects the addresses first and then keeps those that lead to a file in the server folder.
  // Addresses elsewhere and files not there are left out without an error.
  std::vector<std::string> urls;
  if (startup) {
    const JsonView root = startup->Root();
    for (const char* key : {"announcement_file", "module_file", "web_download_url"})
      if (std::string url = HotUpdateConfig::ValueText(root.Find(key)); !url.empty()) urls.push_back(url);
    if (auto web = JsonDocument::TryParse(HotUpdateConfig::ValueText(root.Find("web_download_urls")));
        web && web->Root().IsObject())
      for (size_t i = 0; i < web->Root().Size(); ++i) urls.push_back(HotUpdateConfig::ValueText(web->Root().MemberValue(i)));
  }
  std::vector<std::pair<std::string, fs::path>> found;
  for (std::string url : urls) {
    const std::string apk = ".apk";
    std::vector<std::string> both{url};
    // A package brings its checksum along: "app/game.apk" also looks for "app/game.txt".
    if (url.size() > apk.size() && url.compare(url.size() - apk.size(), apk.size(), apk) == 0)
      both.push_back(url.substr(0, url.size() - apk.size()) + ".txt");
    for (const auto& u : both) {
      // The added "/" keeps an address that merely begins with the same letters, such as one under
      // BASE2, from counting as under BASE.
      if (u.rfind(base + "/", 0) != 0) continue;
      const std::string rel = u.substr(base.size() + 1);
      std::error_code ec;
      if (fs::is_regular_file(out / rel, ec)) found.emplace_back(rel, out / rel);
    }
  }
  return found;
}

// Writes the metadata and then its signatures, both over one `text`: a second ToJson call is
// avoided so that the signed bytes are certain to be the served ones.
void ServeMetadata(ServerTree& tree, ReleaseMetadata m, const SigningKeys& keys, PublishResult& result) {
  const std::string text = m.ToJson();
  const std::string name = ReleaseMetadata::FileName(m.channel);
  tree.ServeBytes(name, text, std::to_string(m.files.size()) + " files, serial " + std::to_string(m.serial), false);
  tree.ServeBytes(name + ".sig", SignatureSet::Make(ReleaseMetadata::kMetadataContext, text, keys.sign), {}, false);
  result.serial = m.serial;
  result.expires = m.expires;
}

// Must run after everything else has been served, because it lists what tree.Content() holds at
// that moment. Digests of served files come from the staging folder, those of named files from the
// server folder.
ReleaseMetadata MetadataOf(const ServerTree& tree, const std::vector<std::string>& versions, const std::string& channel,
                           const std::vector<std::pair<std::string, fs::path>>& named, const SigningKeys& keys) {
  ReleaseMetadata m;
  m.channel = channel;
  m.serial = NextSerial(tree.Out(), channel);
  m.published = Now();
  m.expires = m.published + keys.expires_in;
  m.versions = versions;
  const auto add = [&](const std::string& rel, const std::string& file, std::optional<uint64_t> unpacked,
                       const std::string& kind) {
    auto digest = ContentDigest::OfFile(file, HotUpdate::DigestKind::Sha256);
    if (!digest) Fail(digest.error());
    HotUpdate::ReleaseFile entry;
    entry.digest_kind = HotUpdate::DigestKind::Sha256;
    entry.path = rel;
    std::error_code ec;
    entry.size = fs::file_size(file, ec);
    entry.digest = *digest;
    entry.unpacked = unpacked;
    entry.kind = kind;
    // The first entry for a path stays. Served files are added before named ones, so when a
    // startup key names a file that this run also writes, the new bytes are listed and not the old
    // file's.
    for (auto& e : m.files)
      if (e.path == rel) return;
    m.files.push_back(std::move(entry));
  };
  for (const auto& c : tree.Content()) add(c.rel, c.staged, c.unpacked, c.kind);
  for (const auto& [rel, file] : named) add(rel, file.string(), std::nullopt, "");
  return m;
}

// Per pair of releases: what the patch carries.
struct Patch {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
};

// Plans one patch per pair of neighbours: 1.0.1, 1.0.2 and 1.0.3 give 1.0.1 to 1.0.2 and 1.0.2 to
// 1.0.3, but none from 1.0.1 to 1.0.3. A single release gives no patch. The comparisons run on the
// pool while the loop goes on queueing.
std::vector<Patch> PlanPatches(const std::vector<Release>& releases, unsigned threads,
                               std::vector<std::string>& warnings) {
  std::vector<Patch> patches;
  ThreadPool pool(threads);
  struct Pending {
    size_t patch;
    std::string name, source;
    // Left without a result when the file is known to belong in the patch and no comparison was
    // started.
    std::future<bool> same;
  };
  std::vector<Pending> pending;
  for (size_t i = 1; i < releases.size(); ++i) {
    const Release &a = releases[i - 1], &b = releases[i];
    patches.push_back({"patch_fw_" + a.version + "_" + b.version, {}});
    for (const auto& [name, file] : b.files) {
      auto old = a.files.find(name);
      // A new file or one of another size has certainly changed, so neither version has to be
      // read.
      if (old == a.files.end() || old->second.size != file.size) {
        pending.push_back({i - 1, name, file.path, {}});
        continue;
      }
      // Captured by value below, because the task may run after this pass of the loop has ended.
      const std::string x = old->second.path, y = file.path;
      pending.push_back({i - 1, name, file.path, pool.Run([x, y] { return SameContent(x, y); })});
    }
    for (const auto& [name, file] : a.files)
      if (!b.files.count(name))
        warnings.push_back(a.version + " -> " + b.version + ": " + name +
                           " is gone from the release, but a patch cannot delete it; updated clients keep it");
  }
  // Results are taken in queueing order, so the entries stay in name order whichever comparison
  // finishes first.
  for (auto& p : pending)
    if (!p.same.valid() || !p.same.get()) patches[p.patch].files.emplace_back(p.name, p.source);
  return patches;
}

void ServePatches(ServerTree& tree, const std::vector<Patch>& patches, const std::vector<Release>& releases,
                  bool deltas, unsigned threads, PublishResult& result) {
  const std::string patch_dir = "patch/" + HotUpdateConfig::GetSystemPath() + "/";
  for (size_t k = 0; k < patches.size(); ++k) {
    const Patch& p = patches[k];
    if (p.files.empty()) result.warnings.push_back(p.name + ": the two releases hold the same files; the patch is empty");
    const std::string zip_rel = patch_dir + p.name + ".zip";
    const std::string zip_path = tree.StagePath(zip_rel);
    const int64_t bytes = ContentPublisher::WriteArchive(zip_path, p.files, threads);
    tree.Serve(zip_rel, std::to_string(p.files.size()) + (p.files.size() == 1 ? " file, " : " files, ") +
                            std::to_string(bytes) + " bytes unpacked");
    // Comes after Serve, which creates the entry that this call completes.
    tree.SetUnpacked(zip_rel, static_cast<uint64_t>(bytes));
    const auto md5 = Md5::EncodeFile(zip_path);
    if (!md5) Fail(zip_path + ": cannot be read back");
    tree.ServeBytes(patch_dir + p.name + ".txt", Upper(*md5));
    // Patch k leads from releases[k] to releases[k + 1], so releases[k] is the older side that
    // deltas start from.
    if (deltas) ServeDeltaArchive(tree, patch_dir + p.name, zip_path, releases[k], threads, result);
  }
}

// The startup member "hotfix_scripts" ("" without hotfixes).
std::string ServeHotfixes(ServerTree& tree, const std::vector<Hotfix>& hotfixes, const std::string& base) {
  // Serves each script and builds an object of the form {"1.0.2": {"URL": {name: address}, "MD5":
  // {name: digest}}}. Names stay as they are in both lists; only the address is percent-encoded.
  if (hotfixes.empty()) return {};
  JsonWriter hotfix_json;
  hotfix_json.StartObject();
  for (const auto& h : hotfixes) {
    std::vector<std::pair<std::string, std::string>> urls, digests;
    for (const auto& s : h.scripts) {
      const std::string rel = "hotfix/" + h.version + "/" + s.name;
      // Read once, so the digest and the served file come from the same bytes even if the script
      // is edited meanwhile.
      const std::string bytes = ReadWhole(s.source);
      tree.ServeBytes(rel, bytes);
      urls.emplace_back(s.name, base + "/" + UrlPath(rel));
      digests.emplace_back(s.name, Upper(Md5::Encode(bytes)));
    }
    hotfix_json.Key(h.version).StartObject().Key("URL").StartObject();
    for (const auto& [k, v] : urls) hotfix_json.Key(k).String(v);
    hotfix_json.EndObject().Key("MD5").StartObject();
    for (const auto& [k, v] : digests) hotfix_json.Key(k).String(v);
    hotfix_json.EndObject().EndObject();
  }
  hotfix_json.EndObject();
  return hotfix_json.Take();
}

void ServeConfig(ServerTree& tree, const PublishOptions& o, const std::string& base,
                 const std::optional<JsonDocument>& startup, const std::string& hotfix_text) {
  // Writes one complete set of startup members. It runs for "default" and again for the label, so
  // both blocks hold the same values.
  const auto write_startup = [&](JsonWriter& w) {
    w.StartObject();
    w.Key("download_version_url").String(base + "/version.txt");
    w.Key("download_patch_dir").String(base + "/patch");
    if (startup) {
      JsonView root = startup->Root();
      // Copied in the operator's order. ReadStartup has refused the two address keys written
      // above, so they cannot appear twice.
      for (size_t i = 0; i < root.Size(); ++i)
        if (root.MemberName(i) != "delta") w.Key(root.MemberName(i)).Value(root.MemberValue(i));  // publish's own
    }
    if (!hotfix_text.empty()) {
      // Parsed again so that it goes in as an object and not as a quoted string. When hotfixes are
      // given, ReadStartup refuses a "hotfix_scripts" of the operator's, so the member is written
      // once.
      w.Key("hotfix_scripts").Value(JsonDocument::Parse(hotfix_text).Root());
    } else if (!startup || !startup->Root().Find("hotfix_scripts")) {
      // The client reads the member at every start and logs its absence as an
      // error: a tree without hotfix scripts says so with an empty list.
      w.Key("hotfix_scripts").StartObject().EndObject();
    }
    w.EndObject();
  };
  JsonWriter config({.indent = 2});
  config.StartObject().Key("default");
  write_startup(config);
  if (!o.label.empty()) {
    config.Key(o.label);
    write_startup(config);
  }
  config.EndObject();
  tree.ServeBytes(o.channel + "_config.dis", config.Take() + "\n");
}

void CheckChannelAndLabel(const PublishOptions& o) {
  if (o.channel.empty() || o.channel.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
    Fail("--channel " + o.channel + ": letters, digits, '_' and '-' only (it names a file)");
  // ServeConfig would otherwise write two members named "default" into one object.
  if (o.label == "default") Fail("--label default: \"default\" is always written; name the client's own label");
}

// --refresh: the channel's metadata again, nothing else rebuilt.
PublishResult Refresh(const PublishOptions& o) {
  PublishResult result;
  // Of the options Publish requires, only the server folder is needed: versions and file list come
  // from the metadata already there.
  if (o.out.empty()) Fail("--refresh needs --out SERVER");
  CheckChannelAndLabel(o);
  const SigningKeys keys = ReadSigningKeys(o, result.warnings);
  std::error_code ec;
  const fs::path out = fs::weakly_canonical(fs::absolute(o.out), ec);
  const fs::path file = out / ReleaseMetadata::FileName(o.channel);
  if (!fs::is_regular_file(file, ec)) Fail(file.string() + ": missing (publish with --sign first)");
  auto m = ReleaseMetadata::Parse(ReadWhole(file));
  if (!m) Fail(file.string() + ": " + m.error());
  // Texts that change without a rebuild (the configuration, when a
  // roll-out or withdrawal rewrote it) are listed as they are now; archives
  // and scripts never change under their names.
  for (auto& entry : m->files) {
    // A kind marks an archive. Archives and hotfix scripts keep the size and digest they were
    // published with.
    if (!entry.kind.empty() || entry.path.rfind("hotfix/", 0) == 0) continue;
    const fs::path path = out / entry.path;
    // An entry whose file is not in the server folder keeps its old values.
    if (!fs::is_regular_file(path, ec)) continue;
    auto digest = ContentDigest::OfFile(path.string(), entry.digest_kind);
    if (!digest) Fail(digest.error());
    entry.size = fs::file_size(path, ec);
    entry.digest = *digest;
  }
  // The serial must go up although the list may be the same, so that clients take this metadata as
  // newer than what they have seen.
  m->serial = NextSerial(out, o.channel);
  m->published = Now();
  m->expires = m->published + keys.expires_in;
  // Needs no key for single files: what Refresh serves carries signatures made over the text
  // itself.
  ServerTree tree(out, std::nullopt);
  ServeRotation(tree, keys);
  // Copied before `m` is moved into ServeMetadata on the next step.
  result.versions = m->versions;
  ServeMetadata(tree, std::move(*m), keys, result);
  result.files = tree.Commit();
  return result;
}

}  // namespace

PublishResult ContentPublisher::Publish(const PublishOptions& o) {
  if (o.refresh) return Refresh(o);
  PublishResult result;
  if (o.releases.empty() || o.url.empty() || o.out.empty()) Fail("--releases, --url and --out are all required");
  const std::string base = NormalisedBase(o.url);
  CheckChannelAndLabel(o);

  // Everything is read and checked before the server folder is touched.
  std::vector<Release> releases = ReadReleases(o.releases);
  for (const auto& r : releases) result.versions.push_back(r.version);
  size_t version_parts = 0;
  // Only the count is wanted; ReadReleases has already checked the name and that the other
  // releases have as many parts.
  IsVersion(releases.front().version, &version_parts);
  const auto startup = ReadStartup(o.startup, !o.hotfix.empty(), version_parts);
  const auto hotfixes = ReadHotfixes(o.hotfix, releases, result.warnings);
  std::error_code ec;
  const fs::path out = fs::weakly_canonical(fs::absolute(o.out), ec);
  for (const auto& r : releases) {
    const fs::path folder = fs::weakly_canonical(fs::absolute(r.folder), ec);
    // Compares whole path components. If the release path ends first, the server folder lies
    // inside it; if the server path ends first, the release lies inside that; both ending means
    // the same folder. "rel/1" and "rel/10" differ in a component and do not overlap.
    const auto [a, b] = std::mismatch(folder.begin(), folder.end(), out.begin(), out.end());
    if (a == folder.end() || b == out.end())
      Fail(o.out + ": the server folder and the release " + r.folder.string() + " overlap");
  }
  if (fs::exists(out, ec) && !fs::is_directory(out, ec)) Fail(o.out + ": not a folder");
  const SigningKeys keys = ReadSigningKeys(o, result.warnings);
  // Reads both sides of each pair, so it comes before ServerTree, whose constructor is the first
  // to write to the server folder.
  const std::vector<Patch> patches = PlanPatches(releases, o.threads, result.warnings);

  std::optional<UpdateSignature::SecretKey> file_key;
  // One key is enough for the signatures beside single files; the metadata is signed with all of
  // them.
  if (!keys.sign.empty()) file_key = keys.sign.front();
  ServerTree tree(out, std::move(file_key));
  const JsonView startup_delta = startup ? startup->Root().Find("delta") : JsonView();
  if (startup_delta && !startup_delta.IsBool()) Fail(o.startup + ": \"delta\" must be true or false");
  // Either the option or the startup key turns deltas on; a false in the startup file does not
  // override the option.
  const bool deltas = o.delta || (startup_delta && startup_delta.GetBool());
  ServePatches(tree, patches, releases, deltas, o.threads, result);
  const std::string hotfix_text = ServeHotfixes(tree, hotfixes, base);
  std::string list;
  // One version per line, oldest first: "1.0.1\n1.0.2\n".
  for (const auto& v : result.versions) list += v + "\n";
  // Served after the patches, so a client that reads a new version here finds the patch that leads
  // to it already in place.
  tree.ServeBytes("version.txt", list, std::to_string(result.versions.size()) + " versions");
  ServeConfig(tree, o, base, startup, hotfix_text);
  if (!keys.sign.empty()) {
    // The statements first: a client follows them before it reads the metadata.
    ServeRotation(tree, keys);
    ServeMetadata(tree, MetadataOf(tree, result.versions, o.channel, NamedFiles(startup, base, out), keys), keys,
                  result);
  }
  // Until this call the new files exist only in the staging folder, so a throw in any step before
  // it leaves the served files as they were.
  result.files = tree.Commit();
  return result;
}

}  // namespace corvid::HotUpdate
