/*
 * Holds a slot's handlers as an immutable list behind an atomic shared pointer: changes publish a
 * new list, and readers work on the one they loaded. The pointer starts at an empty list and is
 * never set to null, so every load is dereferenced unchecked.
 */
#include "sdk/pelican_event.h"

namespace corvid {

PelicanHandlerSlot::PelicanHandlerSlot() : list_(std::make_shared<const List>()) {}

void PelicanHandlerSlot::Add(const ScriptFunctionPtr& handler) {
  if (!handler) return;
  std::shared_ptr<const List> old = list_.load();
  std::shared_ptr<const List> next;
  // A failed exchange reloads old with the current list, so the copy is made afresh on each round;
  // reusing it would drop a handler another thread has just added.
  do {
    auto copy = std::make_shared<List>(*old);
    copy->push_back(handler);
    next = std::move(copy);
  } while (!list_.compare_exchange_weak(old, next));
}

void PelicanHandlerSlot::Remove(const ScriptFunctionPtr& handler) {
  if (!handler) return;
  std::shared_ptr<const List> old = list_.load();
  std::shared_ptr<const List> next;
  do {
    auto copy = std::make_shared<List>(*old);
    for (auto it = copy->begin(); it != copy->end(); ++it) {
      // Only one match goes: a handler added twice is still called once after a single Remove.
      if (SameScriptRef(it->get(), handler.get())) {
        copy->erase(it);
        break;
      }
    }
    if (copy->size() == old->size()) return;  // not subscribed
    next = std::move(copy);
  } while (!list_.compare_exchange_weak(old, next));
}

void PelicanHandlerSlot::Set(const ScriptFunctionPtr& handler) {
  auto list = std::make_shared<List>();
  if (handler) list->push_back(handler);
  list_.store(std::move(list));
}

ScriptFunctionPtr PelicanHandlerSlot::Get() const {
  const auto list = list_.load();
  return list->empty() ? nullptr : list->front();
}

bool PelicanHandlerSlot::Empty() const { return list_.load()->empty(); }

bool PelicanHandlerSlot::Invoke(const std::string& text) const {
  const auto list = list_.load();  // a handler that changes the slot does not upset this call
  if (list->empty()) return false;
  const ScriptValue arg[] = {text};
  for (const auto& handler : *list) handler->Call(arg);
  return true;
}

}  // namespace corvid
