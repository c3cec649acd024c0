#pragma once
// Archives written byte by byte, so that tests can state what a hostile or
// unusual archive claims: a size that is not the real one, a compression
// method or an encryption flag that the reader must refuse.
#include <cstdint>
#include <string>
#include <vector>

namespace corvid::test {

struct RawZipEntry {
  std::string name;
  std::string data;          // stored as it stands
  uint16_t method = 0;       // 0 stored; anything else is only claimed
  uint16_t flags = 0;        // bit 0: encrypted
  int64_t declared = -1;     // uncompressed size claimed; -1: the real one
};

inline uint32_t Crc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline std::string RawZip(const std::vector<RawZipEntry>& entries) {
  auto u16 = [](std::string& o, uint32_t v) { o += char(v & 0xFF); o += char((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& o, uint32_t v) { u16(o, v & 0xFFFF); u16(o, v >> 16); };
  std::string out, central;
  for (const auto& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = Crc32(e.data);
    const uint32_t size = static_cast<uint32_t>(e.data.size());
    const uint32_t declared = e.declared < 0 ? size : static_cast<uint32_t>(e.declared);
    auto header = [&](std::string& o, bool local) {
      u32(o, local ? 0x04034b50u : 0x02014b50u);
      if (!local) u16(o, 20);  // made by
      u16(o, 20);              // needed
      u16(o, e.flags);
      u16(o, e.method);
      u16(o, 0);
      u16(o, 0x21);  // 1980-01-01
      u32(o, crc);
      u32(o, size);
      u32(o, declared);
      u16(o, static_cast<uint32_t>(e.name.size()));
      u16(o, 0);
      if (!local) {
        u16(o, 0); u16(o, 0); u16(o, 0); u32(o, 0);
        u32(o, offset);
      }
      o += e.name;
    };
    header(out, true);
    out += e.data;
    header(central, false);
  }
  const uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50u);
  u16(out, 0); u16(out, 0);
  u16(out, static_cast<uint32_t>(entries.size()));
  u16(out, static_cast<uint32_t>(entries.size()));
  u32(out, static_cast<uint32_t>(central.size()));
  u32(out, cd_offset);
  u16(out, 0);
  return out;
}

}  // namespace corvid::test
