// Frames and byte-order converters against the byte tables of the protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "network/byte_stream.h"
#include "network/endian_bit_converter.h"
#include "network/net_buffer.h"
#include "network/socket_client.h"
#include "platform/core/log.h"

namespace corvid {
namespace {

// Checks the bytes that NetBuffer writes and reads, and those the endian converters produce,
// against tables spelled as hex text. Hex turns such text into bytes, and Frame sends one payload
// through a fresh NetBuffer, so a real frame can be compared whole with an expected one. A frame
// is a two-byte magic, a four-byte timestamp, a four-byte big-endian length and then the payload.
// The tests find NetBuffer's failures in captured log lines and the converters' failures in the
// exceptions they throw.
Bytes Hex(const char* text) {
  Bytes out;
  for (const char* p = text; *p;) {
    // Spaces may stand only between pairs, and digits must come in twos: "5A4D 00" gives 5A, 4D,
    // 00, while a lone last digit would carry p past the terminator.
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// The result is dereferenced unchecked, so ToBytes must hold a value even when WritePacket refused
// the payload; a refused payload then shows as empty Bytes.
Bytes Frame(const Bytes& payload) {
  NetBuffer buffer;
  buffer.WritePacket(payload);
  return *buffer.ToBytes();
}

TEST(NetBufferTest, KeepAliveFramesMatchTheWireTable) {
  const Bytes ping = Hex("5A 4D 00 00 00 00 00 00 00 05 A4 70 69 6E 67");
  const Bytes pong = Hex("5A 4D 00 00 00 00 00 00 00 05 A4 70 6F 6E 67");
  EXPECT_EQ(Frame(Hex("A4 70 69 6E 67")), ping);
  EXPECT_EQ(SocketClient::PING_BYTE, ping);
  EXPECT_EQ(SocketClient::PONG_BYTE, pong);
}

TEST(NetBufferTest, EmptyPayloadAndSeveralFramesInOneBuffer) {
  EXPECT_EQ(Frame({}), Hex("5A 4D 00 00 00 00 00 00 00 00"));
  NetBuffer buffer;
  buffer.WritePacket(std::string_view("ab"));
  buffer.WritePacket(Bytes{0x01});
  // Packets are appended back to back, each under its own header: 10 + 2 bytes, then 10 + 1, 23 in
  // all.
  EXPECT_EQ(*buffer.ToBytes(), Hex("5A4D 00000000 00000002 6162 5A4D 00000000 00000001 01"));
}

// A fuzzer's find: an empty body is read into no buffer at all (memcpy to null is undefined).
TEST(NetBufferTest, AnEmptyReadTouchesNoBuffer) {
  MemoryStream stream;
  const uint8_t bytes[] = {1, 2, 3};
  stream.Write(bytes, sizeof bytes);
  // Two bytes are still unread here, so the zero result comes from the count asked for and not
  // from the end of the stream.
  stream.SetPosition(1);
  EXPECT_EQ(stream.Read(nullptr, 0), 0u);
  EXPECT_EQ(stream.Position(), 1u);
}

TEST(NetBufferTest, SizeLimitIsOneMebibyteWithTheHeader) {
  LogCapture log;
  const Bytes largest(NetBuffer::MAX_PAYLOAD, 0x7F);
  const Bytes frame = Frame(largest);
  ASSERT_EQ(frame.size(), NetBuffer::MAX_LENGTH);
  // The length field sits at offsets 6 to 9, after the magic and the timestamp. It counts the
  // payload alone: 1048576 - 10 = 1048566, which is 0x000FFFF6.
  EXPECT_EQ(Bytes(frame.begin() + 6, frame.begin() + 10), Hex("000FFFF6"));
  EXPECT_TRUE(log.Lines().empty());

  // One byte over the limit leaves no partial frame behind, not even a header.
  EXPECT_EQ(Frame(Bytes(NetBuffer::MAX_PAYLOAD + 1)), Bytes{});
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{"Message length(1048567 is too long"});
}

TEST(NetBufferTest, ReaderModeReadsHeadersAndBodies) {
  auto stream = std::make_shared<MemoryStream>();
  const Bytes bytes = Hex("5A4D 0000002A 00000003 616263 4D5A 5A4D");
  stream->Write(bytes.data(), bytes.size());
  // Writing leaves the position at the end, and the reader shares this stream, so without the
  // rewind it would find nothing to read.
  stream->SetPosition(0);
  NetBuffer reader(std::make_shared<BinaryReader>(stream));
  LogCapture log;

  const auto head = reader.ReadHeader();
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->MagicHead, NetBuffer::MAGIC_HEADER);
  EXPECT_EQ(head->TimeStamp, 42u);
  EXPECT_EQ(head->Length, 3u);
  // ReadBody takes its size from the header read just before, hence the fixed order: it stops
  // after 3 bytes although 4 more follow.
  EXPECT_EQ(reader.ReadBody(), Hex("616263"));

  // A wrong magic consumes its two bytes and keeps the previous header.
  EXPECT_FALSE(reader.ReadHeader().has_value());
  // The first frame ends at 13 and the wrong magic 4D5A takes two more, so the position is 15 of
  // 17 and the final 5A4D is untouched.
  EXPECT_EQ(stream->Position(), bytes.size() - 2);
  EXPECT_EQ(reader.header()->TimeStamp, 42u);
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{"Invalid msg header"});

