/*
 * Gives one zip archive, opened from a path, from bytes or from a stream, an interface that works
 * by entry name. Most calls normalise the name through PathUtil, turn it into an index with Locate
 * and hand that index to the ZipArchive underneath. An archive that cannot be opened is logged and
 * leaves a null pointer, so the calls that touch the archive check IsOpen() first and answer with
 * false, none or an empty value. Text is converted by Encode to the bytes of the chosen encoding
 * before it is stored.
 */
#include "hotupdate/zip_file.h"

#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "platform/core/log.h"

namespace corvid::Cobalt::ZipLib {

using corvid::ZipArchive;

namespace {

constexpr size_t kExportBlock = 128 * 1024;

// Reads from the stream's current position to its end. The streambuf iterators keep white space,
// which formatted extraction would skip.
std::vector<uint8_t> ReadStream(std::istream& stream) {
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void LogOpenFailure(std::string_view what, const std::string& error) {
  Log::Warning("ZipFile: cannot open " + std::string(what) + ": " + error);
}

// Decodes one UTF-8 sequence at s[i]; malformed input reads as U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  // A stray continuation byte (0x80 to 0xBF) gives -1. Bytes from 0xF8 up fall into the branch for
  // 2, which is why the next line tests them again.
  int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0 || b >= 0xF8) return 0xFFFD;
  // Keeps the payload bits of the lead byte: for E2 82 AC, extra is 2 and the mask 0x0F, so cp
  // goes 0x2, 0x82, 0x20AC.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so it is decoded on the next call: E2 41 reads as
    // U+FFFD, then "A".
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp;
}

}  // namespace

// --- StreamDataSource ---

ZipFile::StreamDataSource::StreamDataSource(std::istream& stream) : stream_(&stream) {}

// Members are initialised in the order of their declaration, so owned_ has to be declared before
// stream_, which takes its pointer from it.
ZipFile::StreamDataSource::StreamDataSource(std::vector<uint8_t> bytes)
    : owned_(std::make_unique<std::istringstream>(std::string(bytes.begin(), bytes.end()))),
      stream_(owned_.get()) {}

ZipFile::StreamDataSource::StreamDataSource(std::string_view text, TextEncoding encoding)
    : StreamDataSource(Encode(text, encoding)) {}

ZipFile::StreamDataSource::~StreamDataSource() = default;
// The owned stream lives on the heap, so the stream_ pointer stays valid when ownership moves.
ZipFile::StreamDataSource::StreamDataSource(StreamDataSource&&) noexcept = default;
ZipFile::StreamDataSource& ZipFile::StreamDataSource::operator=(StreamDataSource&&) noexcept = default;

// A stream passed in by reference is only borrowed and must outlive this source.
std::istream& ZipFile::StreamDataSource::GetSource() { return *stream_; }

// --- ZipFile ---

ZipFile::ZipFile(const std::string& path, bool autoCreate) {
  auto opened = ZipArchive::OpenFile(path, autoCreate, false);
  if (!opened) LogOpenFailure(path, opened.error());
  // A failed open becomes a null pointer here instead of an exception; callers find out through
  // IsOpen().
  internalZipFile = std::move(opened).value_or(nullptr);
}

ZipFile::ZipFile(std::vector<uint8_t> fileBytes) {
  auto opened = ZipArchive::OpenBytes(std::move(fileBytes), false);
  if (!opened) LogOpenFailure("archive bytes", opened.error());
  internalZipFile = std::move(opened).value_or(nullptr);
}

ZipFile::ZipFile(std::istream& stream) : ZipFile(ReadStream(stream)) {}

ZipFile::~ZipFile() = default;

void ZipFile::Dispose() { internalZipFile.reset(); }

int64_t ZipFile::Count() const { return IsOpen() ? internalZipFile->Count() : 0; }

std::string ZipFile::Name() const { return IsOpen() ? internalZipFile->Path() : std::string(); }

