#pragma once
// MD5 digests as 32 lower-case hexadecimal digits (OpenSSL underneath). The
// update's file digests compare in upper case; callers convert as they need.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvid {

class Md5 {
 public:
  static std::string Encode(std::span<const uint8_t> bytes);
  static std::string Encode(std::string_view input);  // over its UTF-8 bytes
  // The digest of a file's contents read in large blocks; none when it
  // cannot be opened or read.
  static std::optional<std::string> EncodeFile(const std::string& path);
};

}  // namespace corvid
