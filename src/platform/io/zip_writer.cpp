/*
 * Builds a new zip archive from files and in-memory buffers and moves it into place once it is
 * complete. Adding an entry only checks and queues it; source files are first read in Commit,
 * which packs the entries, inline or on a thread pool, and hands the results to Assembler in the
 * order they were added. Assembler writes headers and data through ArchiveOut, which tracks the
 * offset, and ends with the central directory built from the entries it has recorded. Files above
 * the streaming limit go through in blocks and get their sums patched in afterwards. Failures
 * below Commit are thrown as WriteFailure and come back as a stored fault, after which Commit
 * keeps returning false.
 */
#include "platform/io/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <optional>
#include <utility>

#include "platform/data/error.h"
#include "platform/io/thread_pool.h"
#include "platform/io/zip_archive.h"

namespace corvid {

namespace {

// A failed step of Commit; caught there and turned into Error().
class WriteFailure : public corvid::Error {
 public:
  WriteFailure(ZipWriter::Fault fault, const std::string& message) : corvid::Error(message), fault(fault) {}
  ZipWriter::Fault fault;
};

[[noreturn]] void Fail(ZipWriter::Fault fault, const std::string& message) { throw WriteFailure(fault, message); }

// Sole owner of a file descriptor: declaring the moves rules out copies, so a throw from Fail
// closes whatever is open on the way up.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  // Swapping leaves the old descriptor in `o`, whose destructor closes it; with a temporary on the
  // right that happens at the end of the statement.
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }
  // The member is cleared before closing, so the destructor cannot close the same number again,
  // which may by then belong to another file. The result matters because a delayed write error can
  // surface only here.
  bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_ = -1;
};

Fd OpenRead(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail(ZipWriter::Fault::kRead, path + ": cannot be read: " + std::strerror(errno));
  return fd;
}

// Reads up to `size` bytes; fewer only at the end of the file.
size_t ReadFull(int fd, char* data, size_t size, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    // A signal may interrupt the call before a byte arrives; that is not a failure, so the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(ZipWriter::Fault::kRead, path + ": cannot be read: " + std::strerror(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Zip fields are little-endian, so the bytes are appended one by one, whatever the machine's own
// order: 0x0800 goes out as 00 08.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}
void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}

// A constant time keeps the archive's bytes independent of when it was written and of the sources'
// own times. The date packs years since 1980, month and day, so 1 January 1980 is 0, 1, 1, or 33.
constexpr uint16_t kDosTime = 0;                        // 00:00:00
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kFlagBest = 0x0002;  // deflated at the highest level
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kVersionMadeBy = (3 << 8) | 20;  // Unix, so that the mode below is read
// The Unix mode sits in the upper 16 bits: a regular file, readable by all and writable by its
// owner. Every entry gets it, whatever the mode of its source.
constexpr uint32_t kExternalAttributes = 0100644u << 16;
constexpr uint32_t kLimit32 = 0xffffffffu;
constexpr uint16_t kLimit16 = 0xffff;
constexpr size_t kStreamBlock = 1u << 20;

// What the central directory repeats about an entry already written. Put or Stream completes it
// before it is recorded, and `offset` is where its local header starts.
struct Entry {
  std::string name;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  bool local64 = false;  // the local header carries 64-bit sizes
};

// One entry read (and deflated) in memory, on a pool thread or inline.
struct Packed {
  std::string data;  // what goes after the local header
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t size = 0;
  bool stream = false;  // too large: the writer copies or deflates it itself
};

std::string Deflate(const char* data, size_t size, int level) {
  z_stream z{};
  // Negative window bits ask for raw deflate, without the zlib header and checksum, which is the
  // form zip entries hold.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    Fail(ZipWriter::Fault::kDeflate, "zlib: cannot start deflate");
  // deflateBound gives the worst-case output size, so a single call with Z_FINISH can complete the
  // stream.
  std::string out(deflateBound(&z, static_cast<uLong>(size)), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) Fail(ZipWriter::Fault::kDeflate, "zlib: deflate did not finish");
  return out;
}

