#pragma once
// A text or byte asset: a name and its bytes (text assets may hold any bytes).
#include <string>
#include <string_view>

#include "platform/object.h"

namespace corvid {

class TextAsset : public Object {
 public:
  TextAsset(std::string name, std::string bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}
  std::string_view Text() const { return bytes_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace corvid
