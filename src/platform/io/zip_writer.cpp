#include "platform/io/zip_writer.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <list>

namespace corvid {

struct ZipWriter::Impl {
  zip_t* zip = nullptr;
  std::list<std::string> buffers;  // bytes libzip reads at Commit; node addresses are stable
  size_t entries = 0;
};

ZipWriter::ZipWriter(std::string path) : impl_(std::make_unique<Impl>()), path_(std::move(path)) {
  int code = 0;
  impl_->zip = zip_open((path_ + ".part").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!impl_->zip) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    error_ = path_ + ".part: " + zip_error_strerror(&e);
    zip_error_fini(&e);
  }
}

ZipWriter::~ZipWriter() {
  if (impl_->zip) {
    zip_discard(impl_->zip);
    std::error_code ec;
    std::filesystem::remove(path_ + ".part", ec);
  }
}

static bool Add(zip_t* zip, std::string_view name, zip_source_t* source, bool store, std::string* error) {
  if (!source) {
    *error = zip_strerror(zip);
    return false;
  }
  zip_int64_t index = zip_file_add(zip, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    *error = std::string(name) + ": " + zip_strerror(zip);
    return false;
  }
  if (store) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  // Every entry gets 1980-01-01 00:00, whatever the source file's time, so
  // that the same content gives the same archive and unchanged bundles stay
  // out of the patches built from two releases.
  zip_file_set_dostime(zip, static_cast<zip_uint64_t>(index), 0, (1 << 5) | 1, 0);
  return true;
}

bool ZipWriter::AddFile(std::string_view name, const std::string& file_path, bool store) {
  if (!impl_->zip) return false;
  bool ok = Add(impl_->zip, name, zip_source_file(impl_->zip, file_path.c_str(), 0, -1), store, &error_);
  impl_->entries += ok;
  return ok;
}

bool ZipWriter::AddBytes(std::string_view name, std::string bytes, bool store) {
  if (!impl_->zip) return false;
  auto& buffer = impl_->buffers.emplace_back(std::move(bytes));
  bool ok = Add(impl_->zip, name, zip_source_buffer(impl_->zip, buffer.data(), buffer.size(), 0), store, &error_);
  impl_->entries += ok;
  return ok;
}

bool ZipWriter::Commit() {
  if (!impl_->zip) return false;
  if (zip_close(impl_->zip) != 0) {
    error_ = path_ + ": " + zip_strerror(impl_->zip);
    return false;  // the destructor discards the archive and the part file
  }
  impl_->zip = nullptr;
  impl_->buffers.clear();
  std::error_code ec;
  if (impl_->entries == 0) {
    // libzip writes no file for an archive without entries; an empty archive
    // is its end-of-central-directory record alone.
    static const char kEmpty[22] = {'P', 'K', 5, 6};
    std::ofstream out(path_ + ".part", std::ios::binary | std::ios::trunc);
    out.write(kEmpty, sizeof kEmpty);
    if (!out.flush()) {
      error_ = path_ + ".part: cannot write";
      return false;
    }
  }
  std::filesystem::rename(path_ + ".part", path_, ec);
  if (ec) {
    error_ = path_ + ": " + ec.message();
    std::filesystem::remove(path_ + ".part", ec);
    return false;
  }
  return true;
}

}  // namespace corvid