// Keeps the deflated form only if it is strictly smaller: 10 bytes that deflate to 12, or to 10,
// are stored. As a result `data` is never longer than `size`, so a size that fits in 32 bits means
// the compressed size does too. The crc is taken over the raw bytes in either case.
Packed PackBytes(std::string raw, bool store, int level) {
  Packed p;
  p.size = raw.size();
  p.crc = static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(raw.data()), raw.size()));
  std::string deflated = store || raw.empty() ? std::string() : Deflate(raw.data(), raw.size(), level);
  if (!store && !raw.empty() && deflated.size() < raw.size()) {
    p.method = 8;
    p.data = std::move(deflated);
  } else {
    p.method = 0;  // stored: asked for, nothing to gain, or an empty file
    p.data = std::move(raw);
  }
  return p;
}

Packed PackFile(const std::string& source, bool store, int level, uint64_t stream_above) {
  struct stat st{};
  Fd fd = OpenRead(source);
  if (::fstat(fd.get(), &st) != 0) Fail(ZipWriter::Fault::kRead, source + ": cannot be read: " + std::strerror(errno));
  // A file over the limit is only measured here, so that pool threads never hold it in memory; one
  // exactly at the limit is still packed. The size passed on decides the header's layout in
  // Stream.
  if (static_cast<uint64_t>(st.st_size) > stream_above) {
    Packed p;
    p.stream = true;
    p.size = static_cast<uint64_t>(st.st_size);
    return p;
  }
  std::string raw(static_cast<size_t>(st.st_size), '\0');
  // The file may have shrunk since fstat; cutting the buffer to what was read keeps the size and
  // crc true to the content.
  raw.resize(ReadFull(fd.get(), raw.data(), raw.size(), source));
  return PackBytes(std::move(raw), store, level);
}

class ArchiveOut {
 public:
  ArchiveOut(const std::string& path, std::string shown) : shown_(std::move(shown)) {
    fd_ = Fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd_.get() < 0) Failed();
  }
  uint64_t Offset() const { return offset_; }
  // write may take only part of the buffer, so the loop goes on from where it stopped. `offset_`
  // grows with each piece and stays equal to the file position, on which header offsets and
  // alignment rest.
  void Write(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_.get(), data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Failed();
      data += n;
      size -= static_cast<size_t>(n);
      offset_ += static_cast<uint64_t>(n);
    }
  }
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  // pwrite leaves the file position alone, so an earlier header can be patched while appending
  // goes on at the end and `offset_` stays right.
  void WriteAt(uint64_t at, const std::string& s) {
    if (::pwrite(fd_.get(), s.data(), s.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(s.size())) Failed();
  }
  // Drops everything from `at` on. ftruncate does not move the file position, so without the lseek
  // the next write would leave a gap of zeros.
  void Truncate(uint64_t at) {
    if (::ftruncate(fd_.get(), static_cast<off_t>(at)) != 0 || ::lseek(fd_.get(), static_cast<off_t>(at), SEEK_SET) < 0)
      Failed();
    offset_ = at;
  }
  void Close() {
    if (!fd_.Close()) Failed();
  }

 private:
  [[noreturn]] void Failed() { Fail(ZipWriter::Fault::kWrite, shown_ + ": cannot be written: " + std::strerror(errno)); }
  std::string shown_;  // the archive's own name, not the part file's
  Fd fd_;
  uint64_t offset_ = 0;
};

// Writes the archive of `entries` in order; one per Commit.
class Assembler {
 public:
  Assembler(ArchiveOut& out, const ZipWriter::Options& options, std::string shown)
      : out_(out), options_(options), shown_(std::move(shown)), flags_(static_cast<uint16_t>(
                                                                     kFlagUtf8 | (options.level >= 9 ? kFlagBest : 0))) {}

  // Entry `e` (name set) from what was packed; `align` applies if stored.
  void Put(Entry& e, const Packed& p, const std::string& source, uint32_t align) {
    if (p.stream) {
      Stream(e, source, p.size, align);
    } else {
      e.method = p.method;
      e.crc = p.crc;
      e.size = p.size;
      // The packed data is complete, so crc and sizes are final before the header is written and
      // need no patching, unlike in Stream.
      e.compressed = p.data.size();
      e.local64 = NeedsLocal64(e.size);
      e.offset = out_.Offset();
      // LocalHeader computes the padding from `e.offset`, which must therefore be set first. Only
      // stored data is aligned, since deflated data cannot be used in place.
      out_.Write(LocalHeader(e, e.method == 0 ? align : 0));
      out_.Write(p.data);
    }
    // Without zip64 neither the start nor the end of an entry may reach the 32-bit limit, as the
    // central directory could not express what follows.
    Check(e.offset);
    Check(out_.Offset());
    entries_.push_back(e);
  }

