/*
 * Reads, writes and checks the signed JSON documents of an update: the release's file list, the
 * signature envelope and the statements naming the next keys. CheckMetadata joins the parts: it
 * hashes the text on the shared pool while parsing it, counts the trusted signatures, and only
 * then judges channel, serial and expiry. Parsing tries a fast reader for the exact layout ToJson
 * writes, then falls back to the general JSON reader, so a change of layout must be made in all
 * three places. The file list is sorted by path: ToJson writes it so, both readers insist on it,
 * and Find's binary search depends on it.
 */
#include "hotupdate/release_metadata.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/data/json_document.h"
#include "platform/io/thread_pool.h"

namespace corvid::HotUpdate {

namespace {

// State() views raw bytes as libsodium's state, so a library whose state outgrows them has to stop
// the build rather than write past their end.
static_assert(sizeof(crypto_generichash_state) <= 384, "the digest's state does not fit");

crypto_generichash_state* State(unsigned char* raw) { return reinterpret_cast<crypto_generichash_state*>(raw); }

std::string Hex(const unsigned char* bytes, size_t size) {
  // sodium_bin2hex also writes a closing zero, hence one character more than the digits: 32 bytes
  // need 65, of which pop_back leaves 64.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;

// Lower-case hexadecimal digits, eight at a time and without branches: the
// compiler leaves a byte loop scalar, and 10,000 digests are read per check.
// Adding 0x80 - N to a byte below 0x80 sets its high bit exactly when it is at
// least N, and carries into no other byte.
bool IsHexDigest(std::string_view s) {
  // The exact length also keeps the eight-byte loads inside the text, as long as kBytes * 2 is a
  // multiple of 8.
  if (s.size() != ContentDigest::kBytes * 2) return false;
  uint64_t bad = 0;
  for (size_t i = 0; i < s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const auto at_least = [w](unsigned n) { return w + kOnes * (0x80 - n); };
    // A byte is a digit when it reaches '0' but not the character after '9'. '9' (0x39) gives 0x89
    // and 0x7f, so the first high bit is set and the second clear; ':' (0x3a) gives 0x8a and 0x80
    // and drops out. 'A' (0x41) passes neither range, so upper case is refused.
    const uint64_t digit = at_least('0') & ~at_least('9' + 1);
    const uint64_t letter = at_least('a') & ~at_least('f' + 1);
    // A byte of 0x80 or more may carry into its neighbour and spoil that result, but its own high
    // bit already makes `bad` non-zero, so the answer for the whole text stays right.
    bad |= (w & kHigh) | (~(digit | letter) & kHigh);
  }
  return bad == 0;
}

// Eight bytes at a time: true when none is a control character, a byte past
// ASCII or a backslash (the bytes a text may hold without an escape).
bool PlainWord(uint64_t w) {
  // A byte below 0x20 borrows and gets its high bit set: 0x1f - 0x20 leaves 0xff, while 0x20
  // leaves 0. The borrow can mark the next byte wrongly, but only when a real control character
  // lies below it, so the yes or no for the word is exact.
  const uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;
  // The XOR turns a backslash into a zero byte, and subtracting 1 from zero sets the high bit. As
  // above, a borrow starts only at a real match.
  const uint64_t x = w ^ (kOnes * '\\');
  const uint64_t backslash = (x - kOnes) & ~x & kHigh;
  return ((w & kHigh) | control | backslash) == 0;
}

// The last n % 8 bytes get the same three tests singly, since a full load would read past the end.
// An empty text counts as plain.
bool IsPlainText(const char* s, size_t n) {
  bool plain = true;
  for (; n >= 8; s += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, s, 8);
    plain &= PlainWord(w);
  }
  for (; n > 0; ++s, --n) {
    const auto b = static_cast<unsigned char>(*s);
    plain &= (b >= 0x20) & (b < 0x80) & (b != '\\');
  }
  return plain;
}

// An empty view and a value of another type both give none, so callers need one test for a missing
// and a mistyped member.
std::optional<uint64_t> Unsigned(JsonView v) {
  if (!v || !v.IsUint64()) return std::nullopt;
  return v.GetUint64();
}

std::optional<int64_t> Signed(JsonView v) {
  if (!v || !v.IsInt64()) return std::nullopt;
  return v.GetInt64();
}

// The form every signed document shares: a JSON object of the given type
// and a format this client knows.
Result<JsonDocument> ParseSigned(std::string_view text, std::string_view type) {
  auto doc = JsonDocument::TryParse(text);
  if (!doc) return Status::Fail("not JSON: " + doc.error());
  const JsonView root = doc->Root();
  if (!root.IsObject()) return Status::Fail("not a JSON object");
  const JsonView t = root.Find("type");
  // Checking the type keeps a correctly signed document of one kind from being read as the other:
  // a key statement is never taken for a release.
  if (!t.IsString() || t.GetString() != type)
    return Status::Fail("\"type\" is not \"" + std::string(type) + "\"");
  const auto format = Unsigned(root.Find("format"));
  if (!format || *format != static_cast<uint64_t>(ReleaseMetadata::kFormat))
    return Status::Fail("\"format\" is not " + std::to_string(ReleaseMetadata::kFormat));
  return doc;
}


// Work handed to the shared pool beside the caller's own, which the caller
// does itself when no worker has started it by the time it needs the result:
// a busy (or stopped) pool costs only the parallelism, never a wait in its
// queue, and a check that runs on a worker cannot wait for itself.
class Beside {
 public:
  // The pool's job shares ownership of the state because it may run long after this object is
  // gone. It then finds the work claimed and returns without touching the caller's data, which the
  // work holds by reference.
  explicit Beside(std::function<void()> work) : state_(std::make_shared<State>()) {
    state_->work = std::move(work);
    auto run = [state = state_] { state->RunOnce(); };
    ThreadPool::Shared().Submit(std::move(run));
  }
  // The work refers to the caller's data: it has ended when this returns.
  ~Beside() {
    // Also covers leaving the scope by an exception before Join. A failure of the work is dropped
    // here, as a destructor must not throw; only Join reports it.
    state_->RunOnce();
    state_->done.wait(false, std::memory_order_acquire);
  }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

