#include "formats/workbook/package.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>

#include "formats/workbook/workbook.h"
#include "platform/io/zip_archive.h"

namespace corvid::ExcelLibrary {

WorkbookError::WorkbookError(const std::string& file, const std::string& part, const std::string& fault)
    : Error(file + ": " + (part.empty() ? "" : part + ": ") + fault, {file}),
      file(file),
      part(part),
      fault(fault) {}

namespace detail {

Package::Package(std::string file) : file_(std::move(file)) {
  std::vector<uint8_t> bytes;
  {
    // Read for reading only; others may go on reading and writing the file.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file_.c_str(), "rb"), &std::fclose);
    if (!f) throw WorkbookError(file_, "", "cannot open the file");
    uint8_t block[64 * 1024];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f.get())) > 0) bytes.insert(bytes.end(), block, block + n);
    if (std::ferror(f.get())) throw WorkbookError(file_, "", "cannot read the file");
  }
  zip_ = ZipArchive::OpenBytes(std::move(bytes), /*read_only=*/true).value_or(nullptr);
  if (!zip_) throw WorkbookError(file_, "", "not a zip archive");
}

// Defined here, where the zip header is included, because std::unique_ptr needs the complete
// ZipFile type to delete it.
Package::~Package() = default;

bool Package::Has(std::string_view part) const {
  return !part.empty() && zip_->Locate(part, true) >= 0;
}

std::vector<uint8_t> Package::Read(std::string_view part) const {
  const ZipArchive& archive = *zip_;
  const int64_t index = part.empty() ? -1 : archive.Locate(part, true);
  if (index < 0) Fail(part, "the part is missing");
  // A part inflates to at most kMaxPartBytes: a small package cannot claim
  // the whole memory of the machine.
  std::vector<uint8_t> bytes;
  // The recorded size is a hint only (a damaged archive may claim anything).
  if (auto stat = archive.Stat(index); stat && stat->raw_size > 0)
    bytes.reserve(static_cast<size_t>(std::min<int64_t>(stat->raw_size, int64_t{256} << 20)));
  bool tooLarge = false;
  const bool ok = archive.Read(index, [&](const uint8_t* data, size_t size) {
    if (bytes.size() + size > kMaxPartBytes) {
      tooLarge = true;
      return false;
    }
    bytes.insert(bytes.end(), data, data + size);
    return true;
  });
  if (tooLarge) Fail(part, "the part is larger than " + std::to_string(kMaxPartBytes >> 20) + " MiB");
  if (!ok) Fail(part, "the part cannot be read (damaged or encrypted)");
  return bytes;
}

void Package::Parse(std::string_view part, std::vector<uint8_t>& bytes, pugi::xml_document& doc) const {
  // Whitespace-only text is kept where it is an element's only content: a
  // shared string of blanks stays blanks. Text is embedded in its element,
  // which spares a node for every cell value of a large sheet.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
  // pugixml parses in place: it changes the buffer, and the document's strings point into it. The
  // caller must keep bytes alive and untouched for as long as doc is used.
  pugi::xml_parse_result result = doc.load_buffer_inplace(bytes.data(), bytes.size(), options);
  if (!result)
    Fail(part, std::string("XML does not parse: ") + result.description() + " at offset " +
                   std::to_string(result.offset));
  if (!doc.document_element()) Fail(part, "XML has no root element");
}

void Package::Fail(std::string_view part, std::string fault) const {
  throw WorkbookError(file_, std::string(part), fault);
}

bool ParseInt32(std::string_view text, int32_t* out) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // std::from_chars refuses a plus sign, so " +12 " needs this to give 12, while "+-3" still
  // fails. "12.0" and 3000000000 fail too, the first for its leftover text and the second for its
  // range.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of "_xHHHH_" at `i`, or -1.