  void Finish() {
    const uint64_t cd_offset = out_.Offset();
    std::string cd;
    for (const auto& e : entries_) cd += CentralHeader(e);
    out_.Write(cd);
    const uint64_t count = entries_.size();
    // The limits themselves count as too large, because a field of all ones tells the reader to
    // look in the zip64 record. Hence 65534 entries fit the plain form and 65535 do not.
    const bool end64 = count >= kLimit16 || cd.size() >= kLimit32 || cd_offset >= kLimit32;
    if (end64 && !options_.zip64) {
      if (count >= kLimit16) TooMany();
      TooLarge();
    }
    std::string end;
    if (end64) {
      const uint64_t record = out_.Offset();
      Put32(end, 0x06064b50);
      // The record's length leaves out its signature and this field: two versions (4 bytes), two
      // disk numbers (8) and four 64-bit values (32) make 44.
      Put64(end, 44);
      Put16(end, kVersionMadeBy);
      Put16(end, kVersionZip64);
      Put32(end, 0);
      Put32(end, 0);
      Put64(end, count);
      Put64(end, count);
      Put64(end, cd.size());
      Put64(end, cd_offset);
      // The locator lets a reader that starts from the end of the file find the zip64 record,
      // whose offset was taken before any of these bytes were written.
      Put32(end, 0x07064b50);
      Put32(end, 0);
      Put64(end, record);
      Put32(end, 1);
    }
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    // Values that do not fit are capped at the marker: 70000 entries are written as 65535 here and
    // as 70000 in the zip64 record above.
    Put16(end, static_cast<uint32_t>(std::min<uint64_t>(count, kLimit16)));
    Put16(end, static_cast<uint32_t>(std::min<uint64_t>(count, kLimit16)));
    Put32(end, static_cast<uint32_t>(std::min<uint64_t>(cd.size(), kLimit32)));
    Put32(end, static_cast<uint32_t>(std::min<uint64_t>(cd_offset, kLimit32)));
    Put16(end, 0);
    out_.Write(end);
  }

  [[noreturn]] void TooMany() const {
    Fail(ZipWriter::Fault::kTooMany, shown_ + ": more than " + std::to_string(kLimit16 - 1) + " entries");
  }

 private:
  [[noreturn]] void TooLarge() const {
    Fail(ZipWriter::Fault::kTooLarge, shown_ + ": larger than the 4 GiB that a zip archive without extensions holds");
  }
  void Check(uint64_t value) const {
    if (value >= kLimit32 && !options_.zip64) TooLarge();
  }
  bool NeedsLocal64(uint64_t size) const {
    if (size < kLimit32) return false;
    if (!options_.zip64) TooLarge();
    return true;
  }

  std::string LocalHeader(const Entry& e, uint32_t align) const {
    std::string h;
    Put32(h, 0x04034b50);
    Put16(h, e.local64 ? kVersionZip64 : kVersionNeeded);
    Put16(h, flags_);
    Put16(h, e.method);
    Put16(h, kDosTime);
    Put16(h, kDosDate);
    Put32(h, e.crc);
    Put32(h, e.local64 ? kLimit32 : static_cast<uint32_t>(e.compressed));
    Put32(h, e.local64 ? kLimit32 : static_cast<uint32_t>(e.size));
    // The zip64 field takes 20 bytes: id and length of 2 each, then two 64-bit sizes.
    const size_t extra = e.local64 ? 20 : 0;
    size_t pad = 0;
    if (align > 1) {
      const uint64_t data = e.offset + 30 + e.name.size() + extra;
      // Pads up to the next multiple of `align`. With the header at offset 0, a 5-byte name and
      // align 4, the data would start at 35; 35 % 4 is 3, so one byte moves it to 36. The outer
      // remainder turns a full `align` into 0 when the data is already aligned.
      pad = static_cast<size_t>((align - data % align) % align);
    }
    Put16(h, static_cast<uint32_t>(e.name.size()));
    Put16(h, static_cast<uint32_t>(extra + pad));
    h += e.name;
    if (e.local64) {
      Put16(h, 0x0001);
      Put16(h, 16);
      Put64(h, e.size);
      Put64(h, e.compressed);
    }
    h.append(pad, '\0');  // zipalign's padding: zero bytes that readers skip
    return h;
  }

