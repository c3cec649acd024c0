#pragma once
// The JSON facade. A JsonDocument owns a parsed tree; JsonView is a cheap,
// non-owning handle into it (valid while the document lives; members keep
// their order in the text). JsonWriter streams JSON text, compact or indented.
// RapidJSON stays behind this header.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/data/error.h"

namespace corvid {

enum class JsonType { Missing, Null, Bool, Number, String, Array, Object };

// Malformed JSON text. `what()` reads "JSON parse error at line L, column C: reason"
// (with the source name in front when one is given to Parse).
class JsonParseError : public Error {
 public:
  JsonParseError(const std::string& message, size_t offset, int line, int column, std::string source = {})
      : Error(message, {std::move(source), line, column}), offset(offset), line(line), column(column) {}
  size_t offset;
  int line;
  int column;
};

class JsonView {
 public:
  JsonView() = default;  // missing value (a lookup that found nothing)

  bool Valid() const { return v_ != nullptr; }
  explicit operator bool() const { return Valid(); }
  JsonType Type() const;
  bool IsNull() const { return Type() == JsonType::Null; }
  bool IsBool() const { return Type() == JsonType::Bool; }
  bool IsNumber() const { return Type() == JsonType::Number; }
  bool IsString() const { return Type() == JsonType::String; }
  bool IsArray() const { return Type() == JsonType::Array; }
  bool IsObject() const { return Type() == JsonType::Object; }
  // Number kinds: an integer in the text that fits the type.
  bool IsInt() const;     // fits int32
  bool IsInt64() const;   // fits int64
  bool IsUint64() const;  // fits uint64
  bool IsInteger() const { return IsInt64() || IsUint64(); }
  bool IsDouble() const;  // written with a fraction or exponent, or too large for 64 bits

  // Accessors require the matching kind (checked: std::logic_error otherwise).
  bool GetBool() const;
  int32_t GetInt() const;
  int64_t GetInt64() const;
  uint64_t GetUint64() const;
  double GetDouble() const;  // any number
  std::string_view GetString() const;

  // Arrays and objects: element or member count; 0 for anything else.
  size_t Size() const;
  JsonView operator[](size_t index) const;  // array element (checked)
  std::string_view MemberName(size_t index) const;
  JsonView MemberValue(size_t index) const;
  JsonView Find(std::string_view key) const;  // first member named key, or missing
  JsonView operator[](std::string_view key) const { return Find(key); }
  JsonView operator[](const char* key) const { return Find(key); }

  // Compact text of this value.
  std::string ToString() const;

 private:
  friend class JsonDocument;
  friend class JsonWriter;
  explicit JsonView(const void* v) : v_(v) {}
  const void* v_ = nullptr;
};

class JsonDocument {
 public:
  JsonDocument();
  ~JsonDocument();
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;

  // Arrays and objects nested deeper than this are refused before parsing, so
  // that no input can exhaust the stack of the parser or of a reader walking it.
  static constexpr int kMaxDepth = 1000;

  // Throws JsonParseError. `source` (a file name) prefixes the message when given.
  static JsonDocument Parse(std::string_view text, std::string_view source = {});
  // As Parse, with the parse error as the failure instead of thrown.
  static Result<JsonDocument> TryParse(std::string_view text);

  JsonView Root() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Streams JSON text. Keys and values must alternate properly inside objects.
class JsonWriter {
 public:
  struct Style {
    int indent = 0;          // blanks a level; 0 writes compact text
    char indent_char = ' ';  // ' ' or '\t'
    bool crlf = false;       // "\r\n" line ends instead of "\n" (indented text only)
  };
  JsonWriter();
  explicit JsonWriter(Style style);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  JsonWriter& StartObject();
  JsonWriter& EndObject();
  JsonWriter& StartArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view name);
  JsonWriter& Null();
  JsonWriter& Bool(bool value);
  JsonWriter& Int(int64_t value);
  JsonWriter& Uint(uint64_t value);
  JsonWriter& Double(double value);  // shortest text that reads back exactly
  JsonWriter& String(std::string_view value);
  JsonWriter& RawNumber(std::string_view text);  // a number already formatted
  JsonWriter& Value(JsonView value);             // copies a parsed subtree

  // The text so far; the writer can go on afterwards only if Reset is called.
  std::string Take();
  void Reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvid
