#pragma once
// The xlsx package as the workbook reader sees it: parts read by name
// ignoring case and parsed as XML. Internal to the workbook reader.
#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {
class ZipArchive;
}

namespace corvid::ExcelLibrary::detail {

class Package {
 public:
  static constexpr size_t kMaxPartBytes = size_t{1} << 30;  // uncompressed, per part

  // Opens `file` for reading as a zip archive; raises WorkbookError when the
  // file cannot be read or is not a zip archive.
  explicit Package(std::string file);
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  const std::string& File() const { return file_; }
  bool Has(std::string_view part) const;
  // The part's bytes; raises WorkbookError naming the part when it is
  // missing, damaged or larger than kMaxPartBytes.
  std::vector<uint8_t> Read(std::string_view part) const;
  // Parses `bytes` (kept alive by the caller) in place into `doc`; raises
  // WorkbookError naming the part and the parser's fault.
  void Parse(std::string_view part, std::vector<uint8_t>& bytes, pugi::xml_document& doc) const;

  [[noreturn]] void Fail(std::string_view part, std::string fault) const;

 private:
  std::string file_;
  std::unique_ptr<ZipArchive> zip_;
};

// Decimal 32-bit integer as C# reads it: blanks around, an optional sign.
bool ParseInt32(std::string_view text, int32_t* out);

// ECMA-376 writes characters that XML cannot carry as "_xHHHH_" (UTF-16
// units in hexadecimal), and a literal "_x" that would look like one as
// "_x005F_x". Decodes them in place; anything that is no escape stays as it is.
void DecodeEscapes(std::string& text);

// An ISO 8601 date cell (t="d": "2020-01-01", "2020-01-01T12:00:00",
// "12:00:00") as the serial day number that date-formatted cells hold, as
// text, in the workbook's date system; none when it is no such date.
std::optional<std::string> IsoDateSerial(std::string_view text, int32_t baseYear);

}  // namespace corvid::ExcelLibrary::detail