  void Join() {
    state_->RunOnce();
    // Needed when a worker claimed the work first and is still running it. The acquire pairs with
    // the release in RunOnce, so what the work wrote, and `failure`, are visible afterwards.
    state_->done.wait(false, std::memory_order_acquire);
    if (auto failure = std::exchange(state_->failure, nullptr)) std::rethrow_exception(failure);
  }

 private:
  struct State {
    std::function<void()> work;
    std::atomic<bool> claimed{false};
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    void RunOnce() {
      // The exchange decides who runs the work: the first caller gets false and goes on, the other
      // returns at once, perhaps before the work has ended. That is why Join and the destructor
      // still wait for `done`.
      if (claimed.exchange(true)) return;
      try {
        work();
      } catch (...) {
        // Catching everything makes sure `done` is set even when the work throws; otherwise the
        // waiting side would never wake.
        failure = std::current_exception();
      }
      done.store(true, std::memory_order_release);
      done.notify_all();
    }
  };
  std::shared_ptr<State> state_;
};

// The exact text ToJson writes, read without building a document: every
// check reads 10,000 entries, and the general reader spends most of its time
// on a tree that is thrown away. It accepts only what it can read to the same
// result as the general reader, and gives up (false) on anything else, which
// then takes the general reader with its reasons: other member orders,
// unknown members, white space, escapes, bytes past ASCII, numbers other than
// plain integers, and every text the general reader refuses.
class CanonicalReader {
 public:
  explicit CanonicalReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Fills *m while reading, so after false it may hold half a document and must be thrown away.
  // The views taken on the way point into the text, which has to outlive the call.
  bool Read(ReleaseMetadata* m) {
    std::string_view channel;
    if (!Lit("{\"type\":\"corvid-release\",\"format\":1,\"channel\":") || !Str(&channel) || !Lit(",\"serial\":") ||
        !Uint(&m->serial) || !Lit(",\"published\":") || !Int(&m->published) || !Lit(",\"expires\":") ||
        !Int(&m->expires) || !Lit(",\"versions\":["))
      return false;
    m->channel = std::string(channel);
    if (!Lit("]")) {
      do {
        std::string_view v;
        if (!Str(&v)) return false;
        m->versions.emplace_back(v);
      } while (Lit(","));
      if (!Lit("]")) return false;
    }
    if (!Lit(",\"files\":[")) return false;
    // An empty list is written as "[]" with no line break, so it is tried before Entries, which
    // demands at least one entry.
    return Lit("]}") ? Rest() : Entries(&m->files) && Lit("]}") && Rest();
  }

