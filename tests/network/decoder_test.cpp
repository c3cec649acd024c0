// The receive-side decoder: frames cut out of arbitrary chunks, in order.
#include <gtest/gtest.h>

#include <random>

#include "net_test_util.h"
#include "network/frame_decoder.h"
#include "network/socket_client.h"
#include "platform/core/log.h"

namespace corvid {
namespace {

using test::RecordingSink;
using State = FrameDecoder::State;

// Builds one frame as it is sent: the header, then the payload. The time stamp goes into bytes 2
// to 5 with the high byte first, so 0x01020304 is stored as 01 02 03 04.
Bytes FrameBytes(const Bytes& payload, uint32_t time_stamp = 0) {
  Bytes out(NetBuffer::MessageHead::HeadSize);
  NetBuffer::EncodeHeader(out.data(), static_cast<uint32_t>(payload.size()));
  // Written after EncodeHeader, so the given time stamp stands whatever that call put into these
  // bytes.
  for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<uint8_t>(time_stamp >> (24 - 8 * i));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The two payloads that the decoder reports as keep-alive events instead of messages.
const Bytes kPing = {0xA4, 0x70, 0x69, 0x6E, 0x67};
const Bytes kPong = {0xA4, 0x70, 0x6F, 0x6E, 0x67};

// Keeps a decoder together with the sink that records its output. The decoder carries unfinished
// bytes from one call to the next, so each case starts with a new one.
struct Decoder {
  FrameDecoder decoder{SocketClient::MAX_READ};
  RecordingSink sink;
  FrameDecoder::Status Feed(const Bytes& b) { return decoder.Feed(b.data(), b.size(), sink); }
  // Feeds the bytes from the first index up to, but not including, the second.
  FrameDecoder::Status Feed(const Bytes& b, size_t from, size_t to) {
    return decoder.Feed(b.data() + from, to - from, sink);
  }
};

TEST(FrameDecoderTest, ClassifiesKeepAlivesAndMessages) {
  Decoder d;
  // A ping with one extra byte must stay a message, so the whole payload has to match, not just
  // its beginning.
  const Bytes almost_ping = Concat({kPing, Bytes{0x00}});
  d.Feed(Concat({FrameBytes(kPing, 123456), FrameBytes(kPong), FrameBytes({}), FrameBytes(almost_ping),
                 FrameBytes({'h', 'i'})}));
  const std::vector<RecordingSink::Frame> expected = {
      {SocketEvent::Ping, kPing},       {SocketEvent::Pong, kPong},
      {SocketEvent::Message, {}},       {SocketEvent::Message, almost_ping},
      {SocketEvent::Message, {'h', 'i'}},
  };
  EXPECT_EQ(d.sink.frames, expected);
  EXPECT_EQ(d.decoder.state(), State::WAIT_HEAD);
  EXPECT_EQ(d.decoder.buffered(), 0u);
}

TEST(FrameDecoderTest, FramesAcrossChunks) {
  const Bytes a = FrameBytes({1, 2, 3, 4, 5, 6});
  const Bytes b = FrameBytes({7});
  const Bytes stream = Concat({a, b});
  {
    SCOPED_TRACE("a frame over three chunks");
    Decoder d;
    d.Feed(a, 0, 3);
    d.Feed(a, 3, 12);
    EXPECT_TRUE(d.sink.frames.empty());
    EXPECT_EQ(d.decoder.state(), State::WAIT_BODY);
    // The header is complete after the second chunk but the body is not, and the two chunks
    // together count as one wait.
    EXPECT_EQ(d.sink.waits, 1);
    d.Feed(a, 12, a.size());
    ASSERT_EQ(d.sink.frames.size(), 1u);
    EXPECT_EQ(d.sink.frames[0].payload, (Bytes{1, 2, 3, 4, 5, 6}));
  }
  {
    SCOPED_TRACE("a chunk that ends inside a header");
    Decoder d;
    d.Feed(stream, 0, a.size() + 4);
    EXPECT_EQ(d.sink.frames.size(), 1u);
    EXPECT_EQ(d.decoder.state(), State::WAIT_HEAD);
    // The first frame is delivered at once, and the four bytes of the next header are kept until
    // the rest arrives.
    EXPECT_EQ(d.decoder.buffered(), 4u);
    d.Feed(stream, a.size() + 4, stream.size());
    ASSERT_EQ(d.sink.frames.size(), 2u);
    EXPECT_EQ(d.sink.frames[1].payload, Bytes{7});
    EXPECT_EQ(d.decoder.buffered(), 0u);
  }
  {
    SCOPED_TRACE("a ping in three writes");
    Decoder d;
    // PING_BYTE is a whole frame with its header, so it is cut up and fed as it is.
    const Bytes& ping = SocketClient::PING_BYTE;
    d.Feed(ping, 0, 2);
    d.Feed(ping, 2, 11);
    d.Feed(ping, 11, ping.size());
    EXPECT_EQ(d.sink.frames, (std::vector<RecordingSink::Frame>{{SocketEvent::Ping, kPing}}));
  }
}

TEST(FrameDecoderTest, AnyChunkingGivesTheSameFramesInOrder) {
  // The fixed seed gives the same frames and cuts in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<RecordingSink::Frame> expected;
  Bytes stream;
  for (int i = 0; i < 300; ++i) {
    Bytes payload;
    switch (rng() % 4) {
      case 0: payload = kPing; expected.push_back({SocketEvent::Ping, payload}); break;
      case 1: expected.push_back({SocketEvent::Message, payload}); break;
      // Two of the four cases end here, so about half of the frames carry 0 to 4999 random bytes.
      default:
        payload.resize(rng() % 5000);
        for (auto& b : payload) b = static_cast<uint8_t>(rng());
        expected.push_back({SocketEvent::Message, payload});
    }
    const Bytes f = FrameBytes(payload, static_cast<uint32_t>(rng()));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  // A limit of 1 feeds single bytes, since any number modulo 1 is 0. The largest limit lets one
  // chunk hold many frames.
  for (size_t max_chunk : {1u, 7u, 10u, 11u, 4096u, 70000u}) {
    SCOPED_TRACE(max_chunk);
    Decoder d;
    for (size_t at = 0; at < stream.size();) {
      // Chunks are 1 to max_chunk bytes long, never empty, so the loop ends, and the last one is
      // cut to what is left.
      const size_t n = std::min<size_t>(1 + rng() % max_chunk, stream.size() - at);
      ASSERT_EQ(d.Feed(stream, at, at + n), FrameDecoder::Status::Ok);
      // Never more than one unfinished frame is held.
      ASSERT_LE(d.decoder.buffered(), 5010u + NetBuffer::MessageHead::HeadSize);
      at += n;
    }
    EXPECT_EQ(d.sink.frames, expected);
    EXPECT_EQ(d.decoder.buffered(), 0u);
  }
}

TEST(FrameDecoderTest, WrongMagicConsumesTwoBytesAndWaitsForTheNextChunk) {
  LogCapture log;
  Decoder d;
  const Bytes frame = FrameBytes({'o', 'k'});
  d.Feed(Concat({Bytes{'X', 'Y'}, frame}));
  // The good frame came in the same chunk but is not delivered yet. It stays in the buffer whole,
  // without the two wrong bytes before it.
  EXPECT_TRUE(d.sink.frames.empty());
  EXPECT_EQ(d.sink.invalid, 1);
  EXPECT_EQ(log.Texts(LogLevel::Error), (std::vector<std::string>{"Invalid msg header", "Header is null"}));
  EXPECT_EQ(d.decoder.state(), State::WAIT_HEAD);
  EXPECT_EQ(d.decoder.buffered(), frame.size());

  // Decoding resumes right after the bad magic: the held frame, then the new one.
  d.Feed(FrameBytes({'!'}));
  ASSERT_EQ(d.sink.frames.size(), 2u);
  EXPECT_EQ(d.sink.frames[0].payload, (Bytes{'o', 'k'}));
  EXPECT_EQ(d.sink.frames[1].payload, Bytes{'!'});
}

TEST(FrameDecoderTest, LengthLimitAndBoundedBacklog) {
  {
    SCOPED_TRACE("the largest payload is waited for");
    Decoder d;
    Bytes head(NetBuffer::MessageHead::HeadSize);
    NetBuffer::EncodeHeader(head.data(), NetBuffer::MAX_PAYLOAD);
    EXPECT_EQ(d.Feed(head), FrameDecoder::Status::Ok);
    EXPECT_EQ(d.decoder.state(), State::WAIT_BODY);
    // One byte short of the full payload, so nothing is delivered until the single byte below
    // completes it.
    EXPECT_EQ(d.Feed(Bytes(NetBuffer::MAX_PAYLOAD - 1)), FrameDecoder::Status::Ok);
    EXPECT_TRUE(d.sink.frames.empty());
    EXPECT_EQ(d.Feed(Bytes{9}), FrameDecoder::Status::Ok);
    ASSERT_EQ(d.sink.frames.size(), 1u);
    EXPECT_EQ(d.sink.frames[0].payload.size(), NetBuffer::MAX_PAYLOAD);
  }
  {
    SCOPED_TRACE("one byte more is refused at once");
    Decoder d;
    Bytes head(NetBuffer::MessageHead::HeadSize);
    NetBuffer::EncodeHeader(head.data(), NetBuffer::MAX_PAYLOAD + 1);
    // The frame in front is still delivered. The header after it is refused for its length alone,
    // before any of its body arrives.
    EXPECT_EQ(d.Feed(Concat({FrameBytes({1}), head})), FrameDecoder::Status::Oversized);
    EXPECT_EQ(d.sink.frames.size(), 1u);
    EXPECT_EQ(d.decoder.header().Length, NetBuffer::MAX_PAYLOAD + 1);
    // The refusal lasts: even a good frame fed afterwards gets the same status and is not
    // delivered.
    EXPECT_EQ(d.Feed(FrameBytes({2})), FrameDecoder::Status::Oversized);
    EXPECT_EQ(d.sink.frames.size(), 1u);
  }
  {
    SCOPED_TRACE("garbage cannot pile up");
    LogCapture log;
    Decoder d;
    // Each call drops only two bytes for the wrong magic, so nearly the whole chunk stays behind
    // and the backlog grows.
    const Bytes garbage(SocketClient::MAX_READ, 'G');
    FrameDecoder::Status status = FrameDecoder::Status::Ok;
    int chunks = 0;
    // The count of 10 ends the loop if the backlog limit should never be reported.
    while (status == FrameDecoder::Status::Ok && chunks < 10) {
      status = d.Feed(garbage);
      EXPECT_LE(d.decoder.buffered(), d.decoder.max_held());
      ++chunks;
    }
    EXPECT_EQ(status, FrameDecoder::Status::BacklogFull);
    EXPECT_EQ(chunks, 3);
    // Reporting a full backlog also empties the buffer.
    EXPECT_EQ(d.decoder.buffered(), 0u);
  }
}

}  // namespace
}  // namespace corvid
