// Arbitrary bytes in arbitrary chunks through the receive-side decoder and
// the frame reader. The first byte of every step picks the next chunk's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "network/frame_decoder.h"
#include "network/net_buffer.h"
#include "platform/core/log.h"

namespace {

using corvid::FrameDecoder;
using corvid::NetBuffer;

struct CheckingSink final : FrameDecoder::Sink {
  volatile uint8_t sink_ = 0;
  void OnFrame(corvid::SocketEvent event, std::span<const uint8_t> payload) override {
    if (payload.size() > NetBuffer::MAX_PAYLOAD) std::abort();
    if (event != corvid::SocketEvent::Message && payload.size() != 5) std::abort();
    uint8_t sum = 0;
    for (uint8_t b : payload) sum = static_cast<uint8_t>(sum + b);  // every payload byte must be readable
    sink_ = sum;
  }
};

// Chunks the size of a socket read would make the fuzzer slow; the bound on
// what the decoder holds scales with it, so a small one tests the same rule.
constexpr size_t kMaxChunk = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    corvid::Log::Subscribe([](corvid::LogLevel, std::string_view) {});  // keep the log off stderr
    return true;
  }();
  (void)quiet;

  FrameDecoder decoder(kMaxChunk);
  CheckingSink sink;
  size_t at = 0;
  while (at < size) {
    const size_t want = 1 + (static_cast<size_t>(data[at]) * 37) % kMaxChunk;
    ++at;
    const size_t n = std::min(want, size - at);
    // A copy of exactly the chunk, so that reading past it is caught.
    std::vector<uint8_t> chunk(data + at, data + at + n);
    const auto status = decoder.Feed(chunk.data(), chunk.size(), sink);
    if (decoder.buffered() > decoder.max_held()) std::abort();
    if (status != FrameDecoder::Status::Ok) break;
    at += n;
  }

  // The reader-mode frame reader over the same bytes.
  auto stream = std::make_shared<corvid::MemoryStream>();
  stream->Write(data, size);
  stream->SetPosition(0);
  NetBuffer reader(std::make_shared<corvid::BinaryReader>(stream));
  try {
    while (stream->Length() - stream->Position() >= NetBuffer::MessageHead::HeadSize) {
      if (reader.ReadHeader()) reader.ReadBody();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