 private:
  // Entries, each on a line of its own, with commas between them.
  bool Entries(std::vector<ReleaseFile>* files) {
    // No entry is shorter than this; a guess, not a bound.
    files->reserve(static_cast<size_t>(end_ - p_) / 96 + 1);
    // Starts empty, so the first path only has to be non-empty. It views the text and not the
    // stored entry, so it stays valid when `files` reallocates.
    std::string_view previous;
    do {
      if (!Lit("\n") || !Entry(&previous, files)) return false;
    } while (Lit(","));
    return true;
  }

  // Only white space after the object.
  bool Rest() {
    for (; p_ != end_; ++p_)
      if (*p_ != '\n' && *p_ != ' ' && *p_ != '\t' && *p_ != '\r') return false;
    return true;
  }

  bool Entry(std::string_view* previous, std::vector<ReleaseFile>* files) {
    std::string_view path, digest, kind;
    ReleaseFile f;
    // Members must come in the order ToJson writes them. The strict comparison refuses both a path
    // out of order and a repeated one, as the general reader does.
    if (!Lit("{\"path\":") || !Str(&path) || path.empty() || !(*previous < path) || !Lit(",\"size\":") ||
        !Uint(&f.size))
      return false;
    // Lit moves on only when it matches, so after a failed "sha256" the same position can be tried
    // for "blake2b".
    if (Lit(",\"sha256\":\"")) f.digest_kind = DigestKind::Sha256;
    else if (!Lit(",\"blake2b\":\"")) return false;
    // The digest is taken by length instead of by searching for its quote, so there must be room
    // for all digits and the closing quote before the view is made.
    if (size_t(end_ - p_) < ContentDigest::kBytes * 2 + 1) return false;
    digest = {p_, ContentDigest::kBytes * 2};
    p_ += digest.size();
    if (!IsHexDigest(digest) || !Lit("\"")) return false;
    if (Lit(",\"kind\":") && !Str(&kind)) return false;
    // emplace makes the value that Uint then fills, so an unpacked size of 0 stays distinct from
    // an absent one.
    if (Lit(",\"unpacked\":") && !Uint(&f.unpacked.emplace())) return false;
    if (!Lit("}")) return false;
    f.path = std::string(path);
    f.digest = digest;
    f.kind = std::string(kind);
    files->push_back(std::move(f));
    *previous = path;
    return true;
  }

  template <size_t N>
  bool Lit(const char (&s)[N]) {
    // N counts the literal's closing zero, which the text does not contain.
    constexpr size_t n = N - 1;
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, s, n) != 0) return false;
    p_ += n;
    return true;
  }

  // A text without escapes, control characters or bytes past ASCII.
  bool Str(std::string_view* out) {
    if (p_ == end_ || *p_ != '"') return false;
    const char* start = ++p_;
    const void* close = std::memchr(start, '"', static_cast<size_t>(end_ - start));
    if (!close) return false;
    const char* stop = static_cast<const char*>(close);
    if (!IsPlainText(start, static_cast<size_t>(stop - start))) return false;
    *out = {start, static_cast<size_t>(stop - start)};
    p_ = stop + 1;
    return true;
  }

