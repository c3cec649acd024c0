#pragma once
// A growable in-memory byte stream with a position, and readers and writers of
// primitive values on it (multi-byte values least significant byte first).
// The framing code uses them the way a managed runtime's streams are used;
// none of them is thread-safe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/data/error.h"

namespace corvid {

// Thrown when a read wants more bytes than the stream still has.
class EndOfStreamError : public Error {
 public:
  EndOfStreamError() : Error("Unable to read beyond the end of the stream.") {}
};

// Thrown on use of a stream, reader or writer after Close.
class ObjectClosedError : public Error {
 public:
  explicit ObjectClosedError(const char* what) : Error(what) {}
};

class MemoryStream {
 public:
  MemoryStream() = default;

  size_t Length() const { return data_.size(); }
  size_t Position() const { return position_; }
  void SetPosition(size_t position);  // may lie past the end; writes there zero-fill the gap
  void SeekToEnd() { SetPosition(data_.size()); }
  void SetLength(size_t length);       // truncates or zero-extends; keeps the position within

  // Writes at the position, overwriting or extending, and advances it.
  void Write(const uint8_t* bytes, size_t count);
  // Reads up to `count` bytes at the position and advances it; returns the count read.
  size_t Read(uint8_t* out, size_t count);

  // Everything in the stream, from the start, whatever the position.
  std::vector<uint8_t> ToArray() const { return data_; }
  const uint8_t* Data() const { return data_.data(); }

  void Close();
  bool IsClosed() const { return closed_; }

 private:
  void CheckOpen() const;

  std::vector<uint8_t> data_;
  size_t position_ = 0;
  bool closed_ = false;
};

class BinaryWriter {
 public:
  explicit BinaryWriter(std::shared_ptr<MemoryStream> stream) : stream_(std::move(stream)) {}

  void Write(uint8_t value);
  void Write(uint16_t value);
  void Write(uint32_t value);
  void Write(const uint8_t* bytes, size_t count);
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  void Flush() {}
  // Closes the stream too, as the writer's owner expects.
  void Close();

 private:
  MemoryStream& Stream();
  std::shared_ptr<MemoryStream> stream_;
};

class BinaryReader {
 public:
  explicit BinaryReader(std::shared_ptr<MemoryStream> stream) : stream_(std::move(stream)) {}

  uint8_t ReadByte();
  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  // Up to `count` bytes: fewer when the stream ends first.
  std::vector<uint8_t> ReadBytes(size_t count);
  MemoryStream& BaseStream();
  // Closes the stream too.
  void Close();

 private:
  void ReadExactly(uint8_t* out, size_t count);
  std::shared_ptr<MemoryStream> stream_;
};

}  // namespace corvid
