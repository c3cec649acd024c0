#pragma once
// Json: JSON text to native records and back, over the JSON facade. A record
// type takes part by offering, next to it (found by argument-dependent lookup),
//   void FromJson(corvid::JsonView, T&);          // absent members keep their defaults
//   void ToJson(corvid::JsonWriter&, const T&);
// The overloads below cover numbers, strings, bools, vectors and string maps.
// Malformed text raises JsonParseError naming the source and the position;
// a member of the wrong kind raises JsonTypeError naming the member.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/data/error.h"
#include "platform/data/json_document.h"

namespace corvid {

class JsonTypeError : public Error {
 public:
  using Error::Error;
};

namespace json_detail {
[[noreturn]] void TypeError(std::string_view expected, JsonView value);
}

inline void FromJson(JsonView v, bool& out) {
  if (!v.IsBool()) json_detail::TypeError("a boolean", v);
  out = v.GetBool();
}
template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void FromJson(JsonView v, T& out) {
  if constexpr (std::is_signed_v<T>) {
    if (!v.IsInt64() || v.GetInt64() < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        v.GetInt64() > static_cast<int64_t>(std::numeric_limits<T>::max()))
      json_detail::TypeError("an integer in range", v);
    out = static_cast<T>(v.GetInt64());
  } else {
    if (!v.IsUint64() || v.GetUint64() > static_cast<uint64_t>(std::numeric_limits<T>::max()))
      json_detail::TypeError("an unsigned integer in range", v);
    out = static_cast<T>(v.GetUint64());
  }
}
template <typename T>
  requires std::is_floating_point_v<T>
void FromJson(JsonView v, T& out) {
  if (!v.IsNumber()) json_detail::TypeError("a number", v);
  out = static_cast<T>(v.GetDouble());
}
inline void FromJson(JsonView v, std::string& out) {
  if (!v.IsString()) json_detail::TypeError("a string", v);
  out = std::string(v.GetString());
}
template <typename T>
void FromJson(JsonView v, std::vector<T>& out);
template <typename T>
void FromJson(JsonView v, std::map<std::string, T>& out);

inline void ToJson(JsonWriter& w, bool v) { w.Bool(v); }
template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void ToJson(JsonWriter& w, T v) {
  if constexpr (std::is_signed_v<T>) w.Int(v); else w.Uint(v);
}
template <typename T>
  requires std::is_floating_point_v<T>
void ToJson(JsonWriter& w, T v) {
  w.Double(static_cast<double>(v));
}
inline void ToJson(JsonWriter& w, const std::string& v) { w.String(v); }
template <typename T>
void ToJson(JsonWriter& w, const std::vector<T>& v);
template <typename T>
void ToJson(JsonWriter& w, const std::map<std::string, T>& v);

// Reads member `key` of an object into `out` when present and not null;
// the member name goes into any type error.
template <typename T>
void ReadMember(JsonView object, std::string_view key, T& out) {
  JsonView v = object.Find(key);
  if (!v || v.IsNull()) return;
  try {
    FromJson(v, out);
  } catch (const JsonTypeError& e) {
    throw JsonTypeError("member \"" + std::string(key) + "\": " + e.what());
  }
}

template <typename T>
void FromJson(JsonView v, std::vector<T>& out) {
  if (!v.IsArray()) json_detail::TypeError("an array", v);
  out.clear();
  out.resize(v.Size());
  for (size_t i = 0; i < v.Size(); ++i) {
    try {
      FromJson(v[i], out[i]);
    } catch (const JsonTypeError& e) {
      throw JsonTypeError("element " + std::to_string(i) + ": " + e.what());
    }
  }
}
template <typename T>
void FromJson(JsonView v, std::map<std::string, T>& out) {
  if (!v.IsObject()) json_detail::TypeError("an object", v);
  out.clear();
  for (size_t i = 0; i < v.Size(); ++i) ReadMember(v, v.MemberName(i), out[std::string(v.MemberName(i))]);
}
template <typename T>
void ToJson(JsonWriter& w, const std::vector<T>& v) {
  w.StartArray();
  for (const auto& e : v) ToJson(w, e);
  w.EndArray();
}
template <typename T>
void ToJson(JsonWriter& w, const std::map<std::string, T>& v) {
  w.StartObject();
  for (const auto& [k, e] : v) {
    w.Key(k);
    ToJson(w, e);
  }
  w.EndObject();
}

class Json {
 public:
  // Throws JsonParseError (malformed text; `source` names the file) or
  // JsonTypeError (a member of the wrong kind), both naming where.
  template <typename T>
  static T RestoreFrom(std::string_view content, std::string_view source = {}) {
    JsonDocument doc = JsonDocument::Parse(content, source);
    T out{};
    try {
      FromJson(doc.Root(), out);
    } catch (const JsonTypeError& e) {
      if (source.empty()) throw;
      throw JsonTypeError(std::string(source) + ": " + e.what());
    }
    return out;
  }
  // Indented four blanks a level, "\n" line ends.
  template <typename T>
  static std::string SaveTo(const T& obj) {
    JsonWriter w(JsonWriter::Style{.indent = 4, .indent_char = ' ', .crlf = false});
    ToJson(w, obj);
    return w.Take();
  }
};

}  // namespace corvid
