#include "platform/lua/lua_bytecode.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/data/error.h"

namespace corvid {

namespace {

// Constant kinds of the dump format.
constexpr uint32_t kKgcChild = 0, kKgcTable = 1, kKgcI64 = 2, kKgcU64 = 3, kKgcComplex = 4, kKgcString = 5;
constexpr uint32_t kKtabInt = 3, kKtabNum = 4, kKtabString = 5;
constexpr uint32_t kFlagStrip = 2;
constexpr uint32_t kKnownFlags = 1 | 2 | 4 | 8;  // big-endian, stripped, FFI, two-slot frames

struct Malformed : Error {
  explicit Malformed(const std::string& why) : Error(why) {}
};

// Reads the dump front to back; every read is bounded by the input.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  size_t Pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= in_.size(); }

  uint8_t Byte() {
    if (pos_ >= in_.size()) throw Malformed("the dump ends early");
    return static_cast<uint8_t>(in_[pos_++]);
  }
  uint32_t Uleb() {
    uint32_t v = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t b = Byte();
      if (shift > 28) throw Malformed("a number of more than 32 bits");
      v |= static_cast<uint32_t>(b & 0x7f) << shift;
      if (b < 0x80) return v;
    }
  }
  // A number constant: its first varint's low bit says whether a second
  // (the high word of a double) follows.
  void SkipNumber() {
    const bool wide = (Byte() & 1) != 0;
    --pos_;
    SkipVarint();
    if (wide) SkipVarint();
  }
  void SkipVarint() {
    for (int n = 0; Byte() >= 0x80; ++n)
      if (n > 5) throw Malformed("a number of more than 33 bits");
  }
  void Skip(uint64_t n) {
    if (n > in_.size() - pos_) throw Malformed("the dump ends early");
    pos_ += static_cast<size_t>(n);
  }

 private:
  std::string_view in_;
  size_t pos_ = 0;
};

// One key or value of a table constant.
void SkipTableItem(Reader& r) {
  const uint32_t type = r.Uleb();
  if (type >= kKtabString) {
    r.Skip(type - kKtabString);
  } else if (type == kKtabInt) {
    r.Uleb();
  } else if (type == kKtabNum) {
    r.Uleb();
    r.Uleb();
  }
}

// Sorts the hash pairs of the table constant at r (just past its kind) in
// `out`, which holds the dump's bytes at the same positions.
void SortTable(Reader& r, std::string& out, std::string_view in) {
  const uint32_t narray = r.Uleb();
  const uint32_t nhash = r.Uleb();
  for (uint32_t i = 0; i < narray; ++i) SkipTableItem(r);
  const size_t start = r.Pos();
  std::vector<std::pair<std::string_view, std::string_view>> pairs;  // key, key and value
  pairs.reserve(std::min<uint32_t>(nhash, 1u << 16));
  for (uint32_t i = 0; i < nhash; ++i) {
    const size_t at = r.Pos();
    SkipTableItem(r);
    const size_t value = r.Pos();
    SkipTableItem(r);
    pairs.emplace_back(in.substr(at, value - at), in.substr(at, r.Pos() - at));
  }
  std::sort(pairs.begin(), pairs.end());
  size_t put = start;
  for (const auto& [key, pair] : pairs) {
    out.replace(put, pair.size(), pair);
    put += pair.size();
  }
}

void ReadProto(Reader& r, std::string& out, std::string_view in, bool strip) {
  r.Skip(4);  // flags, parameters, frame size, upvalue count
  const uint8_t upvalues = static_cast<uint8_t>(in[r.Pos() - 1]);
  const uint32_t kgc = r.Uleb();
  const uint32_t kn = r.Uleb();
  const uint32_t instructions = r.Uleb();
  uint32_t debug = 0;
  if (!strip) {
    debug = r.Uleb();
    if (debug != 0) {
      r.Uleb();  // first line
      r.Uleb();  // line count
    }
  }
  r.Skip(uint64_t{instructions} * 4 + uint64_t{upvalues} * 2);
  for (uint32_t i = 0; i < kgc; ++i) {
    const uint32_t type = r.Uleb();
    if (type >= kKgcString) {
      r.Skip(type - kKgcString);
    } else if (type == kKgcTable) {
      SortTable(r, out, in);
    } else if (type == kKgcI64 || type == kKgcU64) {
      r.Uleb();
      r.Uleb();
    } else if (type == kKgcComplex) {
      for (int k = 0; k < 4; ++k) r.Uleb();
    } else if (type != kKgcChild) {
      throw Malformed("an unknown constant kind " + std::to_string(type));
    }
  }
  for (uint32_t i = 0; i < kn; ++i) r.SkipNumber();
  r.Skip(debug);
}

}  // namespace

Result<std::string> CanonicalBytecode(std::string_view dump) {
  std::string out(dump);
  try {
    Reader r(dump);
    if (r.Byte() != 0x1b || r.Byte() != 'L' || r.Byte() != 'J') throw Malformed("not LuaJIT bytecode");
    r.Byte();  // version
    const uint32_t flags = r.Uleb();
    if ((flags & ~kKnownFlags) != 0) throw Malformed("unknown flags " + std::to_string(flags));
    const bool strip = (flags & kFlagStrip) != 0;
    if (!strip) r.Skip(r.Uleb());  // chunk name
    for (;;) {
      const uint32_t length = r.Uleb();
      if (length == 0) break;
      const size_t start = r.Pos();
      ReadProto(r, out, dump, strip);
      if (r.Pos() - start != length) throw Malformed("a function's length does not match its contents");
    }
    if (!r.AtEnd()) throw Malformed("bytes after the last function");
  } catch (const Malformed& m) {
    return Status::Fail(m.what());
  }
  return out;
}

}  // namespace corvid
