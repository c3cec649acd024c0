#pragma once
// A start-up that cannot go on: a missing or malformed built-in asset or
// package entry. The message names the file (and, for JSON, the position).
#include <stdexcept>

#include "platform/data/error.h"

namespace corvid {

class StartupError : public Error {
 public:
  using Error::Error;
};

class VersionCompareError : public Error {
 public:
  using Error::Error;
};

}  // namespace corvid
