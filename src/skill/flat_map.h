#pragma once
// A small sorted map in one vector: the registries of an entity template hold
// a handful of entries each and are built for every copy, so one allocation
// per map beats a node per entry. Lookups take anything comparable with the
// key (a string_view for string keys). Inserting may move entries: pointers
// into the map last until the next insertion.
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corvid::Skill {

template <class K, class V>
class FlatMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  template <class Q>
  iterator find(const Q& key) {
    auto it = LowerBound(key);
    return it != items_.end() && !(key < it->first) ? it : items_.end();
  }
  template <class Q>
  const_iterator find(const Q& key) const {
    return const_cast<FlatMap*>(this)->find(key);
  }
  template <class Q>
  bool contains(const Q& key) const {
    return find(key) != end();
  }
  template <class Q>
  const V& at(const Q& key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("FlatMap::at");
    return it->second;
  }
  // Adds key -> value unless the key is there; the iterator names the entry either way.
  template <class Q, class W>
  std::pair<iterator, bool> emplace(Q&& key, W&& value) {
    auto it = LowerBound(key);
    if (it != items_.end() && !(key < it->first)) return {it, false};
    return {items_.emplace(it, K(std::forward<Q>(key)), V(std::forward<W>(value))), true};
  }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  void reserve(size_t n) { items_.reserve(n); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

 private:
  template <class Q>
  iterator LowerBound(const Q& key) {
    return std::lower_bound(items_.begin(), items_.end(), key,
                            [](const value_type& item, const Q& k) { return item.first < k; });
  }
  std::vector<value_type> items_;
};

}  // namespace corvid::Skill
