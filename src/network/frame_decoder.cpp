#include "network/frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "platform/core/log.h"

namespace corvid {

namespace {

constexpr size_t kHead = NetBuffer::MessageHead::HeadSize;
// The MessagePack strings "ping" and "pong" that make a frame a keep-alive.
constexpr uint8_t kPingPayload[5] = {0xA4, 0x70, 0x69, 0x6E, 0x67};
constexpr uint8_t kPongPayload[5] = {0xA4, 0x70, 0x6F, 0x6E, 0x67};

uint32_t ReadBigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

SocketEvent Classify(const uint8_t* p, size_t n) {
  if (n == sizeof kPingPayload) {
    if (std::memcmp(p, kPingPayload, n) == 0) return SocketEvent::Ping;
    if (std::memcmp(p, kPongPayload, n) == 0) return SocketEvent::Pong;
  }
  return SocketEvent::Message;
}

}  // namespace

FrameDecoder::FrameDecoder(size_t max_chunk) : max_held_(NetBuffer::MAX_LENGTH + max_chunk) {}

const char* FrameDecoder::StateName(State state) {
  return state == State::WAIT_HEAD ? "WAIT_HEAD" : "WAIT_BODY";
}

void FrameDecoder::Reset() {
  buf_.clear();
  buf_.shrink_to_fit();
  pos_ = 0;
  state_ = State::WAIT_HEAD;
  status_ = Status::Ok;
  header_ = {};
}

FrameDecoder::Step FrameDecoder::DecodeOne(const uint8_t* p, size_t avail, size_t& used,
                                           Sink& sink) {
  used = 0;
  if (state_ == State::WAIT_HEAD) {
    if (avail < kHead) return Step::NeedMore;
    const uint16_t magic = static_cast<uint16_t>(p[0] | (p[1] << 8));
    if (magic != NetBuffer::MAGIC_HEADER) {
      // Only the magic is consumed; the next chunk resumes right after it.
      Log::Error(kInvalidMsgHeader);
      Log::Error(kHeaderIsNull);
      used = 2;
      sink.OnInvalidHeader();
      return Step::Stop;
    }
    header_.MagicHead = magic;
    header_.TimeStamp = ReadBigEndian32(p + 2);
    header_.Length = ReadBigEndian32(p + 6);
    used = kHead;
    if (header_.Length > NetBuffer::MAX_PAYLOAD) {
      status_ = Status::Oversized;
      return Step::Stop;
    }
    state_ = State::WAIT_BODY;
    return Step::Done;
  }
  const size_t n = header_.Length;
  if (avail < n) {
    sink.OnWaitBody();
    return Step::NeedMore;
  }
  used = n;
  state_ = State::WAIT_HEAD;
  sink.OnFrame(Classify(p, n), std::span<const uint8_t>(p, n));
  return Step::Done;
}

FrameDecoder::Status FrameDecoder::Feed(const uint8_t* bytes, size_t length, Sink& sink) {
  if (status_ != Status::Ok) return status_;
  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + length;

  // First whatever an earlier chunk left: complete it with just the bytes it
  // lacks, so that the rest of this chunk is parsed in place.
  while (pos_ < buf_.size()) {
    const size_t need = state_ == State::WAIT_HEAD ? kHead : header_.Length;
    const size_t have = buf_.size() - pos_;
    if (have < need) {
      const size_t take = std::min(need - have, static_cast<size_t>(end - p));
      buf_.insert(buf_.end(), p, p + take);
      p += take;
    }
    size_t used = 0;
    const Step step = DecodeOne(buf_.data() + pos_, buf_.size() - pos_, used, sink);
    pos_ += used;
    if (step == Step::NeedMore) return Status::Ok;  // the whole chunk went into the backlog
    if (step == Step::Stop) return status_ != Status::Ok ? status_ : Retain(p, end);
  }
  buf_.clear();
  pos_ = 0;

  for (;;) {
    size_t used = 0;
    const Step step = DecodeOne(p, static_cast<size_t>(end - p), used, sink);
    p += used;
    if (step == Step::Done) continue;
    if (status_ != Status::Ok) return status_;
    return Retain(p, end);
  }
}

FrameDecoder::Status FrameDecoder::Retain(const uint8_t* p, const uint8_t* end) {
  const size_t tail = static_cast<size_t>(end - p);
  // Drop the consumed prefix once it outweighs what is left, so that moving
  // bytes stays proportional to the bytes consumed.
  if (pos_ > 0 && pos_ >= buf_.size() - pos_) {
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
  }
  if (buffered() + tail > max_held_) {
    status_ = Status::BacklogFull;
    buf_.clear();
    buf_.shrink_to_fit();
    pos_ = 0;
    return status_;
  }
  buf_.insert(buf_.end(), p, end);
  return Status::Ok;
}

}  // namespace corvid