  // The crc and sizes of a local header, patched in after a streamed entry.
  void PatchSums(const Entry& e) {
    std::string h;
    Put32(h, e.crc);
    // The crc lies 14 bytes into the local header and the two 32-bit sizes follow at 18. The
    // 64-bit sizes come after the 30 fixed bytes, the name and the 4 bytes that open the extra
    // field. Any change to LocalHeader's layout must be matched here.
    out_.WriteAt(e.offset + 14, h);
    h.clear();
    if (e.local64) {
      Put64(h, e.size);
      Put64(h, e.compressed);
      out_.WriteAt(e.offset + 30 + e.name.size() + 4, h);
    } else {
      Put32(h, static_cast<uint32_t>(e.compressed));
      Put32(h, static_cast<uint32_t>(e.size));
      out_.WriteAt(e.offset + 18, h);
    }
  }

  std::string CentralHeader(const Entry& e) const {
    std::string extra;
    // Only values that overflow go into the extra field, in this fixed order, and each has its
    // 32-bit field set to the marker. A 100-byte entry that starts at 5 GiB carries just its
    // offset there, 8 bytes.
    const bool size64 = e.size >= kLimit32, comp64 = e.compressed >= kLimit32, offset64 = e.offset >= kLimit32;
    if (size64 || comp64 || offset64) {
      std::string values;
      if (size64) Put64(values, e.size);
      if (comp64) Put64(values, e.compressed);
      if (offset64) Put64(values, e.offset);
      Put16(extra, 0x0001);
      Put16(extra, static_cast<uint32_t>(values.size()));
      extra += values;
    }
    std::string cd;
    Put32(cd, 0x02014b50);
    Put16(cd, kVersionMadeBy);
    Put16(cd, extra.empty() ? kVersionNeeded : kVersionZip64);
    Put16(cd, flags_);
    Put16(cd, e.method);
    Put16(cd, kDosTime);
    Put16(cd, kDosDate);
    Put32(cd, e.crc);
    Put32(cd, comp64 ? kLimit32 : static_cast<uint32_t>(e.compressed));
    Put32(cd, size64 ? kLimit32 : static_cast<uint32_t>(e.size));
    Put16(cd, static_cast<uint32_t>(e.name.size()));
    Put16(cd, static_cast<uint32_t>(extra.size()));
    Put16(cd, 0);  // comment
    Put16(cd, 0);  // disk
    Put16(cd, 0);  // internal attributes
    Put32(cd, kExternalAttributes);
    Put32(cd, offset64 ? kLimit32 : static_cast<uint32_t>(e.offset));
    cd += e.name;
    cd += extra;
    return cd;
  }

