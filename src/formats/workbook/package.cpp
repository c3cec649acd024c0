#include "formats/workbook/package.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>

#include "formats/workbook/workbook.h"
#include "hotupdate/read_only_zip_file.h"

namespace corvid::ExcelLibrary {

WorkbookError::WorkbookError(const std::string& file, const std::string& part, const std::string& fault)
    : std::runtime_error(file + ": " + (part.empty() ? "" : part + ": ") + fault),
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
  zip_ = std::make_unique<ZipLib::ZipFile>(std::move(bytes));
  if (!zip_->IsOpen()) throw WorkbookError(file_, "", "not a zip archive");
}

Package::~Package() = default;

bool Package::Has(std::string_view part) const {
  return !part.empty() && zip_->internalZipFile->Locate(part, true) >= 0;
}

std::vector<uint8_t> Package::Read(std::string_view part) const {
  const ZipLib::ZipArchive& archive = *zip_->internalZipFile;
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
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace detail
}  // namespace corvid::ExcelLibrary
