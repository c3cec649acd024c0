#pragma once
// How Corvid reports a failure to its caller. Every exception of the project
// is an Error (or a subclass naming the subsystem: ZipException, SheetError,
// ...); scripts/check_errors.sh keeps it so. Functions whose failure is an
// expected outcome return a Result<T> or a Status instead of throwing. Both
// carry the message as users see it and, where the fault is in a file, the
// place. This header has no dependencies, so every room of the engine layer
// may include it.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace corvid {

// A place in a file: its name as the caller gave it, 1-based line and column;
// empty and 0 when unknown.
struct ErrorPosition {
  std::string file;
  int line = 0;
  int column = 0;
};

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, ErrorPosition where = {})
      : std::runtime_error(message), where_(std::move(where)) {}
  const ErrorPosition& Where() const { return where_; }

 protected:
  // For errors that add context while they travel outwards.
  void SetMessage(const std::string& message) { static_cast<std::runtime_error&>(*this) = std::runtime_error(message); }

 private:
  ErrorPosition where_;
};

// The outcome of an operation that gives back nothing: ok, or the reason it
// failed. Testing it reads as a bool (`if (!status) Log(status.error())`).
class Status {
 public:
  Status() = default;  // ok
  static Status Fail(std::string message) {
    Status s;
    s.error_ = std::move(message);
    return s;
  }
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  // The reason; empty when ok.
  const std::string& error() const {
    static const std::string none;
    return error_ ? *error_ : none;
  }

 private:
  std::optional<std::string> error_;
};

// A value, or the reason there is none. Reads as a std::optional<T> does
// (`if (auto text = ReadWholeFile(path)) Use(*text);`), plus error().
template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: a value is a result
  Result(Status failure) : state_(std::in_place_index<1>, failure.error()) {}  // NOLINT: so is a failure
  static Result Fail(std::string message) { return Result(Status::Fail(std::move(message))); }

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  T& value() & { return **this; }
  const T& value() const& { return **this; }
  T&& value() && { return std::move(**this); }
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {  // also for a value that only moves (`.value_or(nullptr)`)
    return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
  }
  // The reason; empty when there is a value.
  const std::string& error() const {
    static const std::string none;
    return has_value() ? none : std::get<1>(state_);
  }
  // The value as an optional, for callers that keep one.
  std::optional<T> ToOptional() && {
    if (!has_value()) return std::nullopt;
    return std::move(**this);
  }
  operator std::optional<T>() && { return std::move(*this).ToOptional(); }  // NOLINT: reads as one
  operator std::optional<T>() const& { return has_value() ? std::optional<T>(**this) : std::nullopt; }  // NOLINT
  bool operator==(const T& value) const { return has_value() && **this == value; }
  bool operator==(std::nullopt_t) const { return !has_value(); }

 private:
  std::variant<T, std::string> state_;
};

}  // namespace corvid