  // Copies a large file into the archive, deflated unless asked to store it
  // or deflate gains nothing (then it is written again, stored and aligned).
  void Stream(Entry& e, const std::string& source, uint64_t expected, uint32_t align) {
    e.offset = out_.Offset();
    // Whether the header has room for 64-bit sizes must be settled before any data is written, so
    // it rests on the size measured earlier and is checked again at the end.
    e.local64 = NeedsLocal64(expected);
    std::vector<char> raw(kStreamBlock), packed(kStreamBlock + 1024);
    uLong crc = 0;
    uint64_t size = 0;
    bool deflated = false;
    if (!stored_only_) {
      e.method = 8;
      // The crc and sizes are still zero in this header; PatchSums fills them in once the data has
      // been read.
      out_.Write(LocalHeader(e, 0));
      const uint64_t data_start = out_.Offset();
      Fd in = OpenRead(source);
      z_stream z{};
      if (deflateInit2(&z, options_.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        Fail(ZipWriter::Fault::kDeflate, "zlib: cannot start deflate");
      // Frees zlib's state when a read or write below throws, too.
      std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, deflateEnd);
      for (bool last = false; !last;) {
        const size_t n = ReadFull(in.get(), raw.data(), raw.size(), source);
        // A short block marks the end of the file. A file of exactly 2 MiB gives two full blocks
        // and then an empty one, which still has to run so that Z_FINISH closes the stream.
        last = n < raw.size();
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(raw.data()), n);
        size += n;
        z.next_in = reinterpret_cast<Bytef*>(raw.data());
        z.avail_in = static_cast<uInt>(n);
        // A full output buffer may mean that zlib holds more, so it is called again until space is
        // left over; only then is the input used up and `raw` free for the next block.
        do {
          z.next_out = reinterpret_cast<Bytef*>(packed.data());
          z.avail_out = static_cast<uInt>(packed.size());
          deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
          out_.Write(packed.data(), packed.size() - z.avail_out);
        } while (z.avail_out == 0);
      }
      e.compressed = out_.Offset() - data_start;
      deflated = e.compressed < size;
    }
    if (!deflated) {
      // Removes the deflated attempt along with its header, as the stored header differs in method
      // and padding. For an entry that was to be stored from the start nothing has been written
      // yet, and this changes nothing.
      out_.Truncate(e.offset);
      e.method = 0;
      out_.Write(LocalHeader(e, align));
      const uint64_t data_start = out_.Offset();
      Fd again = OpenRead(source);
      uLong stored_crc = 0;
      for (size_t n; (n = ReadFull(again.get(), raw.data(), raw.size(), source)) > 0;) {
        stored_crc = crc32_z(stored_crc, reinterpret_cast<const Bytef*>(raw.data()), n);
        out_.Write(raw.data(), n);
      }
      e.compressed = out_.Offset() - data_start;
      // An entry stored from the start is read just once, so this pass supplies its size and crc.
      // After a deflate attempt the file has been read twice, and both readings must agree.
      if (stored_only_) size = e.compressed, crc = stored_crc;
      else if (e.compressed != size || stored_crc != crc) Changed(source);
    }
    e.crc = static_cast<uint32_t>(crc);
    e.size = size;
    // If the file crossed the 32-bit limit since it was measured, the header has the wrong layout
    // for its sizes, and patching cannot make room.
    if (NeedsLocal64(size) != e.local64) Changed(source);
    PatchSums(e);
  }

  [[noreturn]] static void Changed(const std::string& source) {
    Fail(ZipWriter::Fault::kChanged, source + ": changed while it was being written");
  }

 public:
  bool stored_only_ = false;  // set per streamed entry that is to be stored

 private:
  ArchiveOut& out_;
  const ZipWriter::Options& options_;
  std::string shown_;
  uint16_t flags_;
  std::vector<Entry> entries_;
};

// Folds ASCII letters only, whatever the locale. The bytes of other UTF-8 characters lie above
// that range and stay as they are, so names that differ in the case of an accented letter count as
// different.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

ZipWriter::ZipWriter(std::string path) : ZipWriter(std::move(path), Options()) {}

ZipWriter::ZipWriter(std::string path, Options options) : path_(std::move(path)), options_(options) {}

ZipWriter::~ZipWriter() {
  // Covers a writer dropped without a successful Commit; the error code keeps a missing part file
  // from throwing in a destructor.
  if (!committed_) {
    std::error_code ec;
    std::filesystem::remove(path_ + ".part", ec);
  }
}

// Records the fault and returns false, so callers can return its result directly. The fault is not
// cleared here, so one refused entry makes every later Commit return false.
bool ZipWriter::Refuse(Fault fault, std::string error) {
  fault_ = fault;
  error_ = std::move(error);
  return false;
}

// "\"NAME\"" + what, built by appending: GCC 12 misreads a literal added to
// a temporary string as an overlapping copy.
static std::string Quoted(std::string_view name, std::string_view what) {
  std::string out;
  out.reserve(name.size() + what.size() + 2);
  out += '"';
  out += name;
  out += '"';
  out += what;
  return out;
}

