/*
 * Parses JSON text into a document, reads it through views and writes JSON text, on top of
 * RapidJSON. Parse copies the text into a buffer owned by the document and decodes it in place,
 * the reader's events passing through NumberConverter into the RapidJSON document. Views are bare
 * pointers to nodes of that document, so they and the string views they return must not outlive
 * it. JsonWriter appends to its own buffer in document order until Take copies the text out.
 */
#include "platform/data/json_document.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <variant>

namespace corvid {

namespace rj = rapidjson;

namespace {
const rj::Value& V(const void* v) { return *static_cast<const rj::Value*>(v); }

void Require(bool ok, const char* what) {
  if (!ok) throw std::logic_error(std::string("JSON value is not ") + what);
}
}  // namespace

JsonType JsonView::Type() const {
  if (!v_) return JsonType::Missing;
  switch (V(v_).GetType()) {
    case rj::kNullType: return JsonType::Null;
    case rj::kFalseType:
    case rj::kTrueType: return JsonType::Bool;
    case rj::kNumberType: return JsonType::Number;
    case rj::kStringType: return JsonType::String;
    case rj::kArrayType: return JsonType::Array;
    case rj::kObjectType: return JsonType::Object;
  }
  return JsonType::Missing;
}

// The integer tests overlap: 5 passes all three, -1 fails IsUint64, 2^63 passes that one alone. A
// number stored as a double, such as 1.0, passes none of them.
bool JsonView::IsInt() const { return v_ && V(v_).IsInt(); }
bool JsonView::IsInt64() const { return v_ && V(v_).IsInt64(); }
bool JsonView::IsUint64() const { return v_ && V(v_).IsUint64(); }
bool JsonView::IsDouble() const { return v_ && V(v_).IsDouble(); }

bool JsonView::GetBool() const {
  Require(IsBool(), "a boolean");
  return V(v_).GetBool();
}
int32_t JsonView::GetInt() const {
  Require(IsInt(), "a 32-bit integer");
  return V(v_).GetInt();
}
int64_t JsonView::GetInt64() const {
  Require(IsInt64(), "a 64-bit integer");
  return V(v_).GetInt64();
}
uint64_t JsonView::GetUint64() const {
  Require(IsUint64(), "an unsigned 64-bit integer");
  return V(v_).GetUint64();
}
double JsonView::GetDouble() const {
  Require(IsNumber(), "a number");
  return V(v_).GetDouble();
}
std::string_view JsonView::GetString() const {
  Require(IsString(), "a string");
  return {V(v_).GetString(), V(v_).GetStringLength()};
}

size_t JsonView::Size() const {
  if (!v_) return 0;
  const auto& v = V(v_);
  if (v.IsArray()) return v.Size();
  if (v.IsObject()) return v.MemberCount();
  return 0;
}

JsonView JsonView::operator[](size_t index) const {
  Require(IsArray() && index < Size(), "an array with that index");
  return JsonView(&V(v_)[static_cast<rj::SizeType>(index)]);
}

std::string_view JsonView::MemberName(size_t index) const {
  Require(IsObject() && index < Size(), "an object with that member index");
  const auto& m = V(v_).MemberBegin()[index];
  return {m.name.GetString(), m.name.GetStringLength()};
}

JsonView JsonView::MemberValue(size_t index) const {
  Require(IsObject() && index < Size(), "an object with that member index");
  return JsonView(&V(v_).MemberBegin()[index].value);
}

// Scans the members in order, so the first of duplicate keys is found. A value that is not an
// object gives the same empty view as an absent key.
JsonView JsonView::Find(std::string_view key) const {
  if (!IsObject()) return {};
  const auto& v = V(v_);
  for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
    if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == key)
      return JsonView(&it->value);
  }
  return {};
}

std::string JsonView::ToString() const {
  JsonWriter w;
  w.Value(*this);
  return w.Take();
}

namespace {

// Numbers reach us as their text and are converted with std::from_chars
// (exact, like RapidJSON's full-precision mode). RapidJSON 1.1.0's own
// full-precision conversion reads out of bounds on numbers whose exponent runs
// far below the range of a double ("0." followed by 400 zeros), so it is not
// used at all. Nesting is counted on the way down, so that the parser's
// recursion stops at kMaxDepth whatever the input. Everything else is
// forwarded to the document as it is.
class NumberConverter {
 public:
  // The stream is held by reference because its position moves during the parse, while base_ keeps
  // the start of the buffer for error offsets.
  NumberConverter(rj::Document& doc, const rj::InsituStringStream& stream)
      : doc_(doc), stream_(stream), base_(stream.src_) {}

  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned i) { return doc_.Uint(i); }
  bool Int64(int64_t i) { return doc_.Int64(i); }
  bool Uint64(uint64_t i) { return doc_.Uint64(i); }
  bool Double(double d) { return doc_.Double(d); }
  bool String(const char* str, rj::SizeType length, bool copy) { return doc_.String(str, length, copy); }
  bool StartObject() { return Deeper() && doc_.StartObject(); }
  bool Key(const char* str, rj::SizeType length, bool copy) { return doc_.Key(str, length, copy); }
  bool EndObject(rj::SizeType members) {
    --depth_;
    return doc_.EndObject(members);
  }
  bool StartArray() { return Deeper() && doc_.StartArray(); }
  bool EndArray(rj::SizeType elements) {
    --depth_;
    return doc_.EndArray(elements);
  }

