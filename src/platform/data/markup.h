#pragma once
// Text placed in HTML or SVG (element content and double-quoted attribute
// values): the pages and pictures the tools write.
#include <string>
#include <string_view>

namespace corvid {

inline std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace corvid
