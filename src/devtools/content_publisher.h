#pragma once
// ContentPublisher: makes the tree a content server serves from a folder of
// releases, one content tree per version in the persistent folder's layout
// (what `corvid bundle --out` writes). For BASE, the address the tree will be
// served at, it writes
//   version.txt                              the versions, oldest first
//   patch/android/patch_fw_A_B.zip, .txt     per consecutive pair: the files
//                                            added or changed (by content), and
//                                            the archive's MD5 (32 upper-case hex)
//   patch/android/patch_fw_A_B.delta.zip,    with `delta`: the same files as binary
//     .delta.txt                             deltas against A's where that pays
//                                            (hotupdate/binary_delta.h), and its MD5
//   hotfix/VERSION/<script>.lua              scripts of --hotfix, listed in the
//                                            startup member "hotfix_scripts"
//                                            (an empty object without --hotfix)
//   {channel}_config.dis                     "default" (and the label's member):
//                                            the startup configuration
//   <file>.sig                               with --sign: beside each of the above,
//                                            the signature of its bytes
//   {channel}_release.json, .sig             with --sign: the signed release metadata
//                                            (hotupdate/release_metadata.h)
//   keys/rotation_N.json, .sig               with --rotate-from: the statement that
//                                            the --sign keys replace the old ones
//
// `--refresh` writes the metadata alone again, with a new serial and expiry,
// for a tree published before (a cron job keeps a release from expiring).
//
// Archives are reproducible: sorted entries, fixed times and attributes, one
// deflate level; the same releases give the same bytes, so publishing one
// more release adds one patch and leaves the published ones untouched.
//
// Every input is checked before anything is written; a refusal throws
// PublishError naming the file or option at fault, and the server folder is
// left as it was. The files are built in a staging folder inside the server
// folder and moved into place patches first, configuration last, so that a
// client reading the tree meanwhile never finds a list that names a patch
// which is not there yet.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/error.h"

namespace corvid::HotUpdate {

class PublishError : public Error {
 public:
  using Error::Error;
};

struct PublishOptions {
  std::string releases;        // DIR: one folder per version
  std::string url;             // BASE: http(s) address at which `out` is served
  std::string out;             // SERVER: the folder to write
  std::string channel = "1";   // names "{channel}_config.dis" (client.json's default_channel_no)
  std::string label;           // a client_label member besides "default"; may be empty
  std::string startup;         // a JSON object of further startup keys; may be empty
  std::vector<std::string> hotfix;  // "VERSION=DIR", each at most once per version
  unsigned threads = 0;        // 0: the hardware's
  // SECRET: key files of `corvid keygen`. The first also writes "<file>.sig"
  // beside every served file; all of them sign the release metadata.
  std::vector<std::string> sign;
  std::string expires = "7d";  // how long the metadata is valid: Ns, Nm, Nh or Nd
  bool refresh = false;        // only sign the channel's metadata again (new serial and expiry)
  std::vector<std::string> rotate_from;  // OLD key files: publish a statement that `sign` replaces them
  bool delta = false;          // also a delta archive per step (or "delta": true in the startup file)
};

struct PublishedFile {
  std::string path;        // relative to the server folder, "/"-separated
  int64_t size = 0;        // bytes
  bool unchanged = false;  // the server folder already held these very bytes
  std::string detail;      // e.g. "12 files" for an archive
};

// One step's delta archive beside its full patch.
struct PublishedDelta {
  std::string patch;         // "patch_fw_A_B"
  uint64_t full_bytes = 0;   // patch_fw_A_B.zip
  uint64_t delta_bytes = 0;  // patch_fw_A_B.delta.zip
  size_t deltas = 0, whole = 0;
  std::vector<std::string> notes;  // changed files carried whole, and why
};

struct PublishResult {
  std::vector<std::string> versions;   // oldest first
  uint64_t serial = 0;                 // of the metadata written (0: none)
  int64_t expires = 0;                 // its expiry, Unix seconds
  std::vector<PublishedFile> files;    // in the order they were put in place
  std::vector<std::string> warnings;   // files a patch cannot delete, and the like
  std::vector<PublishedDelta> deltas;  // with delta archives: one per step
};

class ContentPublisher {
 public:
  static PublishResult Publish(const PublishOptions& options);

  // Writes a reproducible archive of `files` (entry name, source path) at
  // `archive`, in the order given. Files up to `stream_above` bytes are read
  // and deflated on pool threads; larger ones are deflated as a stream, so
  // memory stays bounded. Returns the entries' total size. Throws
  // PublishError on a read or write failure or past the 4 GiB form.
  static constexpr uint64_t kStreamAbove = 64u << 20;
  static int64_t WriteArchive(const std::string& archive,
                              const std::vector<std::pair<std::string, std::string>>& files,
                              unsigned threads = 0, uint64_t stream_above = kStreamAbove);
};

}  // namespace corvid::HotUpdate
