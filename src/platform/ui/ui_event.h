#pragma once
// UIEvent: the listener list of a UI element (a button's click, a slider's
// change). Invoke calls the listeners present when it began, in the order
// they were added, so that a listener may add or remove listeners (a message
// box that shows itself again from its own button) without upsetting the
// call in progress. Main thread only.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace corvid {

template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  // Returns an id for RemoveListener.
  uint64_t AddListener(Listener listener) {
    listeners_.push_back({++last_id_, std::move(listener)});
    return last_id_;
  }
  void RemoveListener(uint64_t id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t ListenerCount() const { return listeners_.size(); }

  void Invoke(Args... args) const {
    const std::vector<Entry> calling = listeners_;
    for (const Entry& e : calling) {
      if (e.listener) e.listener(args...);
    }
  }

 private:
  struct Entry {
    uint64_t id;
    Listener listener;
  };
  std::vector<Entry> listeners_;
  uint64_t last_id_ = 0;
};

}  // namespace corvid