int32_t EscapeAt(const std::string& t, size_t i) {
  // The length test also covers an i past the end, which DecodeEscapes passes when it looks for a
  // second half at the end of the text.
  if (i + 7 > t.size() || t[i] != '_' || t[i + 1] != 'x' || t[i + 6] != '_') return -1;
  int32_t unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const int d = HexDigit(t[k]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

// Picks the length by the size of cp: 0x20AC takes three bytes, E2 82 AC. DecodeEscapes keeps lone
// surrogates away from here.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Counts days from 1970-01-01, which gives 0, in the Gregorian calendar; earlier dates are
// negative.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is taken to start in March, which puts the leap day last. January 1970 thus counts as
  // month 10 of 1969, with doy 306.
  y -= m <= 2;
  // Rounds down for negative years too, so that yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool Digits(std::string_view text, size_t at, size_t n, int* out) {
  if (at + n > text.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *out = v;
  return true;
}

}  // namespace

void DecodeEscapes(std::string& text) {
  if (text.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  // Each branch advances i itself, and decoded output is not scanned again: "_x005F_x000D_" gives
  // the literal text "_x000D_".
  for (size_t i = 0; i < text.size();) {
    const int32_t unit = EscapeAt(text, i);
    if (unit < 0) {
      out += text[i++];
      continue;
    }
    uint32_t cp = static_cast<uint32_t>(unit);
    size_t used = 7;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int32_t low = EscapeAt(text, i + 7);
      if (low < 0xDC00 || low > 0xDFFF) {  // a lone surrogate is no character: keep the text
        // Only the underscore is copied; the scan resumes at the next character, so a valid escape
        // further on is still decoded.
        out += text[i++];
        continue;
      }
      // Joins the two halves of a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. Both escapes are consumed, 14 characters in all.
      cp = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
      used = 14;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += text[i++];
      continue;
    }
    AppendUtf8(out, cp);
    i += used;
  }
  text = std::move(out);
}

// Seconds into the day of "hh:mm[:ss[.fff]]", or a negative number.
static double TimeOfDay(std::string_view text) {
  int h, mi, sec = 0;
  if (!Digits(text, 0, 2, &h) || text.size() < 5 || text[2] != ':' || !Digits(text, 3, 2, &mi)) return -1;
  size_t at = 5;
  double fraction = 0;
  if (at < text.size() && text[at] == ':') {
    if (!Digits(text, at + 1, 2, &sec)) return -1;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      double scale = 0.1;
      for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
        fraction += (text[at] - '0') * scale;
    }
  }
  // Leftover text makes the time invalid. Hour 24 and second 60 are accepted, so the result can
  // reach a full day or more.
  if (at != text.size() || h > 24 || mi > 59 || sec > 60) return -1;
  // "06:30:00.5" gives 21600 + 1800 + 0.5 = 23400.5.
  return h * 3600.0 + mi * 60.0 + sec + fraction;
}

std::optional<std::string> IsoDateSerial(std::string_view text, int32_t baseYear) {
  while (!text.empty() && (text.back() == 'Z' || text.back() == ' ')) text.remove_suffix(1);
  double days = 0;
  // Text that does not begin with a date is tried as a time of day alone, so "12:00" gives 0.5.
  std::string_view time = text;
  int y, mo, d;
  if (text.size() >= 10 && Digits(text, 0, 4, &y) && text[4] == '-' && text[7] == '-' && Digits(text, 5, 2, &mo) &&
      Digits(text, 8, 2, &d)) {
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    // Day 0 is 1904-01-01 for a base year of 1904 and 1899-12-30 for any other. With the latter,
    // 2024-01-01T12:00 gives 45292.5. A trailing Z was only cut off; no time zone shift is
    // applied.
    const int64_t epoch = baseYear == 1904 ? DaysFromCivil(1904, 1, 1) : DaysFromCivil(1899, 12, 30);
    days = static_cast<double>(DaysFromCivil(y, mo, d) - epoch);
    time = text.substr(10);
    if (!time.empty()) {
      if (time.front() != 'T' && time.front() != ' ') return std::nullopt;
      time.remove_prefix(1);
    }
  }
  // A date alone skips this step and keeps a whole number. Empty text enters it on purpose, so
  // that TimeOfDay refuses it.
  if (!time.empty() || text.empty()) {
    const double seconds = TimeOfDay(time);
    if (seconds < 0) return std::nullopt;
    days += seconds / 86400.0;
  }
  char buf[32];
  // Writes the shortest text that reads back as the same double, independent of the locale; 32
  // characters are enough for any double in this form.
  const auto r = std::to_chars(buf, buf + sizeof buf, days);
  return std::string(buf, r.ptr);
}

}  // namespace detail
}  // namespace corvid::ExcelLibrary