  // 0 or digits without a leading 0, within 64 bits; what follows is checked
  // by the literal after it, so "1.5" or "1e3" give up there.
  bool Uint(uint64_t* out) {
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    uint64_t v = static_cast<uint64_t>(*p_++ - '0');
    if (v == 0) {
      *out = 0;
      // A digit after a leading 0, as in "07", is not valid JSON, so it fails here.
      return p_ == end_ || *p_ < '0' || *p_ > '9';
    }
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
      // Both steps are checked: 18446744073709551615 still fits, while a last digit of 6
      // multiplies without overflow and fails in the addition.
      if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<uint64_t>(*p_ - '0'), &v))
        return false;
      ++p_;
    }
    *out = v;
    return true;
  }

  bool Int(int64_t* out) {
    const bool negative = p_ != end_ && *p_ == '-';
    if (negative) ++p_;
    uint64_t v = 0;
    if (!Uint(&v) || (negative && v == 0)) return false;  // "-0" is left to the general reader
    // The negative range reaches one further: 9223372036854775808 is accepted only with a minus.
    // It is negated as an unsigned value below, because negating it as int64_t would overflow.
    if (v > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return false;
    *out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

// --- digests ---

std::string_view DigestMember(DigestKind kind) { return kind == DigestKind::Sha256 ? "sha256" : "blake2b"; }

ContentDigest::ContentDigest(DigestKind kind) {
  // From here on a non-null sha_ is what selects SHA-256 in Update and FinalHex; otherwise the
  // libsodium state is in use.
  if (kind == DigestKind::Sha256) {
    sha_ = EVP_MD_CTX_new();
    if (!sha_ || EVP_DigestInit_ex(sha_, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
    return;
  }
  // sodium_init has to come before other libsodium calls. The static runs it once, even when
  // several threads make their first digest together.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  // No key is used. The digest length enters the BLAKE2b state here, so the final call has to ask
  // for the same kBytes.
  crypto_generichash_init(State(state_), nullptr, 0, kBytes);
}

// Does nothing for a BLAKE2b digest, as EVP_MD_CTX_free accepts null.
ContentDigest::~ContentDigest() { EVP_MD_CTX_free(sha_); }

void ContentDigest::Update(const void* data, size_t size) {
  if (sha_) EVP_DigestUpdate(sha_, data, size);
  else crypto_generichash_update(State(state_), static_cast<const unsigned char*>(data), size);
}

// Ends the digest: call it once, with no Update after it, since finishing uses up the state of
// either library.
std::string ContentDigest::FinalHex() {
  unsigned char out[kBytes];
  if (sha_) {
    unsigned int written = 0;
    EVP_DigestFinal_ex(sha_, out, &written);
  } else {
    crypto_generichash_final(State(state_), out, kBytes);
  }
  return Hex(out, kBytes);
}

std::string ContentDigest::Of(std::string_view bytes, DigestKind kind) {
  ContentDigest d(kind);
  d.Update(bytes.data(), bytes.size());
  return d.FinalHex();
}

Result<std::string> ContentDigest::OfFile(const std::string& path, DigestKind kind) {
  ContentDigest d(kind);
  // The file passes through block by block and is not held in memory whole. A read error is
  // returned in place of the digest, so a partly read file never yields one.
  if (Status read = UpdateSignature::ReadBlocks(path, [&](const void* data, size_t size) { d.Update(data, size); });
      !read)
    return read;
  return d.FinalHex();
}

// --- metadata ---

DigestText::DigestText(std::string_view text) {
  // Checked before the copy, since the digits go into a fixed array; a text that is too long
  // throws instead of being cut short.
  if (text.size() > kMaxSize) throw std::length_error("a digest text longer than " + std::to_string(kMaxSize));
  std::memcpy(digits_.data(), text.data(), text.size());
  size_ = static_cast<uint8_t>(text.size());
}

std::string ReleaseMetadata::FileName(std::string_view channel) { return std::string(channel) + "_release.json"; }

std::string ReleaseMetadata::ToJson() const {
  std::vector<const ReleaseFile*> sorted;
  sorted.reserve(files.size());
  for (const auto& f : files) sorted.push_back(&f);
  // Sorts pointers, so `files` keeps its order and no entry is copied. The byte order of the paths
  // is the one both readers compare by.
  std::sort(sorted.begin(), sorted.end(), [](const ReleaseFile* a, const ReleaseFile* b) { return a->path < b->path; });
  // One line per file: the whole text is hashed and parsed on every check.
  JsonWriter head;
  head.StartObject();
  head.Key("type").String(kType);
  head.Key("format").Int(kFormat);
  head.Key("channel").String(channel);
  head.Key("serial").Uint(serial);
  head.Key("published").Int(published);
  head.Key("expires").Int(expires);
  head.Key("versions").StartArray();
  for (const auto& v : versions) head.String(v);
  head.EndArray();
  head.EndObject();
  std::string out = head.Take();
  // The head ends in "]}" after the versions; without the brace the object stays open, and the
  // "]}" at the end closes the file list and the object.
  out.pop_back();  // the closing brace: the files follow
  out += ",\"files\":[";
  for (const ReleaseFile* f : sorted) {
    JsonWriter w;
    w.StartObject();
    w.Key("path").String(f->path);
    w.Key("size").Uint(f->size);
    w.Key(DigestMember(f->digest_kind)).String(f->digest);
    if (!f->kind.empty()) w.Key("kind").String(f->kind);
    if (f->unpacked) w.Key("unpacked").Uint(*f->unpacked);
    w.EndObject();
    // The line break before each entry and the comma at the end of the previous line are exactly
    // what CanonicalReader expects; other spacing would send every parse to the slower general
    // reader.
    out += (f == sorted.front() ? "\n" : ",\n") + w.Take();
  }
  return out + "]}\n";
}

Result<ReleaseMetadata> ReleaseMetadata::Parse(std::string_view text) {
  {
    ReleaseMetadata m;
    // The fast attempt has its own object in its own scope, so what a failed attempt left in it
    // cannot leak into the result below.
    if (CanonicalReader(text).Read(&m)) return m;
  }
  auto doc = ParseSigned(text, kType);
  if (!doc) return Status::Fail(doc.error());
  const JsonView root = doc->Root();
  ReleaseMetadata m;
  const JsonView channel = root.Find("channel");
  const auto serial = Unsigned(root.Find("serial"));
  const auto published = Signed(root.Find("published"));
  const auto expires = Signed(root.Find("expires"));
  if (!channel.IsString()) return Status::Fail("\"channel\" is not a text");
  if (!serial || !published || !expires)
    return Status::Fail("\"serial\", \"published\" or \"expires\" is not an integer");
  m.channel = std::string(channel.GetString());
  m.serial = *serial;
  m.published = *published;
  m.expires = *expires;
  const JsonView versions = root.Find("versions");
  if (!versions.IsArray()) return Status::Fail("\"versions\" is not a list");
  m.versions.reserve(versions.Size());
  for (size_t i = 0; i < versions.Size(); ++i) {
    if (!versions[i].IsString()) return Status::Fail("\"versions\" holds a non-text");
    m.versions.emplace_back(versions[i].GetString());
  }
  const JsonView files = root.Find("files");
  if (!files.IsArray()) return Status::Fail("\"files\" is not a list");
  m.files.reserve(files.Size());
  for (size_t i = 0; i < files.Size(); ++i) {
    const JsonView f = files[i];
    if (!f.IsObject()) return Status::Fail("file entry " + std::to_string(i) + " is not an object");
    // One pass over the members: 10,000 entries are read on every check.
    ReleaseFile entry;
    bool has_size = false;
    // A known name with a value of the wrong type is passed over like an unknown one. For path,
    // size and digest the check after the loop catches that; a mistyped "kind" just stays empty.
    for (size_t k = 0; k < f.Size(); ++k) {
      const std::string_view name = f.MemberName(k);
      const JsonView v = f.MemberValue(k);
      if (name == "path" && v.IsString()) {
        entry.path = std::string(v.GetString());
      } else if (name == "size" && v.IsUint64()) {
        entry.size = v.GetUint64();
        // Noted separately because 0 is a valid size and could not be told from a missing one.
        has_size = true;
      } else if ((name == "blake2b" || name == "sha256") && v.IsString() && IsHexDigest(v.GetString())) {
        // With two digests it would be unclear which one the file must match, so the entry is
        // refused and the last one does not win.
        if (!entry.digest.empty())
          return Status::Fail("file entry " + std::to_string(i) + " lists two digests");
        entry.digest = v.GetString();
        entry.digest_kind = name == "sha256" ? DigestKind::Sha256 : DigestKind::Blake2b;
      } else if (name == "kind" && v.IsString()) {
        entry.kind = std::string(v.GetString());
      } else if (name == "unpacked") {
        entry.unpacked = Unsigned(v);
        // Optional, but refused when present and not an unsigned integer, so that a bad value does
        // not pass for an absent one.
        if (!entry.unpacked) return Status::Fail("file entry " + std::to_string(i) + ": \"unpacked\" is not a size");
      }
    }
    if (entry.path.empty() || !has_size || entry.digest.empty())
      return Status::Fail("file entry " + std::to_string(i) + " lacks a path, size or digest");
    // Comparing with the previous entry alone is enough: if each path is strictly greater than the
    // one before, the list is sorted and holds no path twice.
    if (!m.files.empty() && !(m.files.back().path < entry.path))
      return Status::Fail("\"files\" is not sorted by path, or names " + entry.path + " twice");
    m.files.push_back(std::move(entry));
  }
  return m;
}

const ReleaseFile* ReleaseMetadata::Find(std::string_view path) const {
  // Finds the first path not less than the wanted one, then checks that it is equal. An object
  // filled by hand must be sorted first. The pointer leads into `files` and lasts only until that
  // list changes.
  const auto it = std::lower_bound(files.begin(), files.end(), path,
                                   [](const ReleaseFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

// --- signatures ---

std::string SignatureSet::Make(std::string_view context, std::string_view bytes,
                               const std::vector<UpdateSignature::SecretKey>& keys) {
  // Made once and signed by each key. A verifier has to use the same context and the very same
  // bytes, so the text must not be reformatted after signing.
  const UpdateSignature::Prehashed message(context, bytes);
  JsonWriter w({.indent = 1});
  w.StartObject().Key("signatures").StartArray();
  for (const auto& key : keys) {
    w.StartObject();
    w.Key("key").String(UpdateSignature::EncodePublicKey(key.Public()));
    w.Key("sig").String(message.Sign(key));
    w.EndObject();
  }
  w.EndArray().EndObject();
  return w.Take() + "\n";
}

int SignatureSet::CountValid(std::string_view context, std::string_view bytes, std::string_view envelope,
                             const TrustedKeys& trusted) {
  return CountValid(UpdateSignature::Prehashed(context, bytes), envelope, trusted);
}

int SignatureSet::CountValid(const UpdateSignature::Prehashed& message, std::string_view envelope,
                             const TrustedKeys& trusted) {
  auto doc = JsonDocument::TryParse(envelope);
  // -1 marks an envelope that cannot be read, as opposed to 0 for a readable one without a valid
  // trusted signature; CheckMetadata words its reason by this difference.
  if (!doc || !doc->Root().IsObject()) return -1;
  const JsonView list = doc->Root().Find("signatures");
  if (!list.IsArray()) return -1;
  // Holds keys, not signatures, so one key listed twice counts once towards the threshold. A key
  // enters only after a good signature, so a bad entry does not block a later good one of the same
  // key.
  std::set<UpdateSignature::PublicKey> counted;
  for (size_t i = 0; i < list.Size(); ++i) {
    const JsonView key_text = list[i].Find("key");
    const JsonView sig = list[i].Find("sig");
    if (!key_text.IsString() || !sig.IsString()) continue;
    const auto key = UpdateSignature::ParsePublicKey(key_text.GetString());
    if (!key || counted.count(*key)) continue;
    // Comes before Verify, so entries with unknown keys cost no signature check.
    if (std::find(trusted.keys.begin(), trusted.keys.end(), *key) == trusted.keys.end()) continue;
    if (message.Verify(sig.GetString(), *key) == UpdateSignature::Check::Ok) counted.insert(*key);
  }
  return static_cast<int>(counted.size());
}

// --- key statements ---

std::string KeyRotation::FileName(uint64_t sequence) { return "keys/rotation_" + std::to_string(sequence) + ".json"; }

std::string KeyRotation::ToJson() const {
  JsonWriter w({.indent = 1});
  w.StartObject();
  w.Key("type").String(kType);
  w.Key("format").Int(ReleaseMetadata::kFormat);
  w.Key("sequence").Uint(sequence);
  w.Key("keys").StartArray();
  for (const auto& k : next.keys) w.String(UpdateSignature::EncodePublicKey(k));
  w.EndArray();
  w.Key("threshold").Int(next.threshold);
  w.EndObject();
  return w.Take() + "\n";
}

// Checks the form only. Whether enough current keys signed the statement, and whether its sequence
// is the next one, is left to the caller.
Result<KeyRotation> KeyRotation::Parse(std::string_view text) {
  auto doc = ParseSigned(text, kType);
  if (!doc) return Status::Fail(doc.error());
  const JsonView root = doc->Root();
  KeyRotation r;
  const auto sequence = Unsigned(root.Find("sequence"));
  const auto threshold = Unsigned(root.Find("threshold"));
  const JsonView keys = root.Find("keys");
  if (!sequence || !threshold || !keys.IsArray())
    return Status::Fail("\"sequence\", \"threshold\" or \"keys\" is missing");
  for (size_t i = 0; i < keys.Size(); ++i) {
    auto key = keys[i].IsString() ? UpdateSignature::ParsePublicKey(keys[i].GetString()) : std::nullopt;
    if (!key) return Status::Fail("\"keys\" holds something that is not a public key");
    // Repeats are dropped before the threshold is compared: one key listed twice with a threshold
    // of 2 leaves one key and is refused, since CountValid could never reach 2 with it.
    if (std::find(r.next.keys.begin(), r.next.keys.end(), *key) == r.next.keys.end()) r.next.keys.push_back(*key);
  }
  if (*threshold < 1 || *threshold > r.next.keys.size())
    return Status::Fail("\"threshold\" is not between 1 and the number of keys");
  r.sequence = *sequence;
  r.next.threshold = static_cast<int>(*threshold);
  return r;
}

// --- the client's checks ---

MetadataVerdict CheckMetadata(std::string_view text, std::string_view envelope, const TrustedKeys& trusted,
                              std::string_view channel, uint64_t highestSerial, int64_t now) {
  // The hash runs beside the parse; nothing parsed counts before it has
  // been checked.
  std::optional<UpdateSignature::Prehashed> message;
  // The lambda refers to `message`, which is declared first and so destroyed last: if Parse
  // throws, the destructor of `hash` waits for the work while `message` still exists. Until Join
  // returns, `message` must not be read.
  Beside hash([&] { message.emplace(ReleaseMetadata::kMetadataContext, text); });
  auto m = ReleaseMetadata::Parse(text);
  hash.Join();

  const auto refuse = [](MetadataCheck check, std::string reason) {
    return MetadataVerdict{check, std::move(reason), std::nullopt};
  };
  const int valid = SignatureSet::CountValid(*message, envelope, trusted);
  // Judged before the parse result, so a text without enough signatures is reported as Unsigned
  // even when it is malformed too. An unreadable envelope, at -1, falls below the threshold as
  // well.
  if (valid < trusted.threshold) {
    return refuse(MetadataCheck::Unsigned, valid < 0 ? "its signature file is missing or malformed"
                                                     : "signed by " + std::to_string(valid) + " trusted key(s), " +
                                                           std::to_string(trusted.threshold) + " needed");
  }
  if (!m) return refuse(MetadataCheck::Malformed, m.error());
  if (m->channel != channel)
    return refuse(MetadataCheck::WrongChannel,
                  "it is channel " + m->channel + "'s, this client is on channel " + std::string(channel));
  // An equal serial passes, so the release already in use can be checked again: with 7 as the
  // highest, 7 is accepted and 6 refused.
  if (m->serial < highestSerial)
    return refuse(MetadataCheck::RolledBack, "serial " + std::to_string(m->serial) + " is older than " +
                                                 std::to_string(highestSerial) +
                                                 ", which this client has already trusted");
  MetadataVerdict verdict{MetadataCheck::Ok, {}, std::nullopt};
  // Unlike the refusals above, an expired release still hands over its metadata, so callers must
  // look at `check` and not just at whether metadata is there. The moment of expiry itself already
  // counts as expired.
  if (now >= m->expires) {
    verdict.check = MetadataCheck::Expired;
    verdict.reason = "it expired at " + std::to_string(m->expires) + " (now " + std::to_string(now) + ")";
  }
  verdict.metadata = std::move(*m);
  return verdict;
}

bool IsSafeScriptName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  // Backslash and colon are refused wherever they stand, which rules out Windows separators and
  // drive prefixes. Reading bytes as unsigned lets those past ASCII through instead of treating
  // them as negative.
  for (unsigned char c : name)
    if (c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
  size_t start = 0;
  // The <= gives a trailing slash its empty last part: for "a/" start reaches 2, the size, and the
  // empty part is refused. For "a/b" it ends at 4 and the loop stops. Only whole parts are
  // compared, so "a..b" passes while "a/../b" does not.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace corvid::HotUpdate
