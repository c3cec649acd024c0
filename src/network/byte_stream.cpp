/*
 * Keeps bytes in a growable vector with one position shared by reads and writes. BinaryWriter and
 * BinaryReader split or join integers by shifting, so the result does not depend on the machine's
 * byte order. Closing either one closes the shared stream for its other users as well.
 */
#include "network/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace corvid {

void MemoryStream::CheckOpen() const {
  if (closed_) throw ObjectClosedError("Cannot access a closed Stream.");
}

void MemoryStream::SetPosition(size_t position) {
  CheckOpen();
  position_ = position;
}

void MemoryStream::SetLength(size_t length) {
  // Growing fills with zeros. Shrinking pulls the position back to the new end.
  CheckOpen();
  data_.resize(length);
  position_ = std::min(position_, length);
}

void MemoryStream::Write(const uint8_t* bytes, size_t count) {
  CheckOpen();
  // An empty write past the end must not extend the stream, so it leaves before the resize.
  if (count == 0) return;
  // With length 4 and position 6, writing two bytes grows the data to 8 and leaves bytes 4 and 5
  // zero. Growth can move the buffer, invalidating pointers obtained from Data().
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, bytes, count);
  position_ += count;
}

size_t MemoryStream::Read(uint8_t* out, size_t count) {
  CheckOpen();
  // The position may lie past the end, where the unsigned subtraction below would wrap.
  if (position_ >= data_.size()) return 0;
  const size_t n = std::min(count, data_.size() - position_);
  if (n == 0) return 0;  // an empty body may come with no buffer at all
  std::memcpy(out, data_.data() + position_, n);
  position_ += n;
  return n;
}

void MemoryStream::Close() {
  closed_ = true;
  data_.clear();
  data_.shrink_to_fit();
  position_ = 0;
}

MemoryStream& BinaryWriter::Stream() {
  if (!stream_) throw ObjectClosedError("Cannot write to a closed BinaryWriter.");
  return *stream_;
}

void BinaryWriter::Write(uint8_t value) { Stream().Write(&value, 1); }

void BinaryWriter::Write(uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  Stream().Write(b, 2);
}

void BinaryWriter::Write(uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Stream().Write(b, 4);
}

void BinaryWriter::Write(const uint8_t* bytes, size_t count) { Stream().Write(bytes, count); }

// A second Close does nothing, as the stream has been let go.
void BinaryWriter::Close() {
  if (stream_) stream_->Close();
  stream_.reset();
}

MemoryStream& BinaryReader::BaseStream() {
  if (!stream_) throw ObjectClosedError("Cannot read from a closed BinaryReader.");
  return *stream_;
}

// A short read still consumes what was left: with one byte remaining, ReadUInt16 advances past it
// and then throws.
void BinaryReader::ReadExactly(uint8_t* out, size_t count) {
  if (BaseStream().Read(out, count) != count) throw EndOfStreamError();
}

uint8_t BinaryReader::ReadByte() {
  uint8_t b;
  ReadExactly(&b, 1);
  return b;
}

uint16_t BinaryReader::ReadUInt16() {
  uint8_t b[2];
  ReadExactly(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t BinaryReader::ReadUInt32() {
  uint8_t b[4];
  ReadExactly(b, 4);
  // Widened before shifting, since a byte promoted to int could overflow when shifted by 24.
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

std::vector<uint8_t> BinaryReader::ReadBytes(size_t count) {
  MemoryStream& s = BaseStream();
  // Limiting the count before allocating means a huge request costs no more memory than the stream
  // can fill.
  const size_t available = s.Length() > s.Position() ? s.Length() - s.Position() : 0;
  std::vector<uint8_t> out(std::min(count, available));
  s.Read(out.data(), out.size());
  return out;
}

void BinaryReader::Close() {
  if (stream_) stream_->Close();
  stream_.reset();
}

}  // namespace corvid
