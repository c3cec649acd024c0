// Decoding received bytes into message events against copying the same bytes:
// 64 MiB of 1 KiB frames handed over in 64 KiB chunks, as reads deliver them.
// net_decoder.sh prints the ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "network/frame_decoder.h"
#include "network/net_buffer.h"
#include "network/socket_client.h"

namespace corvid {
namespace {

// Compares FrameDecoder, with a new string built for each message, with a plain memcpy of the same
// stream. Both benchmarks walk the shared buffer from Stream in kChunk steps, so their byte rates
// can be set side by side. The sizes divide evenly: 65536 frames in total and 64 whole frames in
// each chunk, so no frame straddles two Feed calls.
constexpr size_t kTotal = 64u << 20;
constexpr size_t kFrame = 1024;
constexpr size_t kChunk = 64u << 10;

// Built once, on the first call, which both benchmarks make before their timed loops.
const std::vector<uint8_t>& Stream() {
  static const std::vector<uint8_t> stream = [] {
    std::vector<uint8_t> s;
    s.reserve(kTotal);
    const size_t payload = kFrame - NetBuffer::MessageHead::HeadSize;
    uint8_t counter = 0;
    while (s.size() + kFrame <= kTotal) {
      const size_t at = s.size();
      // Grow first: EncodeHeader writes through a raw pointer into the new space.
      s.resize(at + kFrame);
      NetBuffer::EncodeHeader(s.data() + at, static_cast<uint32_t>(payload));
      for (size_t i = 0; i < payload; ++i) s[at + NetBuffer::MessageHead::HeadSize + i] = counter++;
    }
    return s;
  }();
  return stream;
}

// Builds what the socket hands to the registry for every message: the
// payload as a new byte string.
struct MessageEvents final : FrameDecoder::Sink {
  size_t messages = 0;
  size_t bytes = 0;
  void OnFrame(SocketEvent event, std::span<const uint8_t> payload) override {
    // Stays empty for events other than Message; those still count in messages but add no bytes.
    std::optional<std::string> data;
    if (event == SocketEvent::Message) data.emplace(payload.begin(), payload.end());
    benchmark::DoNotOptimize(data);
    ++messages;
    bytes += data ? data->size() : 0;
  }
};

void BM_DecodeFrames(benchmark::State& state) {
  const auto& stream = Stream();
  size_t messages = 0;
  for (auto _ : state) {
    // A new decoder and sink for each pass, so no count carries over; the reported messages are
    // those of the last pass, not a sum.
    FrameDecoder decoder(SocketClient::MAX_READ);
    MessageEvents sink;
    for (size_t at = 0; at < stream.size(); at += kChunk)
      decoder.Feed(stream.data() + at, std::min(kChunk, stream.size() - at), sink);
    messages = sink.messages;
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.counters["messages"] = static_cast<double>(messages);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_MemcpyChunks(benchmark::State& state) {
  const auto& stream = Stream();
  // Allocated and zeroed before timing, so the loop copies into memory already touched.
  std::vector<uint8_t> out(stream.size());
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += kChunk)
      std::memcpy(out.data() + at, stream.data() + at, std::min(kChunk, stream.size() - at));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyChunks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvid

BENCHMARK_MAIN();