ZipEntryInfo ZipFile::Item(int64_t index) const {
  if (!IsOpen()) return {};
  auto st = internalZipFile->Stat(index);
  return st ? ZipEntryInfo(std::move(*st)) : ZipEntryInfo();
}

std::optional<std::vector<uint8_t>> ZipFile::ReadFile(int64_t index) const {
  return IsOpen() ? internalZipFile->ReadAll(index) : std::nullopt;
}

// The lookup ignores case, while DeleteFile and EntryNamed match it exactly: a name can be
// readable here and still be unknown to ExistFile.
std::optional<std::vector<uint8_t>> ZipFile::ReadFile(std::string_view fileName) const {
  auto name = PathUtil::CheckAndNormalizeFileName(fileName);
  if (!IsOpen() || !name || name->empty()) return std::nullopt;
  return ReadFile(internalZipFile->Locate(*name, true));
}

// Looks the name up as given, without normalising it. After a failure part-way, the blocks already
// written stay in `stream`.
bool ZipFile::ExportFile(std::string_view fileName, std::ostream& stream) const {
  if (!IsOpen() || fileName.empty()) return false;
  const int64_t index = internalZipFile->Locate(fileName, true);
  auto st = internalZipFile->Stat(index);
  if (!st || st->IsDirectory()) return false;
  return internalZipFile->Read(
      index,
      [&](const uint8_t* data, size_t size) {
        stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        // A failed write returns false, which stops the copy and makes the export fail.
        return static_cast<bool>(stream);
      },
      kExportBlock);
}

// The stream is read to its end before the name and the archive are checked, so it is consumed
// even when the write is refused.
bool ZipFile::WriteFile(std::string_view fileName, std::istream& fileStream) {
  return WriteFile(fileName, ReadStream(fileStream));
}

bool ZipFile::WriteFile(std::string_view fileName, std::vector<uint8_t> fileBytes) {
  auto name = PathUtil::CheckAndNormalizeFileName(fileName);
  if (!IsOpen() || !name || name->empty()) return false;
  if (internalZipFile->AddFile(*name, std::move(fileBytes))) return true;
  Log::Warning("ZipFile: cannot write " + *name + ": " + internalZipFile->LastError());
  return false;
}

bool ZipFile::WriteFile(std::string_view fileName, std::string_view fileContent, TextEncoding encoding) {
  return WriteFile(fileName, Encode(fileContent, encoding));
}

bool ZipFile::WriteFile(std::string_view fileName, StreamDataSource& source) {
  return WriteFile(fileName, source.GetSource());
}

bool ZipFile::DeleteFile(std::string_view fileName) {
  auto name = PathUtil::CheckAndNormalizeFileName(fileName);
  if (!IsOpen() || !name || name->empty()) return false;
  return internalZipFile->Delete(internalZipFile->Locate(*name, false));
}

std::optional<ZipEntryInfo> ZipFile::GetFileInfo(std::string_view fileName) const {
  return EntryNamed(PathUtil::CheckAndNormalizeFileName(fileName));
}

std::optional<ZipEntryInfo> ZipFile::EntryNamed(const std::optional<std::string>& name) const {
  if (!IsOpen() || !name || name->empty()) return std::nullopt;
  auto st = internalZipFile->Stat(internalZipFile->Locate(*name, false));
  if (!st) return std::nullopt;
  return ZipEntryInfo(std::move(*st));
}

bool ZipFile::ExistFile(std::string_view name) const {
  auto info = GetFileInfo(name);
  return info && info->IsFile();
}

void ZipFile::ListFile(std::string_view path,
                       const std::function<void(const ZipEntryInfo&)>& callbackFunc) const {
  if (!IsOpen() || !callbackFunc) return;
  const bool all = path.empty() || path == "/" || path == ".";
  // Taken once, before any callback runs; the walk does not follow a count that changes meanwhile.
  const int64_t count = internalZipFile->Count();
  for (int64_t i = 0; i < count; ++i) {
    auto st = internalZipFile->Stat(i);
    if (!st) continue;
    if (all || IsChildOrSelf(path, st->name)) callbackFunc(ZipEntryInfo(std::move(*st)));
  }
}