  // Integers without point or exponent stay exact when they fit: -7 goes in as int64, 7 as uint64.
  // 18446744073709551616, which is 2^64, overflows and falls through to the double path, and 1e3
  // becomes a double at once. The text is not NUL-terminated, so each read is bounded by end.
  bool RawNumber(const char* str, rj::SizeType length, bool) {
    const char* end = str + length;
    if (std::find_if(str, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
      if (*str == '-') {
        int64_t v;
        if (auto r = std::from_chars(str, end, v); r.ec == std::errc() && r.ptr == end) return doc_.Int64(v);
      } else {
        uint64_t v;
        if (auto r = std::from_chars(str, end, v); r.ec == std::errc() && r.ptr == end) return doc_.Uint64(v);
      }
    }
    double d = 0;
    auto r = std::from_chars(str, end, d);
    // from_chars reports both ends of the range alike, so strtod tells them apart: 1e-400 gives 0,
    // 1e400 gives infinity and is refused.
    if (r.ec == std::errc::result_out_of_range) {
      // Below the smallest double it is zero; above the largest it is an error.
      d = std::strtod(std::string(str, length).c_str(), nullptr);
      if (std::isinf(d)) return Fail(str, "number too big to be stored in double");
    } else if (r.ec != std::errc() || r.ptr != end) {
      return Fail(str, "invalid number");
    }
    return doc_.Double(d);
  }

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  size_t error_offset() const { return error_offset_; }

 private:
  // Counts the bracket before comparing, so kMaxDepth levels pass and the next one fails. The
  // Start callbacks test this before they touch the document; the End callbacks undo the count.
  bool Deeper() {
    if (++depth_ <= JsonDocument::kMaxDepth) return true;
    static const std::string kTooDeep =
        "arrays and objects nested deeper than " + std::to_string(JsonDocument::kMaxDepth) + " levels";
    return Fail(stream_.src_ - 1, kTooDeep.c_str());  // the bracket just read
  }
  // Returning false makes the reader stop with a generic termination error, so the cause is kept
  // here for Parse. Decoding in place does not shift read positions, so the offset holds for the
  // caller's text too.
  bool Fail(const char* at, const char* why) {
    error_ = why;
    error_offset_ = static_cast<size_t>(at - base_);
    return false;
  }
  rj::Document& doc_;
  const rj::InsituStringStream& stream_;
  const char* base_;
  int depth_ = 0;
  std::string error_;
  size_t error_offset_ = 0;
};

}  // namespace

// Being on the heap, both members stay where they are when a JsonDocument is moved: strings in doc
// point into buffer, and moving a short std::string would change the address of its characters.
struct JsonDocument::Impl {
  std::string buffer;  // in-situ parsing keeps the strings here
  rj::Document doc;
};

JsonDocument::JsonDocument() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete. A moved-from document has no Impl, so Root must not be
// called on it.
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

namespace {
void LineAndColumn(std::string_view text, size_t offset, int* line, int* column) {
  *line = 1;
  *column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++*line;
      *column = 1;
    } else {
      ++*column;
    }
  }
}
}  // namespace

JsonDocument JsonDocument::Parse(std::string_view text, std::string_view source) {
  JsonDocument d;
  // Reserved with its terminator: appending it would double the copy.
  d.impl_->buffer.reserve(text.size() + 1);
  d.impl_->buffer.assign(text.data(), text.size());
  d.impl_->buffer.push_back('\0');
  constexpr unsigned kFlags = rj::kParseInsituFlag | rj::kParseNumbersAsStringsFlag;
  rj::Reader reader;
  // Takes the buffer's address, so the buffer must not grow or be reassigned from here on.
  rj::InsituStringStream stream(d.impl_->buffer.data());
  NumberConverter converter(d.impl_->doc, stream);
  auto generate = [&](rj::Document&) {  // the converter feeds this same document
    reader.Parse<kFlags>(stream, converter);
    return !reader.HasParseError();
  };
  // Populate moves the finished root from the document's stack into the document, and does so only
  // when generate returns true.
  d.impl_->doc.Populate(generate);
  // In-situ parsing stops at a NUL byte; JSON text never holds a raw one.
  const size_t nul = text.find('\0');
  // A NUL after a complete value, as in {} followed by NUL and more text, gives no parse error, so
  // it is looked for separately.
  if (reader.HasParseError() || nul != std::string_view::npos) {
    size_t offset = nul;
    std::string reason = "NUL byte in the text";
    // Asked first, because the reader knows a failure of the converter only as a termination.
    if (converter.failed()) {
      offset = converter.error_offset();
      reason = converter.error();
    } else if (reader.HasParseError()) {
      offset = reader.GetErrorOffset();
      reason = rj::GetParseError_En(reader.GetParseErrorCode());
    }
    int line, column;
    LineAndColumn(text, offset, &line, &column);
    std::string message;
    if (!source.empty()) {
      message += source;
      message += ": ";
    }
    message += "JSON parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
    throw JsonParseError(message, offset, line, column, std::string(source));
  }
  return d;
}

