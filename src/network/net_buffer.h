#pragma once
// NetBuffer writes and reads the frames of the game-server protocol: a 10-byte
// header (magic "ZM", a big-endian time stamp, a big-endian payload length)
// followed by the payload, which belongs to the scripts.
//
// Writer mode (default constructor) owns a growable stream and appends frames
// to it; reader mode reads headers and bodies through somebody else's reader.
// Not thread-safe: one owner at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "network/byte_stream.h"
#include "network/endian_bit_converter.h"

namespace corvid {

class NetBuffer {
 public:
  struct MessageHead {
    static constexpr int HeadSize = 10;
    uint16_t MagicHead = 0;
    uint32_t TimeStamp = 0;
    uint32_t Length = 0;
  };

  // A frame, header included, may not exceed this.
  static constexpr uint32_t MAX_LENGTH = 1048576;
  static constexpr uint32_t MAX_PAYLOAD = MAX_LENGTH - MessageHead::HeadSize;
  // "MZ" read big-endian; on the wire it is written least significant byte first.
  static constexpr uint16_t MAGIC_HEADER = 0x4D5A;

  NetBuffer();                                        // writer mode
  explicit NetBuffer(std::shared_ptr<BinaryReader> reader);  // reader mode
  ~NetBuffer();
  NetBuffer(const NetBuffer&) = delete;
  NetBuffer& operator=(const NetBuffer&) = delete;

  // Appends one frame. A payload above MAX_PAYLOAD writes the error
  // "Message length({0} is too long" and nothing else.
  void WritePacket(const uint8_t* buffer, size_t length);
  void WritePacket(const Bytes& buffer) { WritePacket(buffer.data(), buffer.size()); }
  void WritePacket(std::string_view msg);  // the string's UTF-8 bytes

  // Writer mode: a copy of everything written so far. Reader mode: the error
  // "Can not call ToBytes when writer is null" and none.
  std::optional<Bytes> ToBytes() const;
  void Flush();

  // Reads 10 bytes. A wrong magic writes "Invalid msg header" and gives none
  // with only the two magic bytes consumed and `header` unchanged.
  std::optional<MessageHead> ReadHeader();
  // Reads header->Length bytes (fewer if the stream ends first).
  Bytes ReadBody();

  // Closes the writer, reader and stream that exist and forgets all three.
  void Close();

  const std::optional<MessageHead>& header() const { return header_; }

  static const Endian::EndianBitConverter& bigEndianConverter();

  // The 10 header bytes of a frame with a `length`-byte payload and time stamp 0.
  static void EncodeHeader(uint8_t* out, uint32_t length);

 private:
  std::shared_ptr<MemoryStream> stream_;
  std::unique_ptr<BinaryWriter> writer_;
  std::shared_ptr<BinaryReader> reader_;
  std::optional<MessageHead> header_;
};

// The log texts of the framing, shared by everything that decodes frames.
inline constexpr const char* kInvalidMsgHeader = "Invalid msg header";
inline constexpr const char* kHeaderIsNull = "Header is null";

}  // namespace corvid
