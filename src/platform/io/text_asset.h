#pragma once
// A text or byte asset: a name and its bytes (text assets may hold any bytes).
#include <string>
#include <string_view>

#include "platform/core/object.h"

namespace corvid {

class TextAsset : public Object {
 public:
  TextAsset(std::string name, std::string bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}
  // The bytes as UTF-8 text, without a leading byte-order mark.
  std::string_view Text() const {
    std::string_view t(bytes_);
    if (t.size() >= 3 && t.compare(0, 3, "\xEF\xBB\xBF") == 0) t.remove_prefix(3);
    return t;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace corvid
