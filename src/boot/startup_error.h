#pragma once
// A start-up that cannot go on: a missing or malformed built-in asset or
// package entry. The message names the file (and, for JSON, the position).
#include <stdexcept>

namespace corvid {

class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VersionCompareError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace corvid
