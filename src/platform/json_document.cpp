/*
 * Parses JSON text into a RapidJSON tree, hands out light views of its values and writes JSON back
 * as compact or indented text. Parsing checks the nesting, copies the text into the document's own
 * buffer, rewrites numbers too small for a double and then parses that buffer in place. Views are
 * bare pointers into the tree, so they must not outlive their document. A view without a value
 * means "missing": lookup by key returns it instead of throwing. Writing goes through one of two
 * RapidJSON writers, chosen by the style's indent.
 */
#include "platform/json_document.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <variant>

namespace corvid {

namespace rj = rapidjson;

namespace {
// Dereferences at once, so callers must have ruled out a null pointer first.
const rj::Value& V(const void* v) { return *static_cast<const rj::Value*>(v); }

// Asking a value for the wrong type counts as a caller's mistake, hence logic_error; bad input
// text raises JsonParseError instead.
void Require(bool ok, const char* what) {
  if (!ok) throw std::logic_error(std::string("JSON value is not ") + what);
}
}  // namespace

JsonType JsonView::Type() const {
  if (!v_) return JsonType::Missing;
  switch (V(v_).GetType()) {
    case rj::kNullType: return JsonType::Null;
    // RapidJSON gives true and false a type each; both fold into Bool here.
    case rj::kFalseType:
    case rj::kTrueType: return JsonType::Bool;
    case rj::kNumberType: return JsonType::Number;
    case rj::kStringType: return JsonType::String;
    case rj::kArrayType: return JsonType::Array;
    case rj::kObjectType: return JsonType::Object;
  }
  return JsonType::Missing;
}

// The integer tests ask whether the value fits: 3000000000 fails IsInt but passes IsInt64 and
// IsUint64. A number written 3.0 is held as a double and fails all three.
bool JsonView::IsInt() const { return v_ && V(v_).IsInt(); }
bool JsonView::IsInt64() const { return v_ && V(v_).IsInt64(); }
bool JsonView::IsUint64() const { return v_ && V(v_).IsUint64(); }
// Tells how the number is held, not whether it converts: false for 3, true for 3.0, though
// GetDouble accepts both.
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
// Integers are converted, so those beyond 2^53 in magnitude may be rounded.
double JsonView::GetDouble() const {
  Require(IsNumber(), "a number");
  return V(v_).GetDouble();
}
// The length comes from RapidJSON rather than from a terminator, so a string with an escaped NUL
// inside is returned whole. The view points into the document's storage.
std::string_view JsonView::GetString() const {
  Require(IsString(), "a string");
  return {V(v_).GetString(), V(v_).GetStringLength()};
}

// Counts elements or members; a string, like a missing value, has size 0.
size_t JsonView::Size() const {
  if (!v_) return 0;
  const auto& v = V(v_);
  if (v.IsArray()) return v.Size();
  if (v.IsObject()) return v.MemberCount();
  return 0;
}

// The bounds are checked here because RapidJSON guards its own indexing only with an assertion.
JsonView JsonView::operator[](size_t index) const {
  Require(IsArray() && index < Size(), "an array with that index");
  return JsonView(&V(v_)[static_cast<rj::SizeType>(index)]);
}

// Members keep the order of the text, and an index names the same member here and in MemberValue.
std::string_view JsonView::MemberName(size_t index) const {
  Require(IsObject() && index < Size(), "an object with that member index");
  const auto& m = V(v_).MemberBegin()[index];
  return {m.name.GetString(), m.name.GetStringLength()};
}

JsonView JsonView::MemberValue(size_t index) const {
  Require(IsObject() && index < Size(), "an object with that member index");
  return JsonView(&V(v_).MemberBegin()[index].value);
}

// A linear scan; with duplicate keys the first one wins. A view that is not an object, a missing
// one included, gives a missing view, so lookups can be chained without testing each step.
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
// RapidJSON 1.1.0 (Debian's) reads out of bounds in its full-precision path
// when a number's decimal exponent runs far below the range of a double: a
// value below 1e-324 with significant digits ("1.2345678901234567890E-340",
// "0.000...000572445493"), or a zero with hundreds of fraction digits. Such a
// number is +-0 as a double, so a well-formed one is rewritten in place to
// "0.0" (or "-0.0") padded with blanks: offsets of later errors stay where they
// were, and malformed numbers are left for the parser to report.
void ZeroTinyNumbers(std::string& text) {
  // The scan tracks only strings and numbers. It works out each number's power of ten from its
  // digits and exponent without converting it.
  const size_t n = text.size();
  size_t i = 0;
  auto digit = [&](size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      // Digits inside strings must stay as they are. An escape skips the next character too, so an
      // escaped quote does not end the string.
      for (++i; i < n && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    if (c != '-' && !digit(i)) {
      ++i;
      continue;
    }
    const size_t start = i;
    const bool negative = c == '-';
    if (negative) ++i;
    const size_t int_start = i;
    long magnitude = 0;  // decimal exponent of the first significant digit
    bool seen = false;
    // Each digit after the first significant one raises the magnitude: 1234 gives 3. Leading zeros
    // leave it alone.
    for (; digit(i); ++i) {
      if (seen || text[i] != '0') {
        if (seen) ++magnitude;
        seen = true;
      }
    }
    const size_t int_digits = i - int_start;
    // JSON allows a leading zero only when it is the whole integer part, so 0.5 qualifies and 007
    // does not.
    bool well_formed = int_digits == 1 || (int_digits > 1 && text[int_start] != '0');
    size_t fraction_digits = 0;
    if (i < n && text[i] == '.') {
      long zeros = 0;
      const size_t fraction_start = ++i;
      for (; digit(i); ++i) {
        if (seen) continue;
        if (text[i] == '0') {
          ++zeros;
        } else {
          seen = true;
          // 0.00012 has three zeros before its first significant digit, which gives -4, as in
          // 1.2E-4.
          magnitude = -(zeros + 1);
        }
      }
      fraction_digits = i - fraction_start;
      well_formed = well_formed && fraction_digits > 0;
    }
    long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
      ++i;
      bool minus = false;
      if (i < n && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
      const size_t exponent_start = i;
      for (; digit(i); ++i) {
        // Further digits are dropped once the exponent reaches 1000000, so it peaks at 9999999 and
        // cannot overflow, while staying far beyond a double's range.
        if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
      }
      well_formed = well_formed && i > exponent_start;
      if (minus) exponent = -exponent;
    }
    // At -325 the value is below 1E-324, less than half the smallest double above zero, so it
    // rounds to zero. 1.5E-340 has magnitude 0 and exponent -340 and qualifies; 0.001E-320 gives
    // -323 and does not.
    const bool tiny = seen ? magnitude + exponent <= -325 : fraction_digits > 300;
    // Four bytes are what "-0.0" needs; the replacement must never run past the number's own text.
    if (well_formed && tiny && i - start >= 4) {
      const char* zero = negative ? "-0.0" : "0.0";
      size_t k = start;
      for (const char* z = zero; *z != '\0'; ++z) text[k++] = *z;
      // Blanks are legal between JSON tokens, so 1.5E-340 becomes "0.0" and five blanks with
      // nothing after it shifted.
      for (; k < i; ++k) text[k] = ' ';
    }
    if (i == start) ++i;
  }
}
}  // namespace

// Lives on the heap behind a pointer, so moving a JsonDocument moves neither the tree nor the
// buffer its strings point into.
struct JsonDocument::Impl {
  std::string buffer;  // in-situ parsing keeps the strings here
  rj::Document doc;
};

JsonDocument::JsonDocument() : impl_(std::make_unique<Impl>()) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

namespace {
// The offset of the first bracket that opens level kMaxDepth + 1, or npos.
// Strings are skipped with their escapes; anything malformed is left to the parser.
size_t TooDeepAt(std::string_view text) {
  // Runs ahead of the parser because RapidJSON's default parser recurses once per level, and deep
  // input could exhaust the stack. Brackets are not matched by kind, and a surplus closing one
  // only lowers the count.
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > JsonDocument::kMaxDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string_view::npos;
}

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

// Throws JsonParseError with the byte offset, line and column; `source`, when given, prefixes the
// message.
JsonDocument JsonDocument::Parse(std::string_view text, std::string_view source) {
  if (size_t deep = TooDeepAt(text); deep != std::string_view::npos) {
    int line, column;
    LineAndColumn(text, deep, &line, &column);
    std::string message = source.empty() ? std::string() : std::string(source) + ": ";
    message += "JSON parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
               ": arrays and objects nested deeper than " + std::to_string(kMaxDepth) + " levels";
    throw JsonParseError(message, deep, line, column);
  }
  JsonDocument d;
  d.impl_->buffer.assign(text.data(), text.size());
  ZeroTinyNumbers(d.impl_->buffer);
  // In-situ parsing needs a terminator, and it must be added before data() is taken, as growing
  // the string may move it.
  d.impl_->buffer.push_back('\0');
  d.impl_->doc.ParseInsitu<rj::kParseFullPrecisionFlag>(d.impl_->buffer.data());
  // In-situ parsing stops at a NUL byte; JSON text never holds a raw one.
  size_t nul = text.find('\0');
  bool bad = d.impl_->doc.HasParseError() || nul != std::string_view::npos;
  if (bad) {
    // A parse error takes precedence over the NUL position. Line and column are counted in `text`,
    // because parsing in place has overwritten parts of the buffer.
    size_t offset = d.impl_->doc.HasParseError() ? d.impl_->doc.GetErrorOffset() : nul;
    int line, column;
    LineAndColumn(text, offset, &line, &column);
    std::string message;
    if (!source.empty()) {
      message += source;
      message += ": ";
    }
    message += "JSON parse error at line " + std::to_string(line) + ", column " +
               std::to_string(column) + ": " +
               (d.impl_->doc.HasParseError() ? rj::GetParseError_En(d.impl_->doc.GetParseError())
                                             : "NUL byte in the text");
    throw JsonParseError(message, offset, line, column);
  }
  return d;
}

// Turns only JsonParseError into an empty result; other exceptions, such as a failed allocation,
// pass through. `error` may be null and is left untouched on success.
std::optional<JsonDocument> JsonDocument::TryParse(std::string_view text, std::string* error) {
  try {
    return Parse(text);
  } catch (const JsonParseError& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

// The view stays valid when the document is moved, but the document asked must not itself be
// moved-from.
JsonView JsonDocument::Root() const { return JsonView(&impl_->doc); }

// PrettyWriter only knows "\n"; CR LF is added when the text is taken.
struct JsonWriter::Impl {
  Style style;
  // Declared before `writer`, which keeps a pointer to it; an Impl must therefore stay at one
  // address.
  rj::StringBuffer buffer;
  std::variant<rj::Writer<rj::StringBuffer>, rj::PrettyWriter<rj::StringBuffer>> writer;
  // The compact writer is built first and replaced by the pretty one only for a positive indent.
  explicit Impl(Style s) : style(s), writer(std::in_place_index<0>, buffer) {
    if (style.indent > 0) {
      writer.emplace<1>(buffer);
      std::get<1>(writer).SetIndent(style.indent_char, static_cast<unsigned>(style.indent));
    }
  }
  template <typename F>
  void Do(F&& f) {
    // Results of the RapidJSON calls are not passed on. Callers must keep to JSON's order
    // themselves: inside an object a Key before each value, and every start matched by its end.
    std::visit(f, writer);
  }
};

JsonWriter::JsonWriter() : JsonWriter(Style{}) {}
JsonWriter::JsonWriter(Style style) : impl_(std::make_unique<Impl>(style)) {}
JsonWriter::~JsonWriter() = default;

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
// The text goes out unquoted and unchecked, so it must already be a valid JSON number.
JsonWriter& JsonWriter::RawNumber(std::string_view text) {
  impl_->Do([&](auto& w) { w.RawValue(text.data(), text.size(), rj::kNumberType); });
  return *this;
}
// Replays the value and all below it as writer events, so it takes on this writer's style. A
// missing view is written as null, which keeps a preceding Key paired with a value.
JsonWriter& JsonWriter::Value(JsonView value) {
  if (!value.Valid()) return Null();
  impl_->Do([&](auto& w) { V(value.v_).Accept(w); });
  return *this;
}

// Copies the text without clearing the buffer; Reset starts a new one.
std::string JsonWriter::Take() {
  std::string text(impl_->buffer.GetString(), impl_->buffer.GetSize());
  if (impl_->style.indent > 0 && impl_->style.crlf) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
      // Line breaks inside strings were escaped by the writer, so each raw "\n" here belongs to
      // the layout.
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
  return text;
}

// Builds a fresh buffer and writer, since a RapidJSON writer also remembers its nesting; the style
// is carried over.
void JsonWriter::Reset() {
  Style s = impl_->style;
  impl_ = std::make_unique<Impl>(s);
}

}  // namespace corvid
