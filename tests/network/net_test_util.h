#pragma once
// Helpers of the network tests: a sink that records decoded frames, and the
// script's `_OnEvent` (a recording function) fed by the real main-thread queue.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "boot/event_system.h"
#include "boot/game_thread_queue.h"
#include "network/frame_decoder.h"
#include "support/script_fakes.h"

namespace corvid::test {

struct RecordingSink : FrameDecoder::Sink {
  struct Frame {
    SocketEvent event;
    Bytes payload;
    bool operator==(const Frame&) const = default;
  };
  std::vector<Frame> frames;
  int waits = 0;
  int invalid = 0;
  void OnFrame(SocketEvent event, std::span<const uint8_t> payload) override {
    frames.push_back({event, Bytes(payload.begin(), payload.end())});
  }
  void OnWaitBody() override { ++waits; }
  void OnInvalidHeader() override { ++invalid; }
};

// Installs the queue and the event function for one test and pumps the queue
// the way the boot component does, once per "frame".
class EventPump {
 public:
  // One call of `_OnEvent` as its arguments' texts (RecordingFunction::CallTexts).
  using Entry = RecordingFunction::Texts;

  EventPump() : events(std::make_shared<RecordingFunction>()) {
    GameThreadQueue::Init();
    Engine::EventSystem::SetLuaFunction(events);
  }
  ~EventPump() {
    Engine::EventSystem::Shutdown();
    GameThreadQueue::Shutdown();
  }
  // Pumps until `done` holds or `timeout` passes; returns `done()`.
  bool WaitFor(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      GameThreadQueue::Update();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Pumps for a while so that late events have a chance to arrive.
  void Settle(std::chrono::milliseconds time = std::chrono::milliseconds(100)) {
    WaitFor([] { return false; }, time);
  }

  // The calls whose second argument (the server name) is `name`.
  std::vector<Entry> For(const std::string& name) const {
    std::vector<Entry> out;
    for (auto& c : events->CallTexts())
      if (c.size() > 1 && c[1] == name) out.push_back(std::move(c));
    return out;
  }
  size_t Count(const Entry& call) const {
    size_t n = 0;
    for (const auto& c : events->CallTexts()) n += c == call;
    return n;
  }

  std::shared_ptr<RecordingFunction> events;
};

}  // namespace corvid::test
