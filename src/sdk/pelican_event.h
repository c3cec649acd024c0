#pragma once
// The nine result handlers of the publisher SDK. Each slot is a multicast
// handler of one text: Add and Remove combine handlers without a lock (a
// compare-and-swap on the slot's immutable list, so an SDK thread may
// subscribe while the main thread delivers), while Set (the scripts'
// property, and the operations that take a handler) replaces the whole
// handler. Delivery happens on the main thread.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "boot/script_value.h"

namespace corvid {

class PelicanHandlerSlot {
 public:
  PelicanHandlerSlot();
  void Add(const ScriptFunctionPtr& handler);
  void Remove(const ScriptFunctionPtr& handler);  // the first handler that is the same script value
  // Replaces every handler with `handler` (none empties the slot).
  void Set(const ScriptFunctionPtr& handler);
  // The handler a script reads back: the first one, or none.
  ScriptFunctionPtr Get() const;
  bool Empty() const;
  // Calls every handler present now with `text`; false when there was none.
  bool Invoke(const std::string& text) const;

 private:
  using List = std::vector<ScriptFunctionPtr>;
  std::atomic<std::shared_ptr<const List>> list_;
};

class PelicanEvent {
 public:
  virtual ~PelicanEvent() = default;

  PelicanHandlerSlot payEvent, loginEvent, logoutEvent, quitEvent, adEvent, bindIdcardEvent,
      dismissGMContractEvent, locateEvent, redeemEvent;
};

}  // namespace corvid