// `format` is compared without its dot and with case, against what follows the last dot:
// "a.tar.gz" matches "gz" but not "tar.gz".
std::vector<std::string> ZipFile::ListFile(std::string_view path, std::string_view format) const {
  std::vector<std::string> names;
  ListFile(path, [&](const ZipEntryInfo& info) {
    const std::string name = info.Name();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && std::string_view(name).substr(dot + 1) == format)
      names.push_back(name);
  });
  return names;
}

bool ZipFile::AssureDirectory(std::string_view dirPath) {
  auto dir = PathUtil::CheckAndNormalizePathName(dirPath);
  if (!IsOpen() || !dir) return false;
  // Every level gets its own entry, as archive tools expect when they list.
  for (size_t i = 0; i < dir->size(); ++i) {
    // Adds a level at each separator: "a/b/" adds "a", then "a/b". Text after the last separator
    // adds nothing, and a failure leaves the levels before it in place.
    if ((*dir)[i] != '/' && (*dir)[i] != '\\') continue;
    std::string level = dir->substr(0, i);
    for (char& c : level)
      if (c == '\\') c = '/';
    if (!internalZipFile->AddDirectory(level)) return false;
  }
  return true;
}

std::optional<ZipEntryInfo> ZipFile::GetPathInfo(std::string_view path) const {
  return EntryNamed(PathUtil::CheckAndNormalizePathName(path));
}

bool ZipFile::ExistDirectory(std::string_view path) const {
  auto info = GetPathInfo(path);
  return info && info->IsDirectory();
}

// Throws on every call, whether or not an archive is open.
void ZipFile::DeleteDirectory(std::string_view) { throw ZipException("Zip文件夹不支持删除目录操作。"); }

bool ZipFile::IsChildOrSelf(std::string_view path, std::string_view checkPath) {
  if (path.empty() || checkPath.empty()) return false;
  if (checkPath == path) return true;
  // Besides testing the prefix, this ensures that checkPath[path.size()] exists.
  if (checkPath.size() <= path.size() || checkPath.substr(0, path.size()) != path) return false;
  const char last = path.back();
  const char next = checkPath[path.size()];
  // The prefix must end at a separator: "res" covers "res/a.png" but not "resource/a.png".
  return last == '/' || last == '\\' || next == '/' || next == '\\';
}

// UTF-8 passes through byte for byte, malformed input included; the other encodings go by code
// point. No byte order mark is written.
std::vector<uint8_t> ZipFile::Encode(std::string_view utf8, TextEncoding encoding) {
  std::vector<uint8_t> out;
  if (encoding == TextEncoding::UTF8) return std::vector<uint8_t>(utf8.begin(), utf8.end());
  out.reserve(utf8.size() * 2);
  auto put16 = [&](uint16_t u) {
    if (encoding == TextEncoding::Unicode) {
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      out.push_back(static_cast<uint8_t>(u >> 8));
    } else {
      out.push_back(static_cast<uint8_t>(u >> 8));
      out.push_back(static_cast<uint8_t>(u & 0xFF));
    }
  };
  for (size_t i = 0; i < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, i);
    switch (encoding) {
      case TextEncoding::ASCII:
        // One "?" per code point, not per byte: the two bytes of "é" give a single "?".
        out.push_back(cp < 0x80 ? static_cast<uint8_t>(cp) : '?');
        break;
      case TextEncoding::UTF32:
        // Lowest byte first: U+20AC becomes AC 20 00 00.
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>((cp >> (8 * k)) & 0xFF));
        break;
      default:
        if (cp < 0x10000) {
          put16(static_cast<uint16_t>(cp));
        } else {
          // Splits into a surrogate pair: for U+1F600, v is 0xF600, giving 0xD83D and 0xDE00.
          const char32_t v = cp - 0x10000;
          put16(static_cast<uint16_t>(0xD800 + (v >> 10)));
          put16(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        }
        break;
    }
  }
  return out;
}

}  // namespace corvid::Cobalt::ZipLib