bool ZipWriter::Add(Pending entry) {
  const std::string& name = entry.name;
  if (name.empty()) return Refuse(Fault::kName, "an entry needs a name");
  // Comes before the checks whose messages quote the name as it is; this message has to escape it.
  if (!IsUtf8(name)) return Refuse(Fault::kName, Quoted(PrintableName(name), ": the name is not UTF-8"));
  if (name.size() > kLimit16)
    return Refuse(Fault::kName, Quoted(std::string_view(name).substr(0, 64), "...: the name is too long"));
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8. Values
  // 0 and 1 ask for no alignment.
  if (entry.align > 1 && (entry.align & (entry.align - 1)) != 0)
    return Refuse(Fault::kName, Quoted(name, ": alignment " + std::to_string(entry.align) + " is not a power of two"));
  std::string key = name;
  if (options_.unique_ignoring_case) std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
  // The map leads from the compared form to the name as first given. Ignoring case, "A.txt" and
  // "a.txt" share the key "a.txt", and the message can still show both spellings.
  auto [it, fresh] = names_.emplace(std::move(key), name);
  if (!fresh) {
    if (it->second == name) return Refuse(Fault::kDuplicate, Quoted(name, ": two entries of that name"));
    return Refuse(Fault::kDuplicate,
                  Quoted(it->second, " and " + Quoted(name, ": two entries whose names differ only in case")));
  }
  entries_.push_back(std::move(entry));
  return true;
}

bool ZipWriter::AddFile(std::string_view name, const std::string& file_path, bool store, uint32_t align) {
  return Add({std::string(name), file_path, nullptr, store, align});
}

bool ZipWriter::AddBytes(std::string_view name, std::string bytes, bool store, uint32_t align) {
  return Add({std::string(name), {}, std::make_shared<const std::string>(std::move(bytes)), store, align});
}

bool ZipWriter::Commit() {
  if (committed_) return true;
  if (fault_ != Fault::kNone) return false;  // an entry was refused: the archive would lack it
  const std::string part = path_ + ".part";
  total_ = 0;
  try {
    // Finish would refuse this too, but only after every entry had been packed and written.
    if (!options_.zip64 && entries_.size() >= kLimit16)
      Fail(Fault::kTooMany, path_ + ": more than " + std::to_string(kLimit16 - 1) + " entries");
    ArchiveOut out(part, path_);
    Assembler assembler(out, options_, path_);
    const int level = options_.level;
    const uint64_t above = options_.stream_above;
    auto pack = [level, above](const Pending& p) {
      if (p.bytes) return PackBytes(*p.bytes, p.store, level);
      return PackFile(p.source, p.store, level, above);
    };
    auto align_of = [&](const Pending& p) { return std::max(p.align, align_stored_); };
    auto put = [&](const Pending& p, const Packed& packed) {
      Entry e;
      e.name = p.name;
      // Must be set before Put, since Stream reads it to skip the deflate attempt. Entries packed
      // in memory had `store` applied in PackBytes.
      assembler.stored_only_ = p.store;
      assembler.Put(e, packed, p.source, align_of(p));
      total_ += e.size;
    };
    if (options_.threads == 1) {
      for (const auto& p : entries_) put(p, pack(p));
    } else {
      // Pool threads read and deflate a bounded window ahead of the writer,
      // which takes the results in entry order.
      ThreadPool pool(options_.threads);
      // Bounds the memory in use: with 8 threads at most 32 entries are queued or packed at a
      // time, and one more is submitted for each one written. The tasks point into `entries_`,
      // which must not change while they run.
      const size_t ahead = 4 * pool.Size();
      std::deque<std::future<Packed>> window;
      size_t submitted = 0;
      for (size_t i = 0; i < entries_.size(); ++i) {
        while (submitted < entries_.size() && submitted < i + ahead) {
          const Pending* p = &entries_[submitted++];
          window.push_back(pool.Run([p, pack] { return pack(*p); }));
        }
        // Waits for the oldest task, so the archive's order never depends on which thread finishes
        // first.
        Packed packed = window.front().get();
        window.pop_front();
        put(entries_[i], packed);
      }
    }
    assembler.Finish();
    // Closed before the rename, so that an error reported by close still stops the part file from
    // replacing the archive.
    out.Close();
  } catch (const WriteFailure& failure) {
    std::error_code ec;
    std::filesystem::remove(part, ec);
    return Refuse(failure.fault, failure.what());
  }
  std::error_code ec;
  // The part file lies beside the target, so the rename stays within one directory and replaces an
  // existing archive in a single step; until then the old one remains untouched.
  std::filesystem::rename(part, path_, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return Refuse(Fault::kWrite, path_ + ": " + ec.message());
  }
  committed_ = true;
  entries_.clear();
  return true;
}

}  // namespace corvid
