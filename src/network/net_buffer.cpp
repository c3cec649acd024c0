/*
 * Builds and parses frames in two exclusive modes, told apart by which of writer_ and reader_ is
 * set. WritePacket appends whole frames to the buffer's own stream and ToBytes copies them out;
 * ReadHeader keeps the header it parsed so that ReadBody knows how much to take. Close leaves
 * neither mode, after which calls log an error or do nothing.
 */
#include "network/net_buffer.h"

#include <string>

#include "platform/core/log.h"

namespace corvid {

const Endian::EndianBitConverter& NetBuffer::bigEndianConverter() {
  static const Endian::BigEndianBitConverter converter;
  return converter;
}

// A 300-byte payload (0x12C) gives 5A 4D, four zeros, then 00 00 01 2C.
void NetBuffer::EncodeHeader(uint8_t* out, uint32_t length) {
  out[0] = static_cast<uint8_t>(MAGIC_HEADER & 0xFF);
  out[1] = static_cast<uint8_t>(MAGIC_HEADER >> 8);
  out[2] = out[3] = out[4] = out[5] = 0;
  out[6] = static_cast<uint8_t>(length >> 24);
  out[7] = static_cast<uint8_t>(length >> 16);
  out[8] = static_cast<uint8_t>(length >> 8);
  out[9] = static_cast<uint8_t>(length);
}

// stream_ is declared before writer_, so it exists when the writer takes its reference.
NetBuffer::NetBuffer()
    : stream_(std::make_shared<MemoryStream>()), writer_(std::make_unique<BinaryWriter>(stream_)) {}

NetBuffer::NetBuffer(std::shared_ptr<BinaryReader> reader) : reader_(std::move(reader)) {}

NetBuffer::~NetBuffer() = default;

void NetBuffer::WritePacket(const uint8_t* buffer, size_t length) {
  if (length > MAX_PAYLOAD) {
    Log::Error("Message length(" + std::to_string(length) + " is too long");
    return;
  }
  if (!writer_) {
    Log::Error("Can not call WritePacket when writer is null");
    return;
  }
  const auto& be = bigEndianConverter();
  writer_->Write(MAGIC_HEADER);
  writer_->Write(be.GetBytes(uint32_t{0}));
  writer_->Write(be.GetBytes(static_cast<uint32_t>(length)));
  writer_->Write(buffer, length);
}

void NetBuffer::WritePacket(std::string_view msg) {
  WritePacket(reinterpret_cast<const uint8_t*>(msg.data()), msg.size());
}

std::optional<Bytes> NetBuffer::ToBytes() const {
  if (!writer_) {
    Log::Error("Can not call ToBytes when writer is null");
    return std::nullopt;
  }
  return stream_->ToArray();
}

void NetBuffer::Flush() {
  if (writer_) writer_->Flush();
}

std::optional<NetBuffer::MessageHead> NetBuffer::ReadHeader() {
  if (!reader_) {
    Log::Error("Can not call ReadHeader when reader is null");
    return std::nullopt;
  }
  const uint16_t magic = reader_->ReadUInt16();
  if (magic != MAGIC_HEADER) {
    Log::Error(kInvalidMsgHeader);
    return std::nullopt;
  }
  const auto& be = bigEndianConverter();
  // A stream that ends here gives short arrays, and ToUInt32 then throws ArgumentOutOfRangeError
  // before header_ changes.
  const Bytes time_stamp = reader_->ReadBytes(4);
  const Bytes length = reader_->ReadBytes(4);
  MessageHead head;
  head.MagicHead = magic;
  head.TimeStamp = be.ToUInt32(time_stamp, 0);
  head.Length = be.ToUInt32(length, 0);
  header_ = head;
  return head;
}

// header_ stays set afterwards, so call this once per successful ReadHeader: a second call would
// take the next frame's bytes as body.
Bytes NetBuffer::ReadBody() {
  if (!reader_ || !header_) return {};
  return reader_->ReadBytes(header_->Length);
}

// The reset pointers make a second call do nothing.
void NetBuffer::Close() {
  if (writer_) writer_->Close();
  if (reader_) reader_->Close();
  if (stream_) stream_->Close();
  writer_.reset();
  reader_.reset();
  stream_.reset();
}

}  // namespace corvid