  EXPECT_FALSE(reader.ToBytes().has_value());
  EXPECT_TRUE(log.Contains("Can not call ToBytes when writer is null"));
  reader.Close();
  EXPECT_TRUE(stream->IsClosed());
}

TEST(NetBufferTest, CloseForgetsTheWriter) {
  NetBuffer buffer;
  buffer.WritePacket(std::string_view("x"));
  buffer.Close();
  LogCapture log;
  EXPECT_FALSE(buffer.ToBytes().has_value());
  EXPECT_TRUE(log.Contains("Can not call ToBytes when writer is null"));
}

using Endian::EndianBitConverter;

TEST(EndianTest, ByteOrderOfEveryWidth) {
  const auto big = EndianBitConverter::BigEndian();
  const auto little = EndianBitConverter::LittleEndian();
  EXPECT_FALSE(big->IsLittleEndian());
  EXPECT_TRUE(little->IsLittleEndian());
  // Both temporaries live until the end of the full expression, so the second object cannot reuse
  // the first one's address and equal pointers would mean a shared converter.
  EXPECT_NE(EndianBitConverter::BigEndian().get(), EndianBitConverter::BigEndian().get());

  // The braced type of each literal picks the GetBytes overload, and with it the number of bytes;
  // a bare 0x0102 would be an int and yield four.
  EXPECT_EQ(big->GetBytes(int16_t{0x0102}), Hex("0102"));
  EXPECT_EQ(little->GetBytes(int16_t{0x0102}), Hex("0201"));
  EXPECT_EQ(big->GetBytes(int32_t{0x01020304}), Hex("01020304"));
  EXPECT_EQ(little->GetBytes(int32_t{0x01020304}), Hex("04030201"));
  EXPECT_EQ(big->GetBytes(int64_t{0x0102030405060708}), Hex("0102030405060708"));
  EXPECT_EQ(little->GetBytes(int64_t{0x0102030405060708}), Hex("0807060504030201"));
  EXPECT_EQ(big->GetBytes(true), Hex("01"));
  EXPECT_EQ(big->GetBytes(false), Hex("00"));
  EXPECT_EQ(big->GetBytes(char16_t{0xABCD}), Hex("ABCD"));
  EXPECT_EQ(big->GetBytes(uint16_t{0xFFFE}), Hex("FFFE"));
  EXPECT_EQ(big->GetBytes(uint32_t{0xFFFFFFFE}), Hex("FFFFFFFE"));
  EXPECT_EQ(big->GetBytes(1.0f), Hex("3F800000"));
  EXPECT_EQ(little->GetBytes(uint64_t{0xFFFFFFFFFFFFFFFE}), Hex("FEFFFFFFFFFFFFFF"));
  EXPECT_EQ(big->GetBytes(1.0), Hex("3FF0000000000000"));
}

TEST(EndianTest, ReadsInvertWritesAtAnOffset) {
  for (const auto& conv : {EndianBitConverter::BigEndian(), EndianBitConverter::LittleEndian()}) {
    // Puts a filler byte in front, so the value starts at index 1. A read that ignored its index
    // would take in 0xEE and give a wrong number.
    auto at1 = [](Bytes b) { b.insert(b.begin(), 0xEE); return b; };
    EXPECT_EQ(conv->ToInt16(at1(conv->GetBytes(int16_t{-2})), 1), -2);
    EXPECT_EQ(conv->ToUInt16(at1(conv->GetBytes(uint16_t{65000})), 1), 65000);
    EXPECT_EQ(conv->ToChar(at1(conv->GetBytes(char16_t{0x4E2D})), 1), char16_t{0x4E2D});
    EXPECT_EQ(conv->ToInt32(at1(conv->GetBytes(int32_t{-123456789})), 1), -123456789);
    EXPECT_EQ(conv->ToUInt32(at1(conv->GetBytes(uint32_t{4000000000u})), 1), 4000000000u);
    EXPECT_EQ(conv->ToInt64(at1(conv->GetBytes(int64_t{-1234567890123})), 1), -1234567890123);
    EXPECT_EQ(conv->ToUInt64(at1(conv->GetBytes(~uint64_t{0} - 5)), 1), ~uint64_t{0} - 5);
    EXPECT_EQ(conv->ToSingle(at1(conv->GetBytes(-2.5f)), 1), -2.5f);
    EXPECT_EQ(conv->ToDouble(at1(conv->GetBytes(1e300)), 1), 1e300);
    // NaN compares unequal even to itself, so the round trip is checked with isnan.
    EXPECT_TRUE(std::isnan(conv->ToSingle(conv->GetBytes(std::numeric_limits<float>::quiet_NaN()), 0)));
    EXPECT_TRUE(conv->ToBoolean(Bytes{0, 7}, 1));
    EXPECT_FALSE(conv->ToBoolean(Bytes{0, 7}, 0));
  }
  // The single's bits are kept, not converted.
  EXPECT_EQ(Endian::SingleConverter(1.0f).GetIntValue(), 0x3F800000);
  EXPECT_EQ(Endian::SingleConverter(int32_t{0x40490FDB}).GetFloatValue(), 3.14159274101257324f);
}

TEST(EndianTest, CheckArgumentsErrors) {
  const auto big = EndianBitConverter::BigEndian();
  const Bytes four(4);
  struct Case {
    const char* name;
    std::function<void()> call;
    // Picks the expected exception: ArgumentNullError when true, ArgumentOutOfRangeError when
    // false.
    bool null;
  };
  // An index is valid only if the whole value fits behind it: an int32 at 1 would need bytes 1 to
  // 4, but the last is 3. An empty array counts as out of range, not as null.
  const Case cases[] = {
      {"null int16", [&] { big->ToInt16(nullptr, 0); }, true},
      {"null bool", [&] { big->ToBoolean(nullptr, 0); }, true},
      {"negative", [&] { big->ToInt32(four, -1); }, false},
      {"past the end", [&] { big->ToInt32(four, 1); }, false},
      {"too short for int64", [&] { big->ToInt64(four, 0); }, false},
      {"bool at the length", [&] { big->ToBoolean(four, 4); }, false},
      {"empty", [&] { big->ToInt16(Bytes{}, 0); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.null) {
      try {
        c.call();
        // Reached only if the call returned normally; without it a converter that stopped throwing
        // would pass unnoticed.
        ADD_FAILURE() << "no error";
      } catch (const ArgumentNullError& e) {
        EXPECT_EQ(e.ParamName(), "value");
      }
    } else {
      try {
        c.call();
        ADD_FAILURE() << "no error";
      } catch (const ArgumentOutOfRangeError& e) {
        EXPECT_EQ(e.ParamName(), "value");
      }
    }
  }
  // The last indexes that still fit: 0 + 4 and 3 + 1 both equal the length of 4.
  EXPECT_NO_THROW(big->ToInt32(four, 0));
  EXPECT_NO_THROW(big->ToBoolean(four, 3));
}

}  // namespace
}  // namespace corvid