Result<JsonDocument> JsonDocument::TryParse(std::string_view text) {
  try {
    return Parse(text);
  } catch (const JsonParseError& e) {
    return Status::Fail(e.what());
  }
}

// A RapidJSON document is itself its root value, so its address serves as the node. The view stays
// good when the JsonDocument is moved.
JsonView JsonDocument::Root() const { return JsonView(&impl_->doc); }

// PrettyWriter only knows "\n"; CR LF is added when the text is taken.
struct JsonWriter::Impl {
  Style style;
  rj::StringBuffer buffer;
  // The writers' methods are not virtual, so the concrete type is kept in a variant and Do
  // dispatches on it.
  std::variant<rj::Writer<rj::StringBuffer>, rj::PrettyWriter<rj::StringBuffer>> writer;
  explicit Impl(Style s) : style(s), writer(std::in_place_index<0>, buffer) {
    if (style.indent > 0) {
      writer.emplace<1>(buffer);
      std::get<1>(writer).SetIndent(style.indent_char, static_cast<unsigned>(style.indent));
    }
  }
  template <typename F>
  void Do(F&& f) {
    std::visit(f, writer);
  }
};

JsonWriter::JsonWriter() : JsonWriter(Style{}) {}
JsonWriter::JsonWriter(Style style) : impl_(std::make_unique<Impl>(style)) {}
JsonWriter::~JsonWriter() = default;

// The writer places commas and colons by counting values at the open level, so calls must follow
// JSON order: a Key before each member value, an End for each Start.
JsonWriter& JsonWriter::StartObject() { impl_->Do([](auto& w) { w.StartObject(); }); return *this; }
JsonWriter& JsonWriter::EndObject() { impl_->Do([](auto& w) { w.EndObject(); }); return *this; }
JsonWriter& JsonWriter::StartArray() { impl_->Do([](auto& w) { w.StartArray(); }); return *this; }
JsonWriter& JsonWriter::EndArray() { impl_->Do([](auto& w) { w.EndArray(); }); return *this; }
JsonWriter& JsonWriter::Key(std::string_view name) {
  impl_->Do([&](auto& w) { w.Key(name.data(), static_cast<rj::SizeType>(name.size()), true); });
  return *this;
}
JsonWriter& JsonWriter::Null() { impl_->Do([](auto& w) { w.Null(); }); return *this; }
JsonWriter& JsonWriter::Bool(bool value) { impl_->Do([&](auto& w) { w.Bool(value); }); return *this; }
JsonWriter& JsonWriter::Int(int64_t value) { impl_->Do([&](auto& w) { w.Int64(value); }); return *this; }
JsonWriter& JsonWriter::Uint(uint64_t value) { impl_->Do([&](auto& w) { w.Uint64(value); }); return *this; }
JsonWriter& JsonWriter::Double(double value) { impl_->Do([&](auto& w) { w.Double(value); }); return *this; }
JsonWriter& JsonWriter::String(std::string_view value) {
  impl_->Do([&](auto& w) { w.String(value.data(), static_cast<rj::SizeType>(value.size()), true); });
  return *this;
}
// Written as it stands, so 1.50 keeps its zero; the text must already be a valid JSON number.
JsonWriter& JsonWriter::RawNumber(std::string_view text) {
  impl_->Do([&](auto& w) { w.RawValue(text.data(), text.size(), rj::kNumberType); });
  return *this;
}
JsonWriter& JsonWriter::Value(JsonView value) {
  if (!value.Valid()) return Null();
  // Replays the whole subtree as events, so it takes on this writer's indentation.
  impl_->Do([&](auto& w) { V(value.v_).Accept(w); });
  return *this;
}

// Copies the text and leaves the buffer as it was, so a second call gives the same text again
// until more is written or Reset is called.
std::string JsonWriter::Take() {
  std::string text(impl_->buffer.GetString(), impl_->buffer.GetSize());
  if (impl_->style.indent > 0 && impl_->style.crlf) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
  return text;
}

// A new Impl drops the text and the nesting state together, keeping the style.
void JsonWriter::Reset() {
  Style s = impl_->style;
  impl_ = std::make_unique<Impl>(s);
}

}  // namespace corvid
