#pragma once
// The receive side of a connection: cuts the byte stream into frames and tells
// the keep-alive frames from messages. Fed with each chunk as it is read.
//
// Bytes are parsed straight out of the chunk; only the unfinished tail of a
// frame is kept, so decoding is linear in the bytes received and the decoder
// never holds more than one frame plus one chunk. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "network/net_buffer.h"
#include "network/socket_event.h"

namespace corvid {

class FrameDecoder {
 public:
  enum class State { WAIT_HEAD = 0, WAIT_BODY = 1 };

  // Why the decoder refuses to go on; the connection should end.
  enum class Status {
    Ok,
    Oversized,    // a header announced more than NetBuffer::MAX_PAYLOAD bytes
    BacklogFull,  // wrong magics left more than one frame plus one chunk unread
  };

  // Receives the decoded frames, in stream order.
  class Sink {
   public:
    virtual ~Sink() = default;
    // `event` is Ping, Pong or Message; the payload lives only during the call.
    virtual void OnFrame(SocketEvent event, std::span<const uint8_t> payload) = 0;
    // The chunk ended inside a payload.
    virtual void OnWaitBody() {}
    // A header with a wrong magic was met (already logged); decoding of this
    // chunk stops there.
    virtual void OnInvalidHeader() {}
  };

  // `max_chunk` is the largest chunk the caller feeds (its read size); with
  // one frame it bounds what the decoder may hold.
  explicit FrameDecoder(size_t max_chunk);

  Status Feed(const uint8_t* bytes, size_t length, Sink& sink);

  // Back to WAIT_HEAD with nothing held (the connection closed).
  void Reset();

  State state() const { return state_; }
  Status status() const { return status_; }
  // The header of the frame whose payload is awaited, or of the refused frame.
  const NetBuffer::MessageHead& header() const { return header_; }
  size_t buffered() const { return buf_.size() - pos_; }
  size_t max_held() const { return max_held_; }

  static const char* StateName(State state);  // "WAIT_HEAD", "WAIT_BODY"

 private:
  enum class Step { Done, NeedMore, Stop };
  // Decodes at most one header or one body from [p, p + avail); sets `used`.
  Step DecodeOne(const uint8_t* p, size_t avail, size_t& used, Sink& sink);
  Status Retain(const uint8_t* p, const uint8_t* end);

  std::vector<uint8_t> buf_;  // unconsumed bytes [pos_, size)
  size_t pos_ = 0;
  size_t max_held_;
  State state_ = State::WAIT_HEAD;
  Status status_ = Status::Ok;
  NetBuffer::MessageHead header_{};
};

}  // namespace corvid
